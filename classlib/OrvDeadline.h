#pragma once

#include <algorithm>
#include <chrono>
#include <ctime>

// The instant of clock timeoutMs milliseconds from now, for the timed waits
// of the synchronisation classes.
inline timespec Deadline(clockid_t clock, int timeoutMs)
{
    timespec deadline{};
    clock_gettime(clock, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

// A time limit on the steady clock that a sequence of waits shares, such as
// the polls of one send.
class COrvDeadline
{
public:
    // timeoutMs < 0: no limit.
    explicit COrvDeadline(int timeoutMs)
        : m_bUnlimited(timeoutMs < 0),
          m_oEnd(std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0)))
    {
    }

    // -1 without limit, else the milliseconds left (0 once passed).
    int RemainingMs() const
    {
        if (m_bUnlimited)
        {
            return -1;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_oEnd - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<long long>(left.count(), 0));
    }

    bool HasPassed() const { return RemainingMs() == 0; }

private:
    bool m_bUnlimited;
    std::chrono::steady_clock::time_point m_oEnd;
};
