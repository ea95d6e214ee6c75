#pragma once

#include <fx.h>

#include <atomic>

#include "COrvThread.h"

class FXMessageChannel;

// Ticks a target on the GUI thread at a fixed period: posts one message
// through the channel, then waits the period on its stop request, so that a
// stop ends it at once. It never touches the target itself, and it posts no
// new tick while the last one waits to be handled.
class CDigitalIOReadThread : public COrvThread
{
public:
    CDigitalIOReadThread(FX::FXObject* target, FX::FXSelector selector, FXMessageChannel* channel, int periodMs);
    ~CDigitalIOReadThread() override;

    // GUI thread: the posted tick has been taken; the next one may follow.
    void TickHandled() { m_bTickPending = false; }
    int GetPeriod() const { return m_iPeriodMs; }

protected:
    void Run() override;

private:
    FX::FXObject* const m_pTarget;
    const FX::FXSelector m_nSelector;
    FXMessageChannel* const m_pChannel;
    const int m_iPeriodMs;
    std::atomic<bool> m_bTickPending{false};
};
