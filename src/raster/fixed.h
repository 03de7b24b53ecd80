// fixed.h: 16.16 fixed-point helpers of the rasterizer.
#pragma once

#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// fixed_div of the four d by one dy, two lanes of doubles at a time. Every
// value on the way is an integer below 2^53 (the dividend below 2^47, the
// truncated estimate times dy within dy of it), so the remainder is exact
// and one correction gives the truncated quotient, as in fixed_div.
inline void fixed_div4(const int32_t* d, int64_t dy, int32_t* quotients)
{
    const __m128d divisor = _mm_set1_pd(static_cast<double>(dy));
    const __m128d inverse = _mm_set1_pd(1.0 / static_cast<double>(dy));
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d sign_bit = _mm_set1_pd(-0.0);
    const auto divide_two = [&](__m128i two) {
        const __m128d n = _mm_mul_pd(_mm_cvtepi32_pd(two), _mm_set1_pd(65536.0));
        const __m128d sign = _mm_and_pd(n, sign_bit);
        const __m128d a = _mm_xor_pd(n, sign);
        __m128d q = _mm_cvtepi32_pd(_mm_cvttpd_epi32(_mm_mul_pd(a, inverse)));
        const __m128d r = _mm_sub_pd(a, _mm_mul_pd(q, divisor));
        q = _mm_add_pd(q, _mm_and_pd(_mm_cmpge_pd(r, divisor), one));
        q = _mm_sub_pd(q, _mm_and_pd(_mm_cmplt_pd(r, _mm_setzero_pd()), one));
        return _mm_cvttpd_epi32(_mm_xor_pd(q, sign));
    };
    const __m128i all = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i low = divide_two(all);
    const __m128i high = divide_two(_mm_shuffle_epi32(all, _MM_SHUFFLE(1, 0, 3, 2)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(quotients), _mm_unpacklo_epi64(low, high));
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
