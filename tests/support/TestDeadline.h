#pragma once
// The time limits of the tests: what does not happen in time fails the test
// with a message instead of hanging it. Each limit is what the optimised build
// needs on a loaded machine; a build that runs the same work slower (an
// unoptimised or sanitised one) stretches every limit by its known slowdown,
// which CMake hands over as FERRO_TEST_SLOWDOWN.

#include <chrono>
#include <thread>

#ifndef FERRO_TEST_SLOWDOWN
#error "FERRO_TEST_SLOWDOWN, the build's slowdown, is set by the tests' CMake files"
#endif

// How many times slower than the optimised build this one runs.
inline constexpr int kSlowdown = FERRO_TEST_SLOWDOWN;

// A time limit of the optimised build (milliseconds, seconds or a duration),
// in this build.
template <typename Limit>
constexpr Limit Scaled(Limit limit)
{
    return static_cast<Limit>(limit * kSlowdown);
}

// Far beyond what a wait of a test takes on a loaded machine, and well within
// the time-out of a test.
inline constexpr int kDeadlineMs = Scaled(10000);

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
