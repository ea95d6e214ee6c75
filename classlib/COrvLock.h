#pragma once

#include "COrvMutex.h"

// Holds a COrvMutex for the lifetime of the guard.
class COrvLock
{
public:
    explicit COrvLock(COrvMutex& mutex) : m_roMutex(mutex) { m_roMutex.Lock(-1); }
    ~COrvLock() { m_roMutex.Unlock(); }

    COrvLock(const COrvLock&) = delete;
    COrvLock& operator=(const COrvLock&) = delete;

private:
    COrvMutex& m_roMutex;
};
