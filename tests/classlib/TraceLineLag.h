#pragma once
// How late trace lines arrive at an output: the lag of a line from the time
// stamp it carries to the moment it is seen, and whether lines went missing.
// Trace lines start with "DD.MM.YYYY hh:mm:ss.mmm" in local time; the tests
// and benchmarks trace "line <n>" with n counting up.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace tracelag
{
constexpr long kDayMs = 24L * 3600 * 1000;

// Milliseconds since local midnight, now.
inline long NowMs()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const long ms =
        static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    return ((local.tm_hour * 60L + local.tm_min) * 60 + local.tm_sec) * 1000 + ms;
}

// How long ago the line was traced; -1 for a line without a time stamp.
inline long LagMs(const std::string& line)
{
    int day, month, year, hour, minute, second, ms;
    if (std::sscanf(line.c_str(), "%2d.%2d.%4d %2d:%2d:%2d.%3d", &day, &month, &year, &hour, &minute, &second, &ms) !=
        7)
    {
        return -1;
    }
    const long stamp = ((hour * 60L + minute) * 60 + second) * 1000 + ms;
    return (NowMs() - stamp + kDayMs) % kDayMs;
}

// The number n at the end of "... line <n>", or -1.
inline long SequenceOf(const std::string& line)
{
    const std::size_t at = line.rfind("line ");
    return at == std::string::npos ? -1 : std::atol(line.c_str() + at + 5);
}

// The lines one output received: how many, the largest lag, how often the
// numbering jumped, and the first and last numbers.
struct Lines
{
    long count = 0;
    long maxLagMs = 0;
    long gaps = 0;
    long first = -1;
    long last = -1;

    void Add(const std::string& line)
    {
        const long sequence = SequenceOf(line);
        if (sequence < 0)
        {
            return;
        }
        first = first < 0 ? sequence : first;
        gaps += last >= 0 && sequence != last + 1 ? 1 : 0;
        last = sequence;
        ++count;
        maxLagMs = std::max(maxLagMs, LagMs(line));
    }
};
} // namespace tracelag
