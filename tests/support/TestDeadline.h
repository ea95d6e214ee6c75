#pragma once
// The deadline of the tests' waits: what does not happen in time fails the
// test with a message instead of hanging it.

#include <chrono>
#include <thread>

// Far beyond what a wait of a test takes on a loaded machine, and well within
// the time-out of a test.
inline constexpr int kDeadlineMs = 10000;

// Polls condition until it holds or timeout passes; whether it held.
template <typename Condition>
bool WaitUntil(Condition&& condition, std::chrono::milliseconds timeout = std::chrono::milliseconds(kDeadlineMs))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
