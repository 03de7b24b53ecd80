// fixed.h: 16.16 fixed-point helpers of the rasterizer.
#pragma once

#include <cmath>
#include <cstdint>

constexpr int32_t FIXED_ONE = 0x10000;

// Wrapping 32-bit add: interpolants are allowed to run round.
inline int32_t fixed_add(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t fixed_sub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Smallest integer not below the 16.16 value; 64-bit so the +0xffff
// cannot overflow near the top of the range.
inline int32_t fixed_ceil(int32_t v)
{
    return static_cast<int32_t>((static_cast<int64_t>(v) + 0xffff) >> 16);
}

// Signed 64-bit product shifted down by 16, truncated to 32 bits.
inline int32_t fixed_mul(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(
        static_cast<uint64_t>(static_cast<int64_t>(a) * b >> 16)));
}

// (d << 16) / dy truncating toward zero, for 0 < dy < 2^40; the callers
// ensure dy > 1.0, so the quotient fits. A double quotient (exact dividend,
// error far below one) corrected by its remainder replaces the slow 64-bit
// integer division and gives the same result. inverse is 1.0 / dy, so an
// edge pays for one division however many components it steps.
inline int32_t fixed_div(int32_t d, int64_t dy, double inverse)
{
    const int64_t n = static_cast<int64_t>(d) * FIXED_ONE;
    const int64_t sign = n >> 63;  // 0 or -1
    const int64_t a = (n ^ sign) - sign;
    int64_t q = static_cast<int64_t>(static_cast<double>(a) * inverse);
    const int64_t r = a - q * dy;
    q += static_cast<int64_t>(r >= dy) - static_cast<int64_t>(r < 0);
    return static_cast<int32_t>((q ^ sign) - sign);
}

inline int32_t fixed_div(int32_t d, int64_t dy)
{
    return fixed_div(d, dy, 1.0 / static_cast<double>(dy));
}

// value * 65536 rounded to nearest; out-of-range values saturate and NaN
// gives 0, because an unrepresentable float-to-int conversion is undefined.
inline int32_t to_fixed(double value)
{
    double scaled = value * 65536.0;
    if (!(scaled == scaled))
        return 0;
    if (scaled >= 2147483647.0)
        return INT32_MAX;
    if (scaled <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(std::lrint(scaled));
}

// Integer pixel bound ceil(value), saturated to a range that keeps row and
// column arithmetic far from overflow; NaN gives 0.
inline int32_t pixel_ceil(float value)
{
    constexpr float limit = 1 << 30;
    if (!(value == value))
        return 0;
    if (value >= limit)
        return 1 << 30;
    if (value <= -limit)
        return -(1 << 30);
    int32_t c = static_cast<int32_t>(value);  // toward zero
    return static_cast<float>(c) < value ? c + 1 : c;
}
