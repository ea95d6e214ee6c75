#pragma once

#include <fx.h>

#include <chrono>
#include <deque>
#include <functional>
#include <vector>

#include "ModalTestSupport.h"

// Answers the modal windows that the code under test opens, in order: each
// answer gets the modal window and ends it, e.g. by sending it a command. An
// answer may take its time: a window manager's close or a key goes through the X
// server, so the answered window is left alone until it has gone or another has
// opened over it. A modal window that nobody expects fails the test and is
// closed; one that does not come is reported when the responder goes.
class ModalResponder : public FX::FXObject
{
    FXDECLARE(ModalResponder)

public:
    using Answer = std::function<void(FX::FXTopWindow& window)>;
    using Ready = std::function<bool(FX::FXTopWindow& window)>;

    explicit ModalResponder(FX::FXApp* app) : m_pApp(app) {}
    ~ModalResponder() override;

    // Answers the next modal window once it is ready (within the tests' deadline) and
    // records how it looked.
    void Expect(Answer answer, Ready ready = nullptr);
    // Every modal window so far, in order.
    const std::vector<ShownWindow>& Shown() const { return m_oShown; }

    long OnTimeout(FX::FXObject*, FX::FXSelector, void*);

    // Common answers.
    static Answer Command(FX::FXSelector id);

protected:
    ModalResponder() = default;

private:
    struct Expected
    {
        Answer answer;
        Ready ready;
    };

    // Whether window is the one answered last, still modal: its answer is on its way.
    bool IsAnswered(FX::FXTopWindow& window) const;

    FX::FXApp* m_pApp = nullptr;
    std::deque<Expected> m_oAnswers;
    // The window answered last, by its X window too: another window may take its
    // place in memory once it has gone.
    FX::FXTopWindow* m_pAnswered = nullptr;
    FX::FXID m_nAnsweredId = 0;
    std::chrono::steady_clock::time_point m_oAnsweredDeadline;
    std::chrono::steady_clock::time_point m_oDeadline;
    std::vector<ShownWindow> m_oShown;
};
