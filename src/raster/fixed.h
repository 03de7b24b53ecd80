// fixed.h: 16.16 fixed-point helpers of the rasterizer.
#pragma once

#include <cmath>
#include <cstdint>

#include "simd.h"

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

// (d << 16) / dy truncated toward zero, for 1.0 < dy < 2^40 (so the
// quotient fits), by one double division. The dividend (below 2^47) and dy
// are exact doubles, and the correctly rounded quotient of such integers
// never reaches an integer the exact one lies below: that gap is at least
// 1 / dy, more than half an ulp of a quotient whose dividend is below 2^53.
// So truncating it gives the integer quotient, with no 64-bit division.
// dy / 65536 is exact too and yields the same rounded quotient of d.
inline int32_t fixed_div(int32_t d, int64_t dy)
{
    return static_cast<int32_t>(static_cast<double>(d) / (static_cast<double>(dy) * (1.0 / FIXED_ONE)));
}

#if SILENT_SSE2
// fixed_div of each lane of d by one dy, two lanes at a time.
inline __m128i fixed_div_lanes(__m128i d, int64_t dy)
{
    const __m128d divisor = _mm_set1_pd(static_cast<double>(dy) * (1.0 / FIXED_ONE));
    const __m128i low = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(d), divisor));
    const __m128i high =
        _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(d, _MM_SHUFFLE(1, 0, 3, 2))), divisor));
    return _mm_unpacklo_epi64(low, high);
}

inline void fixed_div4(const int32_t* d, int64_t dy, int32_t* quotients)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(quotients),
                     fixed_div_lanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d)), dy));
}

// (a * s) >> Shift truncated to 32 bits, for each signed lane a and one
// multiplier 0 <= s < 2^32: fixed_mul's bits with a non-negative factor.
// pmuludq takes a negative lane as a + 2^32, which adds s * 2^32 to the
// product; that is taken off again as s << (32 - Shift).
template <int Shift>
inline __m128i fixed_mul_lanes(__m128i a, uint32_t s)
{
    static_assert(Shift > 0 && Shift < 32, "bits of both halves");
    const __m128i factor = _mm_set1_epi32(static_cast<int32_t>(s));
    const __m128i even = _mm_srli_epi64(_mm_mul_epu32(a, factor), Shift);
    const __m128i odd = _mm_slli_epi64(_mm_mul_epu32(_mm_srli_epi64(a, 32), factor), 32 - Shift);
    const __m128i low_halves = _mm_setr_epi32(-1, 0, -1, 0);
    const __m128i product =
        _mm_or_si128(_mm_and_si128(even, low_halves), _mm_andnot_si128(low_halves, odd));
    const __m128i excess =
        _mm_and_si128(_mm_srai_epi32(a, 31), _mm_set1_epi32(static_cast<int32_t>(s << (32 - Shift))));
    return _mm_sub_epi32(product, excess);
}
#endif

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
