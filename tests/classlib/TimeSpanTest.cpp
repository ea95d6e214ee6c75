/*
 * Checks COrvTimeSpan, a signed 64-bit tick count in which, as the constructor cases show, one
 * tick is 10 ns: 5000 ms give 500000000 ticks. Constructors take three parts (ms, µs, ns) or seven
 * (days down to ns), cutting sub-tick nanoseconds toward zero, and arithmetic and conversions
 * saturate at the int64 limits. SetTimeFormat(3) switches a stream to the h:mm:ss.mmm form, stored
 * per stream, while the default form prints raw ticks.
 */
#include "COrvTimeSpan.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <sstream>

namespace
{

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Uses a fresh stream each time, so every case starts from the default stream state.
std::string Elapsed(const COrvTimeSpan& span)
{
    std::ostringstream text;
    text << SetTimeFormat(3) << span;
    return text.str();
}

TEST(TimeSpan, ElapsedForm)
{
    const struct
    {
        int64_t ticks;
        const char* text;
    } cases[] = {
        {COrvTimeSpan(5123).GetTicks(), "0:00:05.123"},
        {COrvTimeSpan(3723004).GetTicks(), "1:02:03.004"},
        {COrvTimeSpan(0, 100, 0, 0, 0, 0, 0).GetTicks(), "100:00:00.000"},
        {COrvTimeSpan(-1500).GetTicks(), "-0:00:01.500"},
        {0, "0:00:00.000"},
        {99999, "0:00:00.000"},
        {kMax, "25620477:52:48.547"},
        {kMin, "-25620477:52:48.547"},
    };
    // Sub-millisecond ticks are cut off, so 99999 prints as zero; hours are not folded into days,
    // so 100 hours print as 100 and the int64 limits as 25620477 hours.
    for (const auto& c : cases)
        EXPECT_EQ(Elapsed(COrvTimeSpan::FromTicks(c.ticks)), c.text) << c.ticks;

    // The form is decimal whatever base and fill the stream was left in.
    std::ostringstream text;
    // The hex flag is ignored: 13 ms print as 013, not in hex.
    text << SetTimeFormat(3) << std::hex << COrvTimeSpan(0, 10, 11, 12, 13, 0, 0);
    EXPECT_EQ(text.str(), "10:11:12.013");
}

TEST(TimeSpan, FormIsPerStream)
{
    std::ostringstream selected;
    std::ostringstream other;
    selected << SetTimeFormat(3);
    selected << COrvTimeSpan(1500);
    other << COrvTimeSpan(1500);
    EXPECT_EQ(selected.str(), "0:00:01.500");
    // The format belongs to the stream it was set on; the other stream keeps 0 and prints 1500 ms
    // as the raw 150000000 ticks.
    EXPECT_EQ(GetTimeFormat(other), 0);
    EXPECT_EQ(other.str(), "150000000");
}

TEST(TimeSpan, ConstructorsCountTicks)
{
    EXPECT_EQ(COrvTimeSpan(0, 0, 0, 0, 5000, 0, 0), COrvTimeSpan(5000));
    EXPECT_EQ(COrvTimeSpan(5000).GetTicks(), 500000000);
    // 19 ns are 1.9 ticks and become 1, and -19 ns become -1: truncation toward zero.
    EXPECT_EQ(COrvTimeSpan(0, 0, 0, 0, 0, 0, 19).GetTicks(), 1);
    EXPECT_EQ(COrvTimeSpan(0, 0, 0, 0, 0, 0, -19).GetTicks(), -1);
    EXPECT_EQ(COrvTimeSpan(2, 3, 4, 5, 6, 7, 80).GetTicks(),
              2 * COrvTimeSpan::TicksPerDay + 3 * COrvTimeSpan::TicksPerHour + 4 * COrvTimeSpan::TicksPerMinute +
                  5 * COrvTimeSpan::TicksPerSecond + 6 * COrvTimeSpan::TicksPerMs + 700 + 8);
    // Parts are summed with their own signs: -1 ms, 999 µs and 999 ns give -100000 + 99900 + 99 =
    // -1 tick.
    EXPECT_EQ(COrvTimeSpan(-1, 999, 999).GetTicks(), -100000 + 99900 + 99);
    EXPECT_EQ(COrvTimeSpan(1, 2, 3).GetNs(), 1002000);
}

TEST(TimeSpan, MillisecondsTruncateTowardZero)
{
    const struct
    {
        int64_t ticks;
        int64_t ms;
    } cases[] = {{99999, 0}, {-99999, 0}, {-100000, -1}, {-150000, -1}, {100000, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(COrvTimeSpan::FromTicks(c.ticks).GetMs(), c.ms) << c.ticks;
}

TEST(TimeSpan, ExtremeValuesSaturate)
{
    EXPECT_EQ(COrvTimeSpan(kMax).GetTicks(), kMax);
    EXPECT_EQ(COrvTimeSpan(kMin).GetTicks(), kMin);
    EXPECT_EQ(COrvTimeSpan(kMax, UINT32_MAX, UINT32_MAX).GetTicks(), kMax);
    EXPECT_EQ(COrvTimeSpan(INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX).GetTicks(), kMax);
    EXPECT_EQ(COrvTimeSpan(INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN).GetTicks(), kMin);
    // Nanoseconds are ten times the tick count, which overflows at the limits, so GetNs clamps.
    EXPECT_EQ(COrvTimeSpan::FromTicks(kMax).GetNs(), kMax);
    EXPECT_EQ(COrvTimeSpan::FromTicks(kMin).GetNs(), kMin);
    EXPECT_EQ((COrvTimeSpan::FromTicks(kMax) + COrvTimeSpan::FromTicks(1)).GetTicks(), kMax);
    EXPECT_EQ((COrvTimeSpan::FromTicks(kMin) - COrvTimeSpan::FromTicks(1)).GetTicks(), kMin);
    // 0 minus kMin is 2^63, one past kMax, so the difference saturates.
    EXPECT_EQ((COrvTimeSpan::FromTicks(0) - COrvTimeSpan::FromTicks(kMin)).GetTicks(), kMax);
}

TEST(TimeSpan, ComparesSigned)
{
    EXPECT_LT(COrvTimeSpan(-1), COrvTimeSpan(0));
    EXPECT_LE(COrvTimeSpan(1), COrvTimeSpan(1));
    EXPECT_GE(COrvTimeSpan(2), COrvTimeSpan(1));
    EXPECT_NE(COrvTimeSpan::FromTicks(1), COrvTimeSpan());
}

} // namespace
