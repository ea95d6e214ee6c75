/*
 * Keeps an instant as a count of 10-nanosecond ticks from the start of 1 January of year 0, under
 * Gregorian leap rules, held in a COrvTimeSpan. SetFields clamps each field into range, sums the
 * parts with saturating arithmetic, and records separately whether every input was in range.
 * GetDate converts the day count back with a March-based 400-year era calculation, and the
 * time-of-day getters take floored quotients and remainders of the millisecond count. Write and
 * Read use the text form DD.MM.YYYY HH:MM:SS.mmm.
 */
#include "COrvTime.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string_view>

namespace
{

// The sum of count units of ticks each, saturated.
int64_t Ticks(uint32_t count, int64_t unit)
{
    return COrvTimeSpan::SaturatingMul(count, unit);
}

int64_t FloorMod(int64_t a, int64_t b)
{
    // Paired with FloorDiv, so that a - FloorMod(a, b) is always a multiple of b; for example,
    // FloorMod(25, 24) is 1.
    return a - COrvTimeSpan::FloorDiv(a, b) * b;
}

} // namespace

COrvTime::COrvTime(uint32_t day, uint32_t month, uint32_t year, uint32_t hour, uint32_t minute, uint32_t second,
                   uint32_t ms, uint32_t us, uint32_t ns)
{
    SetFields(day, month, year, hour, minute, second, ms, us, ns);
}

bool COrvTime::IsLeapYear(int64_t year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

uint32_t COrvTime::DaysInMonth(int64_t year, uint32_t month)
{
    static constexpr uint32_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return (month == 2 && IsLeapYear(year)) ? 29 : days[month - 1];
}

int64_t COrvTime::LeapYearsBefore(int64_t year)
{
    // Counts the leap years in [0, year), with year 0 as one. For 2001 this is 2004/4 - 2000/100 +
    // 2000/400 = 501 - 20 + 5 = 486.
    return (year + 3) / 4 - (year - 1) / 100 + (year - 1) / 400;
}

int64_t COrvTime::DaysFromYearZero(int64_t year, uint32_t month, uint32_t day)
{
    // Day 0 is 1 January of year 0. The loop adds the full months before month, and day - 1 adds
    // the rest, so 1 March of year 0 is 31 + 29 = 60.
    int64_t days = LeapYearsBefore(year) + 365 * year;
    for (uint32_t m = 1; m < month && m <= 12; ++m)
        days += DaysInMonth(year, m);
    return days + day - 1;
}

int COrvTime::Weekday(int64_t dayNumber)
{
    // Day 0 (1 January of year 0, a Saturday) gives 6, so 0 stands for Sunday.
    return static_cast<int>(FloorMod(dayNumber + 6, 7));
}

void COrvTime::SetFields(uint32_t day, uint32_t month, uint32_t year, uint32_t hour, uint32_t minute, uint32_t second,
                         uint32_t ms, uint32_t us, uint32_t ns)
{
    // The month is clamped first, so DaysInMonth never returns 0 here and the day's clamp range
    // stays valid; 31 April becomes 30 April.
    const uint32_t m = std::clamp<uint32_t>(month, 1, 12);
    const uint32_t d = std::clamp<uint32_t>(day, 1, DaysInMonth(year, m));
    // Each unit is capped at its maximum and converted to ticks. Nanoseconds go in divided by 10
    // because a tick is 10 ns, so 999 ns adds 99 ticks.
    const int64_t parts[] = {COrvTimeSpan::SaturatingMul(DaysFromYearZero(year, m, d), COrvTimeSpan::TicksPerDay),
                             Ticks(std::min<uint32_t>(hour, 23), COrvTimeSpan::TicksPerHour),
                             Ticks(std::min<uint32_t>(minute, 59), COrvTimeSpan::TicksPerMinute),
                             Ticks(std::min<uint32_t>(second, 59), COrvTimeSpan::TicksPerSecond),
                             Ticks(std::min<uint32_t>(ms, 999), COrvTimeSpan::TicksPerMs),
                             Ticks(std::min<uint32_t>(us, 999), COrvTimeSpan::TicksPerUs),
                             std::min<uint32_t>(ns, 999) / 10};
    int64_t ticks = 0;
    for (int64_t part : parts)
        ticks = COrvTimeSpan::SaturatingAdd(ticks, part);
    SetTicks(ticks);

    // Validity is judged on the raw arguments, so the clamped 30 April above is stored but flagged
    // invalid.
    m_bValid = month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month) && hour <= 23 && minute <= 59 &&
               second <= 59 && ms <= 999 && us <= 999 && ns <= 999;
}

int64_t COrvTime::GetMs() const
{
    return COrvTimeSpan::FloorDiv(GetTicks(), COrvTimeSpan::TicksPerMs);
}

int64_t COrvTime::GetTicks() const
{
    return m_oTicks.GetTicks();
}

void COrvTime::SetMs(int64_t ms)
{
    SetTicks(COrvTimeSpan(ms).GetTicks());
}

void COrvTime::SetTicks(int64_t ticks)
{
    m_oTicks = COrvTimeSpan::FromTicks(ticks);
}

