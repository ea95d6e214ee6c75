/*
 * Checks COrvLocalTime, which pairs a UTC instant with a zone offset and prints its local reading.
 * Text prints through operator<< as day.month.year hours:minutes:seconds.milliseconds, and Utc
 * builds the expected instants as COrvTime. Tests that depend on the platform zone run inside a
 * ZoneScope, which sets TZ and restores it afterwards. FromUtc and GetLocalNow then use the offset
 * that the C library reports for that zone.
 */
#include "COrvLocalTime.h"
#include "ScopedVariable.h"
#include "TraceTestSupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <sstream>
#include <string>

namespace
{

std::string Text(const COrvTime& time)
{
    std::ostringstream text;
    text << time;
    return text.str();
}

COrvTime Utc(uint32_t day, uint32_t month, uint32_t year, uint32_t hour, uint32_t minute, uint32_t second = 0,
             uint32_t ms = 0)
{
    return COrvTime(day, month, year, hour, minute, second, ms, 0, 0);
}

// Runs a test in a given platform time zone and restores the previous one.
class ZoneScope
{
public:
    // tzset must follow the change of TZ, because the C library reads the variable only then.
    explicit ZoneScope(const char* zone) : m_oZone("TZ", zone) { tzset(); }
    ~ZoneScope()
    {
        // Restore comes first, so that the following tzset reloads the previous zone for later
        // tests.
        m_oZone.Restore();
        tzset();
    }

private:
    ScopedVariable m_oZone;
};

TEST(LocalTime, EmptyValue)
{
    const COrvLocalTime empty(0, 0);
    EXPECT_EQ(Text(empty), "01.01.0000 00:00:00.000");
    EXPECT_FALSE(empty.IsValid());
}

TEST(LocalTime, ZoneMovesTheReadingNotTheInstant)
{
    COrvLocalTime time;
    time.SetTicks(Utc(5, 3, 2009, 14, 0).GetTicks());
    // 14:00 UTC reads 09:00 at -5 and 16:00 at +2. The instant stays the same, while GetTicks and
    // GetMs give the local reading.
    time.SetTimeZone(-5);
    EXPECT_EQ(Text(time), "05.03.2009 09:00:00.000");
    time.SetTimeZone(2);
    EXPECT_EQ(Text(time), "05.03.2009 16:00:00.000");
    EXPECT_EQ(time.GetUtcTicks(), Utc(5, 3, 2009, 14, 0).GetTicks());
    EXPECT_EQ(time.GetMs(), Utc(5, 3, 2009, 16, 0).GetMs());
    EXPECT_EQ(time.GetTicks(), Utc(5, 3, 2009, 16, 0).GetTicks());
}

TEST(LocalTime, ConstructedFromLocalReadings)
{
    // The fields are taken as local time in zone +2, so 16:00 is 14:00 UTC.
    const COrvLocalTime fields(5, 3, 2009, 16, 0, 0, 250, 2);
    EXPECT_TRUE(fields.IsValid());
    EXPECT_EQ(fields.GetUtcTicks(), Utc(5, 3, 2009, 14, 0, 0, 250).GetTicks());
    EXPECT_EQ(Text(fields), "05.03.2009 16:00:00.250");
    EXPECT_FALSE(COrvLocalTime(31, 2, 2009, 0, 0, 0, 0, 1).IsValid());

    // A millisecond count is also taken as the local reading, so 04:00 at -5 is 09:00 UTC.
    const COrvLocalTime ms(Utc(5, 3, 2009, 4, 0).GetMs(), -5);
    EXPECT_EQ(ms.GetUtcTicks(), Utc(5, 3, 2009, 9, 0).GetTicks());
    EXPECT_EQ(Text(ms), "05.03.2009 04:00:00.000");

    COrvLocalTime read;
    // The zone is set before reading because the parsed text is taken as a reading in it.
    // 16:00:00.250 at +2 then equals fields.
    read.SetTimeZone(2);
    std::istringstream in("05.03.2009 16:00:00.250");
    in >> read;
    EXPECT_EQ(read, fields);
}

TEST(LocalTime, ArithmeticKeepsTheZone)
{
    COrvLocalTime time(5, 3, 2009, 16, 0, 0, 0, 2);
    time.Subtract(0, 0, 0, 10, 0, 0, 0);
    EXPECT_EQ(Text(time), "05.03.2009 15:59:50.000");
    EXPECT_EQ(time.GetUtcTicks(), Utc(5, 3, 2009, 13, 59, 50).GetTicks());

    // The span's 10 s and 1 ms bring 15:59:50.000 to 16:00:00.001. Its further part leaves the UTC
    // ticks on a whole millisecond.
    time += COrvTimeSpan(0, 0, 0, 10, 1, 500, 0);
    EXPECT_EQ(Text(time), "05.03.2009 16:00:00.001");
    EXPECT_EQ(time.GetUtcTicks() % COrvTimeSpan::TicksPerMs, 0);
    EXPECT_EQ(time.GetTimeZone(), 2);
}

TEST(LocalTime, ComparisonByInstantAndByReading)
{
    const COrvLocalTime berlin(5, 3, 2009, 15, 0, 0, 0, 1);   // 14:00 UTC
    const COrvLocalTime newYork(5, 3, 2009, 10, 0, 0, 0, -5); // 15:00 UTC
    // 15:00 at +1 is 14:00 UTC, which comes before 15:00 UTC, so operator< compares instants.
    // IsBefore and subtraction compare readings instead: 10:00 is before 15:00, and 10:00 minus
    // 15:00 gives -5 hours.
    EXPECT_LT(berlin, newYork);
    EXPECT_TRUE(newYork.IsBefore(berlin));
    EXPECT_EQ((newYork - berlin).GetMs(), -5 * 3600000);
}

TEST(LocalTime, ZoneRangeStoresEveryValue)
{
    COrvLocalTime time;
    // Values beyond ±12 hours are stored as given, without being clamped.
    for (int hours : {-12, 12, 13, -13, 1000000})
    {
        time.SetTimeZone(hours);
        EXPECT_EQ(time.GetTimeZone(), hours);
    }
    time.SetTimeZone(INT32_MAX);
    time.SetTicks(INT64_MAX);
    EXPECT_EQ(time.GetTicks(), INT64_MAX);
    EXPECT_EQ(time.GetTimeZone(), INT32_MAX);
}

// The offset is the one in force at the instant, also in the hour that the
// autumn change repeats, and half-hour zones read their minutes.
TEST(LocalTime, ZoneOffsetOfTheInstant)
{
    const struct
    {
        const char* zone;
        COrvTime utc;
        int minutes;
        const char* text;
    } cases[] = {
        {"Europe/Berlin", Utc(28, 3, 2009, 12, 0), 60, "28.03.2009 13:00:00.000"},
        {"Europe/Berlin", Utc(29, 3, 2009, 0, 59, 59, 999), 60, "29.03.2009 01:59:59.999"},
        {"Europe/Berlin", Utc(29, 3, 2009, 1, 0), 120, "29.03.2009 03:00:00.000"},
        {"Europe/Berlin", Utc(25, 10, 2009, 0, 30), 120, "25.10.2009 02:30:00.000"},
        {"Europe/Berlin", Utc(25, 10, 2009, 1, 30), 60, "25.10.2009 02:30:00.000"},
        {"Australia/Sydney", Utc(15, 12, 2009, 0, 0), 660, "15.12.2009 11:00:00.000"},
        {"Australia/Sydney", Utc(15, 2, 2009, 0, 0), 660, "15.02.2009 11:00:00.000"},
        {"Australia/Sydney", Utc(15, 6, 2009, 0, 0), 600, "15.06.2009 10:00:00.000"},
        {"Asia/Kolkata", Utc(5, 3, 2009, 14, 0), 330, "05.03.2009 19:30:00.000"},
        {"America/St_Johns", Utc(15, 1, 2009, 12, 0), -210, "15.01.2009 08:30:00.000"},
        {"America/St_Johns", Utc(15, 7, 2009, 12, 0), -150, "15.07.2009 09:30:00.000"},
        {"UTC", Utc(15, 7, 2009, 12, 0), 0, "15.07.2009 12:00:00.000"},
    };
    for (const auto& c : cases)
    {
        // Each case gets its own ZoneScope, so its zone is undone before the next case sets
        // another.
        ZoneScope scope(c.zone);
        const COrvLocalTime local = COrvLocalTime::FromUtc(c.utc);
        EXPECT_EQ(local.GetTimeZoneMinutes(), c.minutes) << c.zone << " " << Text(c.utc);
        // GetTimeZone divides the minutes by 60 with C++ truncation toward zero. 330 gives 5, -210
        // gives -3, and -150 gives -2.
        EXPECT_EQ(local.GetTimeZone(), c.minutes / 60) << c.zone << " " << Text(c.utc);
        EXPECT_EQ(Text(local), c.text) << c.zone;
        EXPECT_EQ(local.GetUtcTicks(), c.utc.GetTicks());
    }
}

TEST(LocalTime, LocalNowReadsTheHalfHourZone)
{
    ZoneScope scope("Asia/Kolkata");
    const int64_t before = COrvTime::GetUtcNow().GetTicks();
    const COrvLocalTime now = COrvLocalTime::GetLocalNow();
    const int64_t after = COrvTime::GetUtcNow().GetTicks();

    EXPECT_TRUE(now.IsValid());
    EXPECT_EQ(now.GetTimeZoneMinutes(), 330);
    EXPECT_EQ(now.GetTimeZone(), 5);
    EXPECT_EQ(COrvLocalTime::GetLocalTimeZone(), 5);
    // The lower bound is rounded down to a whole millisecond, which allows now to be cut to
    // milliseconds.
    EXPECT_GE(now.GetUtcTicks(), before - before % COrvTimeSpan::TicksPerMs);
    EXPECT_LE(now.GetUtcTicks(), after);
    // The two values are 330 minutes apart, so the half hour is kept and not only the 5 whole
    // hours.
    EXPECT_EQ(now.GetTicks() - now.GetUtcTicks(), 330 * COrvTimeSpan::TicksPerMinute);
}

TEST(LocalTime, LocalNowTakesZonesBeyondTwelveHours)
{
    ZoneScope scope("Pacific/Kiritimati");
    EXPECT_EQ(COrvLocalTime::GetLocalNow().GetTimeZone(), 14);
    EXPECT_EQ(COrvLocalTime::GetLocalTimeZone(), 14);
}

// A zone beyond twelve hours is reported once on the global trace: the
// message's own time stamp, taken in a +14 zone, must not report again.
TEST(LocalTime, ZoneRangeErrorIsTracedWithoutRecursion)
{
    ZoneScope scope("Pacific/Kiritimati");
    CRecordingServer server("[Trace]\nSaveMsg=1\nError=1\n");
    {
        // published exists only in the inner block. The zone changes are traced while it exists,
        // and it is gone before WaitForBatch.
        CPublished published(server);
        COrvLocalTime time;
        for (int hours : {-12, 12, 13, -13})
            time.SetTimeZone(hours);
    }
    server.WaitForBatch();
    std::vector<std::string> texts;
    for (const CRecordingServer::Record& record : server.Records())
        if (record.level == TRACE_ERROR)
            texts.push_back(record.text);
    // Only 13 and -13 are reported, in that order. The values 12 and -12 add no error.
    EXPECT_EQ(texts, (std::vector<std::string>{"COrvLocalTime: Timezone im ung\xFC"
                                               "ltigen Bereich: 13",
                                               "COrvLocalTime: Timezone im ung\xFC"
                                               "ltigen Bereich: -13"}));
}

} // namespace
