/*
 * Implements the auto-reset event with an atomic flag and an atomic sleeper count. A mutex and
 * condition variable are used only while someone may sleep. Signal sets the flag and wakes one
 * sleeper under the mutex; Wait takes the flag or sleeps until a signal or its deadline.
 */
#include "COrvEvent.h"

#include <cerrno>

#include "OrvDeadline.h"

COrvEvent::COrvEvent()
{
    pthread_mutex_init(&m_hMutex, nullptr);
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    // Time-outs are measured on the monotonic clock, which matches the deadline that Wait
    // computes, so changing the wall clock does not stretch or shorten a wait.
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&m_hCondition, &attributes);
    pthread_condattr_destroy(&attributes);
}

COrvEvent::~COrvEvent()
{
    pthread_cond_destroy(&m_hCondition);
    pthread_mutex_destroy(&m_hMutex);
}

void COrvEvent::SetName(const char* name)
{
    m_oTrace.SetInstanceName(name);
}

bool COrvEvent::Signal()
{
    m_bSignalled.store(true);
    if (m_iSleepers.load() == 0)
    {
        return true;
    }
    // Taking the mutex orders the wake-up after a sleeper's last check of the
    // flag: it is then inside the wait.
    int result = pthread_mutex_lock(&m_hMutex);
    if (result == 0)
    {
        result = pthread_cond_signal(&m_hCondition);
        pthread_mutex_unlock(&m_hMutex);
    }
    if (result != 0)
    {
        if (COrvTraceServer* poServer = m_oTrace.IsEnabled(TRACE_ERROR))
        {
            std::ostringstream oText;
            oText << "COrvEvent::Signal() failed: hEvent= " << static_cast<const void*>(this) << ",LastRC=0x"
                  << std::hex << result;
            m_oTrace.Write(TRACE_ERROR, oText, poServer);
        }
        return false;
    }
    return true;
}

void COrvEvent::Reset()
{
    m_bSignalled.store(false);
}

bool COrvEvent::Wait(int timeoutMs)
{
    if (TakeSignal())
    {
        return true;
    }
    if (timeoutMs == 0)
    {
        return false;
    }
    const timespec deadline = timeoutMs > 0 ? Deadline(CLOCK_MONOTONIC, timeoutMs) : timespec{};
    if (pthread_mutex_lock(&m_hMutex) != 0)
    {
        return false;
    }
    ++m_iSleepers;
    // The flag is checked again after counting in. A Signal that saw zero sleepers before the
    // increment had already set the flag, so the signal is taken here instead of being missed.
    bool bSignalled = TakeSignal();
    int result = 0;
    while (!bSignalled && result == 0)
    {
        // A spurious wake-up returns 0 and loops back to the flag check. ETIMEDOUT or an error
        // ends the loop, and the result is whatever the final check found.
        result = timeoutMs < 0 ? pthread_cond_wait(&m_hCondition, &m_hMutex)
                               : pthread_cond_timedwait(&m_hCondition, &m_hMutex, &deadline);
        bSignalled = TakeSignal();
    }
    --m_iSleepers;
    pthread_mutex_unlock(&m_hMutex);
    return bSignalled;
}
