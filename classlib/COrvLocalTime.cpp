/*
 * COrvLocalTime keeps the instant as UTC ticks in its base and a zone offset in minutes. GetTicks
 * returns the local reading by adding the offset, and SetMs takes a local reading and subtracts
 * it. The field constructor treats its fields as a local reading. FromUtc and GetLocalNow take the
 * offset from the system's localtime_r for that instant. Tick arithmetic goes through the
 * saturating helpers of COrvTimeSpan.
 */
#include "COrvLocalTime.h"

#include <ctime>

#include "OrvTraceIf.h"

COrvLocalTime::COrvLocalTime(int64_t ms, int zone)
{
    SetTimeZone(zone);
    SetMs(ms);
}

COrvLocalTime::COrvLocalTime(uint32_t day, uint32_t month, uint32_t year, uint32_t hour, uint32_t minute,
                             uint32_t second, uint32_t ms, int zone)
{
    SetTimeZone(zone);
    // SetFields stores the local reading as raw ticks; shift it to UTC.
    SetFields(day, month, year, hour, minute, second, ms, 0, 0);
    // Fields of 12:00 with zone +2 are stored first as 12:00 and then shifted back 120 minutes, to
    // 10:00 UTC.
    SetTicks((COrvTimeSpan::FromTicks(GetUtcTicks()) - COrvTimeSpan::FromTicks(ZoneTicks())).GetTicks());
}

int64_t COrvLocalTime::ZoneTicks() const
{
    return COrvTimeSpan::SaturatingMul(m_nZoneMinutes, COrvTimeSpan::TicksPerMinute);
}

int64_t COrvLocalTime::GetTicks() const
{
    return COrvTimeSpan::SaturatingAdd(GetUtcTicks(), ZoneTicks());
}

void COrvLocalTime::SetMs(int64_t ms)
{
    // ms is a local reading: 13:00 in zone +1 is stored as 12:00 UTC.
    SetTicks((COrvTimeSpan(ms) - COrvTimeSpan::FromTicks(ZoneTicks())).GetTicks());
}

void COrvLocalTime::SetTimeZone(int hours)
{
    // An out-of-range zone is reported, yet stored all the same.
    if (hours < -12 || hours > 12)
    {
        TraceIf(GetGlobalTrace(), TRACE_ERROR,
                [hours](std::ostream& text)
                {
                    text << "COrvLocalTime: Timezone im ung\xFC"
                            "ltigen Bereich: "
                         << hours;
                });
    }
    m_nZoneMinutes = int64_t{hours} * 60;
}

int COrvLocalTime::GetTimeZone() const
{
    // Truncates: an offset of 330 minutes, which FromUtc can set, reads as 5.
    return static_cast<int>(m_nZoneMinutes / 60);
}

int COrvLocalTime::GetTimeZoneMinutes() const
{
    return static_cast<int>(m_nZoneMinutes);
}

COrvLocalTime& COrvLocalTime::operator+=(const COrvTimeSpan& span)
{
    // Going through the local GetMs and back through SetMs keeps the zone unchanged.
    SetMs(COrvTimeSpan::SaturatingAdd(GetMs(), span.GetMs()));
    return *this;
}

int COrvLocalTime::GetLocalTimeZoneMinutes(const COrvTime& utc)
{
    // FloorDiv rounds down, so an instant before 1970 lands on the earlier whole second.
    const time_t seconds = static_cast<time_t>(COrvTimeSpan::FloorDiv(
        (COrvTimeSpan::FromTicks(utc.GetUtcTicks()) - COrvTimeSpan::FromTicks(UnixEpochTicks)).GetTicks(),
        COrvTimeSpan::TicksPerSecond));
    tm fields{};
    // If localtime_r fails, the offset is 0, which is UTC.
    if (localtime_r(&seconds, &fields) == nullptr)
        return 0;
    // tm_gmtoff gives seconds east of UTC, including daylight saving.
    return static_cast<int>(fields.tm_gmtoff / 60);
}

int COrvLocalTime::GetLocalTimeZone()
{
    return GetLocalTimeZoneMinutes(GetUtcNow()) / 60;
}

COrvLocalTime COrvLocalTime::FromUtc(const COrvTime& utc)
{
    COrvLocalTime result;
    // The offset is set directly rather than through SetTimeZone, which keeps minute precision and
    // skips the range report.
    result.SetTicks(utc.GetUtcTicks());
    result.m_nZoneMinutes = GetLocalTimeZoneMinutes(utc);
    return result;
}

COrvLocalTime COrvLocalTime::GetLocalNow()
{
    // One clock reading for both the instant and its zone offset, so the
    // repeated hour of a daylight-saving change reads right.
    const COrvTime now = GetUtcNow();
    COrvLocalTime result(static_cast<uint32_t>(now.GetDay()), static_cast<uint32_t>(now.GetMonth()),
                         static_cast<uint32_t>(now.GetYear()), static_cast<uint32_t>(now.GetHour()),
                         static_cast<uint32_t>(now.GetMinute()), static_cast<uint32_t>(now.GetSecond()),
                         static_cast<uint32_t>(now.GetMillisecond()), 0);
    // Set without the range report: every trace message takes its timestamp
    // here, so reporting a zone such as +13 would recurse into itself.
    result.m_nZoneMinutes = GetLocalTimeZoneMinutes(now);
    return result;
}
