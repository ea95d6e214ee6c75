#pragma once

#include <pthread.h>

#include "COrvTrace.h"

// Auto-reset event: one Signal releases one Wait; with nobody waiting the
// signal stays pending until the next Wait consumes it.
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
    class CTrace : public COrvTrace
    {
    public:
        CTrace() : COrvTrace("COrvEvent") {}
    };

    CTrace m_oTrace;
    pthread_mutex_t m_hMutex;
    pthread_cond_t m_hCondition;
    bool m_bSignalled = false;
};
