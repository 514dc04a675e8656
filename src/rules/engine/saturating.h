/*
 * Signed 64-bit add, subtract and multiply that return the nearest limit instead of wrapping, plus
 * a narrowing to int that clamps the same way.
 */
#pragma once

#include <QtGlobal>

#include <limits>

namespace kestrine::saturating {

// Arithmetic on counts and limits that clamps at the ends of the range instead of overflowing.

[[nodiscard]] inline qint64 add(qint64 a, qint64 b)
{
    qint64 result = 0;
    // Addition can only overflow when both operands share a sign, so the sign of b gives the
    // direction: max + 1 gives max, min + (-1) gives min.
    if (__builtin_add_overflow(a, b, &result))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return result;
}

[[nodiscard]] inline qint64 sub(qint64 a, qint64 b)
{
    qint64 result = 0;
    // a - b overflows upward only when b is negative, for example max - (-1) gives max.
    if (__builtin_sub_overflow(a, b, &result))
        return b < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return result;
}

[[nodiscard]] inline qint64 mul(qint64 a, qint64 b)
{
    qint64 result = 0;
    // Operands of equal sign overflow toward max and opposite signs toward min, so min * 2 gives
    // min and min * -1 gives max.
    if (__builtin_mul_overflow(a, b, &result))
        return (a < 0) == (b < 0) ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return result;
}

// Values outside int's range become INT_MAX or INT_MIN and are not truncated, so 2^40 gives
// INT_MAX.
[[nodiscard]] inline int toInt(qint64 value)
{
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

} // namespace kestrine::saturating
