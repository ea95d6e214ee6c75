#pragma once

#include <fx.h>

#include <chrono>
#include <deque>
#include <functional>
#include <vector>

#include "ModalTestSupport.h"

// Answers the modal windows that the code under test opens, in order: each
// answer gets the modal window and ends it, e.g. by sending it a command. A
// modal window that nobody expects fails the test and is closed; one that
// does not come is reported when the responder goes.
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

    FX::FXApp* m_pApp = nullptr;
    std::deque<Expected> m_oAnswers;
    std::chrono::steady_clock::time_point m_oDeadline;
    std::vector<ShownWindow> m_oShown;
};
