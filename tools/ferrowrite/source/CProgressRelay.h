#pragma once

#include <fx.h>

#include "CLatestProgress.h"
#include "IProgressSink.h"

#include <atomic>
#include <functional>

class FXMessageChannel;

// Hands an operation's progress (total, amount done, status text) from its worker to a
// window on the GUI thread, about 30 times a second at most: one message wakes the GUI
// thread, which then looks again every frame until nothing has changed. The latest value
// wins; the window asks for the final state with Flush before it shows the end.
class CProgressRelay : public FX::FXObject, public IProgressSink
{
    FXDECLARE(CProgressRelay)

public:
    enum
    {
        ID_WAKE = 1,
        ID_FRAME,
        ID_LAST
    };

    // The time between two looks of the GUI thread.
    static constexpr FX::FXuint kFrameMs = 33;

    // Shows a state; newTotal and newText say whether a total or a text was set since
    // the last one shown.
    using Show = std::function<void(const CLatestProgress::State& state, bool newTotal, bool newText)>;

    CProgressRelay(FX::FXApp* app, FXMessageChannel& channel, Show show);
    ~CProgressRelay() override;
    CProgressRelay(const CProgressRelay&) = delete;
    CProgressRelay& operator=(const CProgressRelay&) = delete;

    // Worker thread.
    void SetTotal(int bytes) override;
    void AddProgress(int bytes) override;
    void SetStatusText(const char* text) override;

    // GUI thread: shows what changed since the last look.
    void Flush();
    // The messages the worker has posted to wake the GUI thread.
    long GetWakeUps() const { return m_nWakeUps; }

    long OnWake(FX::FXObject*, FX::FXSelector, void*);
    long OnFrame(FX::FXObject*, FX::FXSelector, void*);

protected:
    CProgressRelay() = default;

private:
    void Wake(bool needed);

    FX::FXApp* m_pApp = nullptr;
    FXMessageChannel* m_pChannel = nullptr;
    Show m_oShow;
    CLatestProgress m_oLatest;
    // The totals and texts counted in the last state shown.
    int m_nShownTotals = 0;
    int m_nShownTexts = 0;
    std::atomic<long> m_nWakeUps{0};
};
