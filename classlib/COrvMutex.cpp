#include "COrvMutex.h"

#include <cerrno>

#include "OrvDeadline.h"

COrvMutex::COrvMutex()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_hMutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

COrvMutex::~COrvMutex()
{
    pthread_mutex_destroy(&m_hMutex);
}

int COrvMutex::Lock(int timeoutMs)
{
    if (timeoutMs < 0)
    {
        return pthread_mutex_lock(&m_hMutex);
    }
    if (timeoutMs == 0)
    {
        return pthread_mutex_trylock(&m_hMutex);
    }
    // pthread_mutex_timedlock (realtime clock) rather than the monotonic
    // clocklock, which thread checkers do not model; a clock step matters
    // little, as no caller of the system uses a timed lock.
    const timespec deadline = Deadline(CLOCK_REALTIME, timeoutMs);
    int result;
    do
    {
        result = pthread_mutex_timedlock(&m_hMutex, &deadline);
    } while (result == EINTR);
    return result;
}

bool COrvMutex::Unlock()
{
    return pthread_mutex_unlock(&m_hMutex) == 0;
}
