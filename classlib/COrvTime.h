#pragma once

#include "COrvTimeSpan.h"

#include <compare>
#include <cstdint>
#include <istream>
#include <ostream>

// A point in time as 10 ns ticks since 0000-01-01 00:00 of the proleptic
// Gregorian calendar (with a year 0). Tick counts before year 0 are allowed;
// their fields follow the same calendar backwards (year -1, -2, ...).
class COrvTime
{
public:
    // Tick count of 1970-01-01 00:00 UTC.
    static constexpr int64_t UnixEpochTicks = 6216721920000000000LL;

    COrvTime() = default;
    COrvTime(uint32_t day, uint32_t month, uint32_t year, uint32_t hour, uint32_t minute, uint32_t second, uint32_t ms,
             uint32_t us, uint32_t ns);
    COrvTime(const COrvTime&) = default;
    COrvTime& operator=(const COrvTime&) = default;
    virtual ~COrvTime() = default;

    // Reads the form that Write writes (DD.MM.YYYY hh:mm:ss.mmm); sets the
    // stream's failbit and leaves the time unchanged when the text does not fit.
    virtual void Read(std::istream& is);
    virtual void Write(std::ostream& os) const;
    // Whole milliseconds of GetTicks, rounded toward minus infinity.
    virtual int64_t GetMs() const;
    virtual int64_t GetTicks() const;
    virtual void SetMs(int64_t ms);
    virtual void SetTicks(int64_t ticks);

    void SetFields(uint32_t day, uint32_t month, uint32_t year, uint32_t hour, uint32_t minute, uint32_t second,
                   uint32_t ms, uint32_t us, uint32_t ns);
    bool IsValid() const { return m_bValid; }

    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetMillisecond() const;

    void Subtract(uint32_t days, uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t ms, uint32_t us,
                  uint32_t ns);

    COrvTime operator+(const COrvTimeSpan& span) const;
    friend COrvTimeSpan operator-(const COrvTime& a, const COrvTime& b);

    // Comparisons use the stored tick counts, so local times compare by instant.
    friend std::strong_ordering operator<=>(const COrvTime& a, const COrvTime& b) { return a.m_oTicks <=> b.m_oTicks; }
    friend bool operator==(const COrvTime& a, const COrvTime& b) { return a.m_oTicks == b.m_oTicks; }

    // Compares the readings (GetMs), so local times compare by local time.
    bool IsBefore(const COrvTime& other) const { return GetMs() < other.GetMs(); }

    // The stored tick count: the UTC instant for a local time.
    int64_t GetUtcTicks() const { return m_oTicks.GetTicks(); }

    static COrvTime GetUtcNow();

    static bool IsLeapYear(int64_t year);
    static uint32_t DaysInMonth(int64_t year, uint32_t month);
    static int64_t LeapYearsBefore(int64_t year);
    static int64_t DaysFromYearZero(int64_t year, uint32_t month, uint32_t day);
    // Weekday of a day number, 0 = Sunday.
    static int Weekday(int64_t dayNumber);

private:
    struct Date
    {
        int year;
        int month;
        int day;
    };
    Date GetDate() const;

    COrvTimeSpan m_oTicks;
    bool m_bValid = false;
};

std::ostream& operator<<(std::ostream& os, const COrvTime& time);
std::istream& operator>>(std::istream& is, COrvTime& time);