COrvTime::Date COrvTime::GetDate() const
{
    // Days since 0000-03-01, so that the leap day ends each counted year.
    const int64_t z = COrvTimeSpan::FloorDiv(GetTicks(), COrvTimeSpan::TicksPerDay) - 60;
    const int64_t era = COrvTimeSpan::FloorDiv(z, 146097);
    const int64_t dayOfEra = z - era * 146097;
    // Divides by 365 after removing the leap days the era has passed: one per 1460 days, minus one
    // per 36524, plus the era's last day at 146096.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months are counted from March: index 0 is March and 11 is February, and each five-month run
    // holds 153 days.
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    // January and February belong to the counted year that began the previous March, hence the
    // extra year. As a trace, day 60 gives z 0, month index 0, day 1, month 3 and year 0.
    const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day};
}

int COrvTime::GetYear() const
{
    return GetDate().year;
}

int COrvTime::GetMonth() const
{
    return GetDate().month;
}

int COrvTime::GetDay() const
{
    return GetDate().day;
}

int COrvTime::GetHour() const
{
    // Floored division, then a floored remainder: 90061000 ms (1 day 1 h 1 min 1 s) gives 25 whole
    // hours, so hour 1.
    return static_cast<int>(FloorMod(COrvTimeSpan::FloorDiv(GetMs(), 3600000), 24));
}

int COrvTime::GetMinute() const
{
    return static_cast<int>(FloorMod(COrvTimeSpan::FloorDiv(GetMs(), 60000), 60));
}

int COrvTime::GetSecond() const
{
    return static_cast<int>(FloorMod(COrvTimeSpan::FloorDiv(GetMs(), 1000), 60));
}

int COrvTime::GetMillisecond() const
{
    return static_cast<int>(FloorMod(GetMs(), 1000));
}

void COrvTime::Subtract(uint32_t days, uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t ms, uint32_t us,
                        uint32_t ns)
{
    // Days are capped at the current day of the month, so on the 5th, Subtract(10, ...) moves back
    // only 5 days.
    const uint32_t dayOfMonth = static_cast<uint32_t>(GetDay());
    const int64_t parts[] = {Ticks(std::min(days, dayOfMonth), COrvTimeSpan::TicksPerDay),
                             Ticks(hours, COrvTimeSpan::TicksPerHour),
                             Ticks(minutes, COrvTimeSpan::TicksPerMinute),
                             Ticks(seconds, COrvTimeSpan::TicksPerSecond),
                             Ticks(ms, COrvTimeSpan::TicksPerMs),
                             Ticks(us, COrvTimeSpan::TicksPerUs),
                             ns / 10};
    COrvTimeSpan amount;
    for (int64_t part : parts)
        amount = amount + COrvTimeSpan::FromTicks(part);
    m_oTicks = m_oTicks - amount;
    // The time stays valid only when days was below the day of the month, so on the 5th both 5 and
    // 10 days clear the flag.
    m_bValid = m_bValid && days < dayOfMonth;
}

COrvTime COrvTime::operator+(const COrvTimeSpan& span) const
{
    COrvTime result;
    result.SetTicks((COrvTimeSpan::FromTicks(GetTicks()) + span).GetTicks());
    return result;
}

COrvTimeSpan operator-(const COrvTime& a, const COrvTime& b)
{
    return COrvTimeSpan::FromTicks(a.GetTicks()) - COrvTimeSpan::FromTicks(b.GetTicks());
}

COrvTime COrvTime::GetUtcNow()
{
    timespec now{};
    // CLOCK_REALTIME gives seconds and nanoseconds since the Unix epoch; they become ticks, and
    // UnixEpochTicks shifts them onto this origin.
    clock_gettime(CLOCK_REALTIME, &now);
    COrvTime result;
    const COrvTimeSpan sinceEpoch =
        COrvTimeSpan::FromTicks(COrvTimeSpan::SaturatingMul(now.tv_sec, COrvTimeSpan::TicksPerSecond)) +
        COrvTimeSpan::FromTicks(now.tv_nsec / 10);
    result.SetTicks((COrvTimeSpan::FromTicks(UnixEpochTicks) + sinceEpoch).GetTicks());
    return result;
}

void COrvTime::Write(std::ostream& os) const
{
    char text[64];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d.%03d", GetDay(), GetMonth(), GetYear(), GetHour(),
                  GetMinute(), GetSecond(), GetMillisecond());
    os << text;
}

void COrvTime::Read(std::istream& is)
{
    uint32_t day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0, ms = 0;
    char sep[6] = {};
    is >> day >> sep[0] >> month >> sep[1] >> year >> hour >> sep[2] >> minute >> sep[3] >> second >> sep[4] >> ms;
    // A failed extraction, or separators other than '.', '.', ':', ':', '.' in that order, sets
    // failbit and leaves the time unchanged; year and hour need only whitespace between them,
    // which >> skips.
    if (!is || std::string_view(sep, 5) != "..::.")
    {
        is.setstate(std::ios_base::failbit);
        return;
    }
    // The fields are a reading; SetMs turns it into the stored instant.
    SetFields(day, month, year, hour, minute, second, ms, 0, 0);
    SetMs(COrvTimeSpan::FloorDiv(GetUtcTicks(), COrvTimeSpan::TicksPerMs));
}

std::ostream& operator<<(std::ostream& os, const COrvTime& time)
{
    time.Write(os);
    return os;
}

std::istream& operator>>(std::istream& is, COrvTime& time)
{
    time.Read(is);
    return is;
}
