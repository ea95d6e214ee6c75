#pragma once

#include <compare>
#include <cstdint>
#include <ostream>

// A signed length of time in 10 ns ticks. Arithmetic saturates at the limits
// of the 64-bit tick count instead of overflowing.
class COrvTimeSpan
{
public:
    static constexpr int64_t TicksPerUs = 100;
    static constexpr int64_t TicksPerMs = 100000;
    static constexpr int64_t TicksPerSecond = 100000000;
    static constexpr int64_t TicksPerMinute = 6000000000LL;
    static constexpr int64_t TicksPerHour = 360000000000LL;
    static constexpr int64_t TicksPerDay = 8640000000000LL;

    COrvTimeSpan() = default;
    explicit COrvTimeSpan(int64_t ms);
    COrvTimeSpan(int64_t ms, uint32_t us, uint32_t ns);
    COrvTimeSpan(int days, int hours, int minutes, int seconds, int ms, int us, int ns);

    static COrvTimeSpan FromTicks(int64_t ticks);

    // Whole milliseconds, truncated toward zero.
    int64_t GetMs() const;
    // Total nanoseconds (saturated).
    int64_t GetNs() const;
    int64_t GetTicks() const { return m_nTicks; }

    COrvTimeSpan operator+(const COrvTimeSpan& other) const;
    COrvTimeSpan operator-(const COrvTimeSpan& other) const;

    friend auto operator<=>(const COrvTimeSpan&, const COrvTimeSpan&) = default;
    friend bool operator==(const COrvTimeSpan&, const COrvTimeSpan&) = default;

    // Saturating 64-bit helpers shared by the time classes.
    static int64_t SaturatingAdd(int64_t a, int64_t b);
    static int64_t SaturatingMul(int64_t a, int64_t b);
    // Quotient rounded toward minus infinity (divisor > 0).
    static int64_t FloorDiv(int64_t a, int64_t b);

private:
    int64_t m_nTicks = 0;
};

// Writes the span in the form selected on the stream by SetTimeFormat: form 3
// is hours:mm:ss.mmm; every other form writes the tick count in decimal.
std::ostream& operator<<(std::ostream& os, const COrvTimeSpan& span);

// Stream manipulator that selects the span form of one stream.
struct SetTimeFormat
{
    explicit SetTimeFormat(int form) : m_nForm(form) {}
    int m_nForm;
};

std::ostream& operator<<(std::ostream& os, const SetTimeFormat& format);

// The span form selected on a stream (0 when none was selected).
int GetTimeFormat(std::ios_base& stream);
