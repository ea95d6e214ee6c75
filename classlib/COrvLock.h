#pragma once

#include <utility>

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

// Tries for a COrvMutex within a time-out and, when it got it, holds it until
// the guard ends. Movable, so that a function can hand the ownership of a
// lock on to its caller.
class COrvTimedLock
{
public:
    COrvTimedLock() = default;
    COrvTimedLock(COrvMutex& mutex, int timeoutMs) : m_poMutex(mutex.Lock(timeoutMs) == 0 ? &mutex : nullptr) {}
    ~COrvTimedLock()
    {
        if (m_poMutex != nullptr)
        {
            m_poMutex->Unlock();
        }
    }

    COrvTimedLock(COrvTimedLock&& other) noexcept : m_poMutex(std::exchange(other.m_poMutex, nullptr)) {}
    COrvTimedLock& operator=(COrvTimedLock&& other) noexcept
    {
        std::swap(m_poMutex, other.m_poMutex);
        return *this;
    }
    COrvTimedLock(const COrvTimedLock&) = delete;
    COrvTimedLock& operator=(const COrvTimedLock&) = delete;

    bool OwnsLock() const { return m_poMutex != nullptr; }

private:
    COrvMutex* m_poMutex = nullptr;
};
