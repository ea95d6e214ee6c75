/*
 * Checks COrvTime against fixed numbers: tick counts of known dates, which field sets count as
 * valid, how out-of-range fields are clamped, the day-number conversion over whole 400-year cycles
 * in both directions, the text form written and read by the stream operators, saturation at the
 * tick limits, and arithmetic, comparison and Subtract. The helpers Text and FromTicks pass a
 * value through operator<< and SetTicks, so each test compares plain strings or tick counts.
 */
#include "COrvTime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>

namespace
{

std::string Text(const COrvTime& time)
{
    std::ostringstream text;
    text << time;
    return text.str();
}

// A default COrvTime is tick 0 (it prints 01.01.0000), so SetTicks alone sets the value.
COrvTime FromTicks(int64_t ticks)
{
    COrvTime time;
    time.SetTicks(ticks);
    return time;
}

TEST(Time, TickCountsOfKnownDates)
{
    const COrvTime epoch(1, 1, 1970, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(epoch.GetTicks(), COrvTime::UnixEpochTicks);
    // 719528 days × 86400 s × 10^8 gives this count, so one tick is 10 ns; that is why the
    // arguments 1 and 19 two lines below come to 101 ticks.
    EXPECT_EQ(epoch.GetTicks(), 6216721920000000000LL);
    EXPECT_TRUE(epoch.IsValid());
    EXPECT_EQ(COrvTime(1, 1, 0, 0, 0, 0, 0, 0, 0).GetTicks(), 0);
    EXPECT_EQ(COrvTime(1, 1, 0, 0, 0, 0, 0, 1, 19).GetTicks(), 101);
    EXPECT_EQ(COrvTime::LeapYearsBefore(0), 0);
    // Year 0 counts as a leap year; for 2000, the years 0 to 1999 hold 500 multiples of 4, minus
    // 20 centuries, plus the 5 multiples of 400, giving 485.
    EXPECT_EQ(COrvTime::LeapYearsBefore(1), 1);
    EXPECT_EQ(COrvTime::LeapYearsBefore(2000), 485);
    EXPECT_EQ(COrvTime::DaysFromYearZero(1970, 1, 1), 719528);
    // Day 0 is weekday 6; 719528 leaves 5 modulo 7, and (6 + 5) mod 7 is 4.
    EXPECT_EQ(COrvTime::Weekday(0), 6);
    EXPECT_EQ(COrvTime::Weekday(719528), 4); // a Thursday
}

TEST(Time, FieldValidity)
{
    const struct
    {
        uint32_t day, month, year, hour, minute, second, ms;
        bool valid;
    } cases[] = {
        {29, 2, 2000, 0, 0, 0, 0, true},  {29, 2, 0, 0, 0, 0, 0, true},          {29, 2, 1900, 0, 0, 0, 0, false},
        {31, 2, 2009, 0, 0, 0, 0, false}, {0, 1, 2009, 0, 0, 0, 0, false},       {1, 13, 2009, 0, 0, 0, 0, false},
        {1, 0, 2009, 0, 0, 0, 0, false},  {31, 12, 2009, 23, 59, 59, 999, true}, {1, 1, 2009, 24, 0, 0, 0, false},
        {1, 1, 2009, 0, 60, 0, 0, false}, {1, 1, 2009, 0, 0, 60, 0, false},      {1, 1, 2009, 0, 0, 0, 1000, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(COrvTime(c.day, c.month, c.year, c.hour, c.minute, c.second, c.ms, 0, 0).IsValid(), c.valid)
            << c.day << "." << c.month << "." << c.year;
}

TEST(Time, OutOfRangeFieldsAreClamped)
{
    // 31 February 2009 clamps to that month's last day, the 28th.
    EXPECT_EQ(COrvTime(31, 2, 2009, 0, 0, 0, 0, 0, 0).GetTicks(), COrvTime(28, 2, 2009, 0, 0, 0, 0, 0, 0).GetTicks());
    EXPECT_EQ(Text(COrvTime(40, 13, 2009, 99, 99, 99, 9999, 0, 0)), "31.12.2009 23:59:59.999");
}

// Walks the calendar day by day over more than two 400-year cycles (year 0
// and the turn of 2000 and 2400 included) and once backwards before year 0.
TEST(Time, DayNumbersRoundTripOverCycles)
{
    int year = 0, month = 1, day = 1;
    for (int64_t n = 0; n <= COrvTime::DaysFromYearZero(2401, 1, 1); ++n)
    {
        // The extra hour puts each sample inside day n instead of on its boundary.
        const COrvTime time = FromTicks(n * COrvTimeSpan::TicksPerDay + COrvTimeSpan::TicksPerHour);
        ASSERT_EQ(time.GetYear(), year) << n;
        ASSERT_EQ(time.GetMonth(), month) << n;
        ASSERT_EQ(time.GetDay(), day) << n;
        ASSERT_EQ(COrvTime::DaysFromYearZero(year, month, day), n);
        if (++day > static_cast<int>(COrvTime::DaysInMonth(year, month)))
        {
            day = 1;
            if (++month > 12)
            {
                month = 1;
                ++year;
            }
        }
    }

    year = -1, month = 12, day = 31;
    // 146097 days make one 400-year Gregorian cycle, so this walks back from year -1 through a
    // whole cycle, sampling at midnight.
    for (int64_t n = -1; n >= -146097; --n)
    {
        const COrvTime time = FromTicks(n * COrvTimeSpan::TicksPerDay);
        ASSERT_EQ(time.GetYear(), year) << n;
        ASSERT_EQ(time.GetMonth(), month) << n;
        ASSERT_EQ(time.GetDay(), day) << n;
        if (--day < 1)
        {
            if (--month < 1)
            {
                month = 12;
                --year;
            }
            day = static_cast<int>(COrvTime::DaysInMonth(year, month));
        }
    }
}

TEST(Time, TextForm)
{
    EXPECT_EQ(Text(COrvTime(5, 3, 2009, 14, 7, 9, 123, 0, 0)), "05.03.2009 14:07:09.123");
    EXPECT_EQ(Text(COrvTime()), "01.01.0000 00:00:00.000");
    // Tick -1 falls in year -1, which prints with its sign inside the four-character year field.
    EXPECT_EQ(Text(FromTicks(-1)), "31.12.-001 23:59:59.999");

    COrvTime read;
    std::istringstream in("05.03.2009 14:07:09.123");
    in >> read;
    ASSERT_TRUE(in);
    EXPECT_TRUE(read.IsValid());
    EXPECT_EQ(read, COrvTime(5, 3, 2009, 14, 7, 9, 123, 0, 0));

    // A failed read must set failbit and leave the target's ticks as they were.
    COrvTime unchanged = FromTicks(42);
    std::istringstream bad("05-03-2009 14:07:09.123");
    bad >> unchanged;
    EXPECT_TRUE(bad.fail());
    EXPECT_EQ(unchanged.GetTicks(), 42);
}

TEST(Time, NegativeAndExtremeTickCountsGiveFieldsInRange)
{
    const int64_t values[] = {-1, -COrvTimeSpan::TicksPerDay - 1, std::numeric_limits<int64_t>::min(),
                              std::numeric_limits<int64_t>::max()};
    for (int64_t ticks : values)
    {
        const COrvTime time = FromTicks(ticks);
        EXPECT_GE(time.GetMonth(), 1) << ticks;
        EXPECT_LE(time.GetMonth(), 12) << ticks;
        EXPECT_GE(time.GetDay(), 1) << ticks;
        EXPECT_LE(time.GetDay(), 31) << ticks;
        EXPECT_GE(time.GetHour(), 0) << ticks;
        EXPECT_LE(time.GetHour(), 23) << ticks;
        EXPECT_GE(time.GetMinute(), 0) << ticks;
        EXPECT_GE(time.GetSecond(), 0) << ticks;
        EXPECT_GE(time.GetMillisecond(), 0) << ticks;
    }
    // GetMs of tick -1 is -1, while GetMillisecond above stays at 0 or more.
    EXPECT_EQ(FromTicks(-1).GetMs(), -1);
    // A year far beyond the tick range saturates instead of overflowing.
    EXPECT_EQ(COrvTime(1, 1, 4000000000U, 0, 0, 0, 0, 0, 0).GetTicks(), std::numeric_limits<int64_t>::max());
}

TEST(Time, ArithmeticAndComparison)
{
    const COrvTime a = FromTicks(1000);
    const COrvTime b = FromTicks(1001);
    EXPECT_EQ((b - a).GetTicks(), 1);
    EXPECT_EQ((a - b).GetTicks(), -1);
    EXPECT_LT(a, b);
    EXPECT_LE(a, a);
    EXPECT_GE(b, a);
    EXPECT_TRUE(a.IsBefore(FromTicks(100000 + 1000)));
    // 100000 ticks make one millisecond and IsBefore compares whole milliseconds, so 1000 and 1001
    // tie.
    EXPECT_FALSE(a.IsBefore(b)); // same millisecond

    const COrvTime later = a + COrvTimeSpan(5000);
    // 5000 ms at 100000 ticks each is 500000000 ticks.
    EXPECT_EQ(later.GetTicks(), 1000 + 500000000);
    EXPECT_FALSE(later.IsValid());
}

TEST(Time, SubtractLimitsDaysToDayOfMonth)
{
    COrvTime time(5, 3, 2009, 12, 0, 0, 0, 0, 0);
    // The arguments are days, hours, minutes, seconds, ms, µs and ns: 12:00 minus 1:02:03.004 005
    // 060 gives 10:57:56.995 994 940.
    time.Subtract(0, 1, 2, 3, 4, 5, 60);
    EXPECT_EQ(time.GetTicks(), COrvTime(5, 3, 2009, 10, 57, 56, 995, 994, 940).GetTicks());
    EXPECT_TRUE(time.IsValid());

    COrvTime limited(5, 3, 2009, 12, 0, 0, 0, 0, 0);
    // 40 days are cut to the day of the month, 5, which lands on 28 February; the result then
    // reports not valid.
    limited.Subtract(40, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(Text(limited), "28.02.2009 12:00:00.000");
    EXPECT_FALSE(limited.IsValid());
}

TEST(Time, UtcNowIsAfterTheTimeOfWriting)
{
    const COrvTime now = COrvTime::GetUtcNow();
    EXPECT_GE(now.GetYear(), 2024);
    EXPECT_FALSE(now.IsValid());
}

} // namespace
