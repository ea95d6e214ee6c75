#pragma once

#include <pthread.h>

// Recursive mutex: the holder may lock it again and unlocks it as often as
// it locked it.
class COrvMutex
{
public:
    COrvMutex();
    virtual ~COrvMutex();

    COrvMutex(const COrvMutex&) = delete;
    COrvMutex& operator=(const COrvMutex&) = delete;

    // 0 once the mutex is owned; non-zero on time-out or failure.
    // timeoutMs -1 waits without limit, 0 only tries.
    int Lock(int timeoutMs = -1);
    bool Unlock();

private:
    pthread_mutex_t m_hMutex;
};
