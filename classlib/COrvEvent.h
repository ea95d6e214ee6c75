#pragma once

#include <pthread.h>

#include <atomic>

#include "COrvTrace.h"

// Auto-reset event: one Signal releases one Wait; with nobody waiting the
// signal stays pending until the next Wait consumes it. Signal with nobody
// asleep, Reset and Wait(0) touch only atomics, so that a thread may poll
// the event cheaply.
class COrvEvent
{
public:
    COrvEvent();
    virtual void SetName(const char* name);
    virtual ~COrvEvent();

    COrvEvent(const COrvEvent&) = delete;
    COrvEvent& operator=(const COrvEvent&) = delete;

    bool Signal();
    void Reset();
    // true when signalled (which consumes the signal); false on time-out.
    // timeoutMs -1 waits without limit, 0 only polls.
    bool Wait(int timeoutMs);

private:
    // Reads before it writes, so that polling keeps the cache line shared.
    bool TakeSignal() { return m_bSignalled.load() && m_bSignalled.exchange(false); }

    COrvTrace m_oTrace{"COrvEvent"};
    // Sleepers wait on the condition under the mutex. The flag and the count
    // of sleepers are sequentially consistent: a Signal that sees no sleeper
    // is seen by the next sleeper's check of the flag.
    pthread_mutex_t m_hMutex;
    pthread_cond_t m_hCondition;
    std::atomic<bool> m_bSignalled{false};
    std::atomic<int> m_iSleepers{0};
};
