#pragma once

#include "COrvTime.h"

#include <cstdint>

// A time point that keeps its UTC tick count and reads in local time. The zone
// is held in minutes so that half- and quarter-hour zones read correctly;
// the whole-hour interface truncates toward zero.
class COrvLocalTime : public COrvTime
{
public:
    COrvLocalTime() = default;
    COrvLocalTime(int64_t ms, int zone);
    COrvLocalTime(uint32_t day, uint32_t month, uint32_t year, uint32_t hour, uint32_t minute, uint32_t second,
                  uint32_t ms, int zone);
    COrvLocalTime(const COrvLocalTime&) = default;
    COrvLocalTime& operator=(const COrvLocalTime&) = default;
    ~COrvLocalTime() override = default;

    int64_t GetTicks() const override;
    void SetMs(int64_t ms) override;

    // Hours east of UTC; a value outside -12..12 is reported on the global
    // trace and stored all the same.
    void SetTimeZone(int hours);
    int GetTimeZone() const;
    int GetTimeZoneMinutes() const;

    COrvLocalTime& operator+=(const COrvTimeSpan& span);

    // The local time now, with the zone offset in force now.
    static COrvLocalTime GetLocalNow();
    // The given UTC instant with the zone offset in force at that instant.
    static COrvLocalTime FromUtc(const COrvTime& utc);
    // Offset of the platform's local zone now, in whole hours toward zero.
    static int GetLocalTimeZone();
    // Offset of the platform's local zone at a UTC instant, in minutes.
    static int GetLocalTimeZoneMinutes(const COrvTime& utc);

private:
    int64_t ZoneTicks() const;

    int64_t m_nZoneMinutes = 0;
};
