#pragma once

#include <atomic>
#include <functional>
#include <utility>

#include "COrvEvent.h"
#include "COrvThread.h"

// A thread that runs its owner's step whenever it is woken, and again once
// the wait that the step asks for has passed, until it goes.
class COrvWakeableThread : public COrvThread
{
public:
    // step returns how long to wait for the next wake-up before it runs
    // again, -1 without limit. The first step runs at the first wake-up.
    explicit COrvWakeableThread(std::function<int()> step) : m_oStep(std::move(step)) {}
    // Waits for a step under way.
    ~COrvWakeableThread() override;

    void WakeUp() { m_oWakeUp.Signal(); }

protected:
    void Run() override;

private:
    std::function<int()> m_oStep;
    COrvEvent m_oWakeUp;
    std::atomic<bool> m_bStop{false};
};
