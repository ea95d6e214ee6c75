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
    // clocklock, which thread checkers do not model. A clock step stretches
    // or shortens a wait by its size; the one timed caller, a passive
    // connection taking its turn at accepting, locks in short slices to see
    // a cancel, so a step at worst delays one cancel.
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
