/*
 * Implements the tick arithmetic of COrvTimeSpan and its stream output. Every constructor and
 * operator goes through SaturatingAdd or SaturatingMul, so results pin at the int64 limits instead
 * of wrapping. The output form lives in a per-stream iword slot: the SetTimeFormat manipulator
 * writes it and operator<< reads it.
 */
#include "COrvTimeSpan.h"

#include <cstdio>
#include <limits>

namespace
{

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Index of the per-stream slot that holds the span form, allocated once.
int FormSlot()
{
    static const int slot = std::ios_base::xalloc();
    return slot;
}

} // namespace

int64_t COrvTimeSpan::SaturatingAdd(int64_t a, int64_t b)
{
    int64_t result = 0;
    // A sum can only overflow when both operands have the same sign, so b's sign gives the
    // direction: a = kMax with b = 1 gives kMax.
    if (__builtin_add_overflow(a, b, &result))
        return b > 0 ? kMax : kMin;
    return result;
}

// The product overflows toward kMin exactly when the operands' signs differ.
int64_t COrvTimeSpan::SaturatingMul(int64_t a, int64_t b)
{
    int64_t result = 0;
    if (__builtin_mul_overflow(a, b, &result))
        return ((a < 0) != (b < 0)) ? kMin : kMax;
    return result;
}

int64_t COrvTimeSpan::FloorDiv(int64_t a, int64_t b)
{
    const int64_t quotient = a / b;
    // Integer division truncates toward zero, so a negative remainder means the floor is one
    // lower: -7 / 2 is -3 with remainder -1, so the result is -4.
    return (a % b < 0) ? quotient - 1 : quotient;
}

COrvTimeSpan::COrvTimeSpan(int64_t ms) : m_nTicks(SaturatingMul(ms, TicksPerMs)) {}

// ns is cut to whole 10 ns ticks, so 25 ns gives 2 ticks; widened to int64, the us and ns parts
// cannot overflow.
COrvTimeSpan::COrvTimeSpan(int64_t ms, uint32_t us, uint32_t ns)
    : m_nTicks(SaturatingAdd(SaturatingMul(ms, TicksPerMs), int64_t{us} * TicksPerUs + int64_t{ns} / 10))
{
}

COrvTimeSpan::COrvTimeSpan(int days, int hours, int minutes, int seconds, int ms, int us, int ns)
{
    const int64_t parts[] = {SaturatingMul(days, TicksPerDay),
                             SaturatingMul(hours, TicksPerHour),
                             SaturatingMul(minutes, TicksPerMinute),
                             SaturatingMul(seconds, TicksPerSecond),
                             int64_t{ms} * TicksPerMs,
                             int64_t{us} * TicksPerUs,
                             int64_t{ns} / 10};
    // The parts are added in turn, so a part that saturated pins the running sum.
    for (int64_t part : parts)
        m_nTicks = SaturatingAdd(m_nTicks, part);
}

COrvTimeSpan COrvTimeSpan::FromTicks(int64_t ticks)
{
    COrvTimeSpan span;
    span.m_nTicks = ticks;
    return span;
}

int64_t COrvTimeSpan::GetMs() const
{
    // Example: -150000 ticks gives -1, not -2.
    return m_nTicks / TicksPerMs;
}

int64_t COrvTimeSpan::GetNs() const
{
    return SaturatingMul(m_nTicks, 10);
}

COrvTimeSpan COrvTimeSpan::operator+(const COrvTimeSpan& other) const
{
    return FromTicks(SaturatingAdd(m_nTicks, other.m_nTicks));
}

COrvTimeSpan COrvTimeSpan::operator-(const COrvTimeSpan& other) const
{
    int64_t result = 0;
    // Subtraction can only overflow when the signs differ; a positive subtrahend drives the result
    // below kMin.
    if (__builtin_sub_overflow(m_nTicks, other.m_nTicks, &result))
        result = other.m_nTicks > 0 ? kMin : kMax;
    return FromTicks(result);
}

std::ostream& operator<<(std::ostream& os, const SetTimeFormat& format)
{
    os.iword(FormSlot()) = format.m_nForm;
    return os;
}

int GetTimeFormat(std::ios_base& stream)
{
    return static_cast<int>(stream.iword(FormSlot()));
}

std::ostream& operator<<(std::ostream& os, const COrvTimeSpan& span)
{
    const int64_t ticks = span.GetTicks();
    if (GetTimeFormat(os) != 3)
        return os << ticks;

    // The magnitude as unsigned, so the most negative span has one as well.
    // Formatted apart from the stream, whose base or fill a caller may have
    // changed.
    const uint64_t magnitude = ticks < 0 ? 0 - static_cast<uint64_t>(ticks) : static_cast<uint64_t>(ticks);
    char text[48];
    // Hours do not wrap at 24, and ticks below a millisecond are dropped: 372345600000 ticks print
    // as 1:02:03.456.
    std::snprintf(text, sizeof text, "%s%ju:%02ju:%02ju.%03ju", ticks < 0 ? "-" : "",
                  static_cast<uintmax_t>(magnitude / COrvTimeSpan::TicksPerHour),
                  static_cast<uintmax_t>(magnitude / COrvTimeSpan::TicksPerMinute % 60),
                  static_cast<uintmax_t>(magnitude / COrvTimeSpan::TicksPerSecond % 60),
                  static_cast<uintmax_t>(magnitude / COrvTimeSpan::TicksPerMs % 1000));
    return os << text;
}
