// fill_direct.cpp: span fillers that copy texels straight to pixels: the
// strip-tiled 256x256 textures (32- and 8-bit) and the row-major image.
#include <cstddef>

#include "lane_walk.h"
#include "raster.h"
#include "scan.h"
#include "simd.h"

#if SILENT_AVX2
#include <cpuid.h>
#endif

namespace {

// u and v live in two packed registers whose sum, shifted down by 16, is the
// strip-tiled index (tu & 7) + 8 * tv + 2048 * (tu >> 3). Each keeps 15
// fraction bits in 0..14; U holds tu & 7 in 16..18 and tu >> 3 in 27..31,
// V holds tv in 19..26. Steps set the gap bits so carries ripple across.
constexpr uint32_t U_STEP_GAPS = 0x07F88000;
constexpr uint32_t V_STEP_GAPS = 0xF8078000;
constexpr uint32_t U_MASK = 0xF8077FFF;
constexpr uint32_t V_MASK = 0x07F87FFF;

inline uint32_t pack_u(int32_t a)
{
    uint32_t b = static_cast<uint32_t>(a);
    return ((b >> 1) & 0x7fff) | (b & 0x70000) | ((b << 8) & 0xF8000000);
}

inline uint32_t pack_v(int32_t a)
{
    uint32_t b = static_cast<uint32_t>(a);
    return ((b >> 1) & 0x7fff) | ((b << 3) & 0x07F80000);
}

#if SILENT_SSE2
#define SILENT_INLINE __attribute__((always_inline)) inline

// k steps at once, k possibly negative: packed adds through the set gap
// bits are one addition modulo 2^23 of the 15 fraction and 8 integer bits,
// so k steps are that 23-bit value times k, packed again.
inline uint32_t u_steps(int32_t d, int32_t k)
{
    const uint32_t value = ((static_cast<uint32_t>(d) >> 1) & 0x7fffff) * static_cast<uint32_t>(k) & 0x7fffff;
    return (value & 0x7fff) | (((value >> 15) & 7) << 16) | ((value >> 18) << 27) | U_STEP_GAPS;
}

inline uint32_t v_steps(int32_t d, int32_t k)
{
    const uint32_t value = ((static_cast<uint32_t>(d) >> 1) & 0x7fffff) * static_cast<uint32_t>(k) & 0x7fffff;
    return (value & 0x7fff) | ((value >> 15) << 19) | V_STEP_GAPS;
}

// Four pixels from the packed coordinates in the lanes. A lane's index is
// its sum's upper 16 bits: the sums leave the vector register two lanes at
// a time, and shifts take the indices out.
template <class Texel>
SILENT_INLINE void copy_four(Texel* dst, const Texel* source, __m128i u, __m128i v)
{
    const __m128i sum = _mm_add_epi32(u, v);
    const uint64_t low = static_cast<uint64_t>(_mm_cvtsi128_si64(sum));
    const uint64_t high = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sum, sum)));
    dst[0] = source[static_cast<uint32_t>(low) >> 16];
    dst[1] = source[low >> 48];
    dst[2] = source[static_cast<uint32_t>(high) >> 16];
    dst[3] = source[high >> 48];
}

// A polygon's steps for the four-pixel groups: lane k of a group is k steps
// on from its first pixel; back[r] leads from the group after the last
// whole one to the span's last four pixels, r = (n - 1) & 3.
struct four_steps {
    __m128i u_lanes, v_lanes, u_four, v_four;
    uint32_t u_step, v_step;
    uint32_t u_back[4], v_back[4];
};

inline four_steps four_steps_of(int32_t dudx, int32_t dvdx)
{
    four_steps s;
    s.u_step = pack_u(dudx) | U_STEP_GAPS;
    s.v_step = pack_v(dvdx) | V_STEP_GAPS;
    s.u_lanes = _mm_setr_epi32(0, int(s.u_step), int(u_steps(dudx, 2)), int(u_steps(dudx, 3)));
    s.v_lanes = _mm_setr_epi32(0, int(s.v_step), int(v_steps(dvdx, 2)), int(v_steps(dvdx, 3)));
    s.u_four = _mm_set1_epi32(int(u_steps(dudx, 4)));
    s.v_four = _mm_set1_epi32(int(v_steps(dvdx, 4)));
    for (int r = 0; r < 4; ++r) {
        s.u_back[r] = u_steps(dudx, r - 3);
        s.v_back[r] = v_steps(dvdx, r - 3);
    }
    return s;
}

// One span from the packed coordinates of its first pixel. The masks clear
// the gap bits and drop the carry out of bit 31: the wrap at 256.
template <class Texel>
SILENT_INLINE void span_fours(Texel* dst, int32_t n, const Texel* source, uint32_t u, uint32_t v, const four_steps& s)
{
    if (n < 4) {
        const uint32_t su = s.u_step, sv = s.v_step;
        for (int32_t k = n; k > 0; --k) {
            *dst++ = source[(u + v) >> 16];
            u = (u + su) & U_MASK;
            v = (v + sv) & V_MASK;
        }
        return;
    }
    const __m128i umask = _mm_set1_epi32(int(U_MASK)), vmask = _mm_set1_epi32(int(V_MASK));
    const __m128i u_four = s.u_four, v_four = s.v_four;
    __m128i uu = _mm_and_si128(_mm_add_epi32(_mm_set1_epi32(int(u)), s.u_lanes), umask);
    __m128i vv = _mm_and_si128(_mm_add_epi32(_mm_set1_epi32(int(v)), s.v_lanes), vmask);
    // Whole groups short of the last pixel; then the last four pixels once
    // more, ending at the span's end: this covers the ones past the groups
    // with no loop whose length is anyone's guess, and rewrites the others
    // with the values they have (none when n is a multiple of four).
    const int32_t r = (n - 1) & 3;
    Texel* const groups_end = dst + (n - 1 - r);
    while (dst != groups_end) {
        copy_four(dst, source, uu, vv);
        dst += 4;
        uu = _mm_and_si128(_mm_add_epi32(uu, u_four), umask);
        vv = _mm_and_si128(_mm_add_epi32(vv, v_four), vmask);
    }
    uu = _mm_and_si128(_mm_add_epi32(uu, _mm_set1_epi32(int(s.u_back[r]))), umask);
    vv = _mm_and_si128(_mm_add_epi32(vv, _mm_set1_epi32(int(s.v_back[r]))), vmask);
    copy_four(dst + r - 3, source, uu, vv);
}

#if SILENT_AVX2
// The same for groups of eight.
struct eight_steps {
    alignas(32) uint32_t u_lanes[8], v_lanes[8];
    alignas(32) uint32_t u_back[8], v_back[8];
    uint32_t u_eight, v_eight;
};

#pragma GCC push_options
#pragma GCC target("avx2")
// u_steps and v_steps for the eight step counts in the lanes.
SILENT_INLINE __m256i step_values(int32_t d, __m256i k)
{
    const __m256i value = _mm256_set1_epi32(int((static_cast<uint32_t>(d) >> 1) & 0x7fffff));
    return _mm256_and_si256(_mm256_mullo_epi32(value, k), _mm256_set1_epi32(0x7fffff));
}

SILENT_INLINE __m256i u_steps8(int32_t d, __m256i k)
{
    const __m256i value = step_values(d, k);
    const __m256i fraction = _mm256_and_si256(value, _mm256_set1_epi32(0x7fff));
    const __m256i low = _mm256_and_si256(_mm256_slli_epi32(value, 1), _mm256_set1_epi32(0x70000));
    const __m256i high = _mm256_and_si256(_mm256_slli_epi32(value, 9), _mm256_set1_epi32(int(0xF8000000)));
    return _mm256_or_si256(_mm256_or_si256(fraction, low), _mm256_or_si256(high, _mm256_set1_epi32(int(U_STEP_GAPS))));
}

SILENT_INLINE __m256i v_steps8(int32_t d, __m256i k)
{
    const __m256i value = step_values(d, k);
    const __m256i fraction = _mm256_and_si256(value, _mm256_set1_epi32(0x7fff));
    const __m256i row = _mm256_and_si256(_mm256_slli_epi32(value, 4), _mm256_set1_epi32(0x07F80000));
    return _mm256_or_si256(_mm256_or_si256(fraction, row), _mm256_set1_epi32(int(V_STEP_GAPS)));
}

SILENT_INLINE eight_steps eight_steps_of(int32_t dudx, int32_t dvdx)
{
    eight_steps s;
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i back = _mm256_sub_epi32(lanes, _mm256_set1_epi32(7));
    _mm256_store_si256(reinterpret_cast<__m256i*>(s.u_lanes), u_steps8(dudx, lanes));
    _mm256_store_si256(reinterpret_cast<__m256i*>(s.v_lanes), v_steps8(dvdx, lanes));
    _mm256_store_si256(reinterpret_cast<__m256i*>(s.u_back), u_steps8(dudx, back));
    _mm256_store_si256(reinterpret_cast<__m256i*>(s.v_back), v_steps8(dvdx, back));
    s.u_eight = u_steps(dudx, 8);
    s.v_eight = v_steps(dvdx, 8);
    return s;
}

// The four-pixel groups' steps are among the eight's: lanes 0..3, lane 4
// for four steps, and back[r] = eight back[r + 4].
SILENT_INLINE four_steps four_steps_from(const eight_steps& e)
{
    four_steps s;
    s.u_step = e.u_lanes[1];
    s.v_step = e.v_lanes[1];
    s.u_lanes = _mm_load_si128(reinterpret_cast<const __m128i*>(e.u_lanes));
    s.v_lanes = _mm_load_si128(reinterpret_cast<const __m128i*>(e.v_lanes));
    s.u_four = _mm_set1_epi32(int(e.u_lanes[4]));
    s.v_four = _mm_set1_epi32(int(e.v_lanes[4]));
    for (int r = 0; r < 4; ++r) {
        s.u_back[r] = e.u_back[r + 4];
        s.v_back[r] = e.v_back[r + 4];
    }
    return s;
}

// Eight texels by the byte offsets in the lanes, two to a 64-bit half.
SILENT_INLINE void copy_eight(uint32_t* dst, const uint32_t* source, __m256i offsets)
{
    const char* const base = reinterpret_cast<const char*>(source);
    const __m128i low = _mm256_castsi256_si128(offsets), high = _mm256_extracti128_si256(offsets, 1);
    const uint64_t x0 = static_cast<uint64_t>(_mm_cvtsi128_si64(low));
    const uint64_t x1 = static_cast<uint64_t>(_mm_extract_epi64(low, 1));
    const uint64_t x2 = static_cast<uint64_t>(_mm_cvtsi128_si64(high));
    const uint64_t x3 = static_cast<uint64_t>(_mm_extract_epi64(high, 1));
    auto at = [base](uint64_t offset) { return *reinterpret_cast<const uint32_t*>(base + offset); };
    dst[0] = at(static_cast<uint32_t>(x0));
    dst[1] = at(x0 >> 32);
    dst[2] = at(static_cast<uint32_t>(x1));
    dst[3] = at(x1 >> 32);
    dst[4] = at(static_cast<uint32_t>(x2));
    dst[5] = at(x2 >> 32);
    dst[6] = at(static_cast<uint32_t>(x3));
    dst[7] = at(x3 >> 32);
}

// The lanes' byte offsets into the texture: their indices times four.
SILENT_INLINE __m256i offsets_of(__m256i u, __m256i v)
{
    return _mm256_and_si256(_mm256_srli_epi32(_mm256_add_epi32(u, v), 14), _mm256_set1_epi32(~3));
}

// A span of eight pixels or more, as span_fours does it.
SILENT_INLINE void span_eights(uint32_t* dst, int32_t n, const uint32_t* source, uint32_t u, uint32_t v,
                               const eight_steps& s)
{
    const __m256i umask = _mm256_set1_epi32(int(U_MASK)), vmask = _mm256_set1_epi32(int(V_MASK));
    const __m256i u_eight = _mm256_set1_epi32(int(s.u_eight)), v_eight = _mm256_set1_epi32(int(s.v_eight));
    __m256i uu = _mm256_and_si256(
        _mm256_add_epi32(_mm256_set1_epi32(int(u)), _mm256_load_si256(reinterpret_cast<const __m256i*>(s.u_lanes))),
        umask);
    __m256i vv = _mm256_and_si256(
        _mm256_add_epi32(_mm256_set1_epi32(int(v)), _mm256_load_si256(reinterpret_cast<const __m256i*>(s.v_lanes))),
        vmask);
    const int32_t r = (n - 1) & 7;
    uint32_t* const groups_end = dst + (n - 1 - r);
    while (dst != groups_end) {
        copy_eight(dst, source, offsets_of(uu, vv));
        dst += 8;
        uu = _mm256_and_si256(_mm256_add_epi32(uu, u_eight), umask);
        vv = _mm256_and_si256(_mm256_add_epi32(vv, v_eight), vmask);
    }
    uu = _mm256_and_si256(_mm256_add_epi32(uu, _mm256_set1_epi32(int(s.u_back[r]))), umask);
    vv = _mm256_and_si256(_mm256_add_epi32(vv, _mm256_set1_epi32(int(s.v_back[r]))), vmask);
    copy_eight(dst + r - 7, source, offsets_of(uu, vv));
}

// pack_u and pack_v by one bit deposit each: the packed fields hold the
// 15 fraction and 8 integer bits in order, at the masks' set bits. In
// assembly, so the rest of the twin needs no BMI2.
SILENT_INLINE uint32_t deposit(uint32_t bits, uint32_t mask)
{
    uint32_t packed;
    __asm__("pdep %2, %1, %0" : "=r"(packed) : "r"(bits), "rm"(mask));
    return packed;
}

template <bool Deposit>
SILENT_INLINE uint32_t packed_u(int32_t a)
{
    if constexpr (Deposit)
        return deposit(static_cast<uint32_t>(a) >> 1, U_MASK);
    else
        return pack_u(a);
}

template <bool Deposit>
SILENT_INLINE uint32_t packed_v(int32_t a)
{
    if constexpr (Deposit)
        return deposit(static_cast<uint32_t>(a) >> 1, V_MASK);
    else
        return pack_v(a);
}

// One span from its first pixel's packed coordinates, by its length.
SILENT_INLINE void strip_span(uint32_t* dst, int32_t n, const uint32_t* texels, uint32_t u, uint32_t v,
                              const eight_steps& s8, const four_steps& s4)
{
    if (n >= 8)
        span_eights(dst, n, texels, u, v, s8);
    else
        span_fours(dst, n, texels, u, v, s4);
}

// A sky triangle inside the clip rectangle's rows. Out of line, once a
// triangle: the compiler then allocates its row and pixel loops' registers
// on their own, and they no longer spill in the pixel loop.
template <bool MidLeft, bool Deposit>
__attribute__((flatten, noinline)) void strip_walk(const spanVertexXYUV& t, const spanVertexXYUV& m,
                                                   const spanVertexXYUV& b, const int32_t (&rows)[3],
                                                   const pixel_bounds& bounds, const uint32_t* texels, int32_t dudx,
                                                   int32_t dvdx, const eight_steps& s8, const four_steps& s4)
{
    // The left edge's lanes are the vertex's (x, y, u, v), y unused. Each
    // row's start is worked out and packed in general registers: the same
    // in the lanes put a longer chain before the span's first load, and
    // cost more than it saved.
    auto lanes = [](const spanVertexXYUV& p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&p)); };
    auto sky = [&](uint32_t* pixels, int32_t n, uint32_t offset, __m128i left) {
        const int32_t u = fixed_add(_mm_extract_epi32(left, 2), scan_detail::wide_mul(offset, dudx));
        const int32_t v = fixed_add(_mm_extract_epi32(left, 3), scan_detail::wide_mul(offset, dvdx));
        strip_span(pixels, n, texels, packed_u<Deposit>(u), packed_v<Deposit>(v), s8, s4);
    };
    scan_detail::lane_walk<MidLeft>(t, m, b, rows, bounds, lanes, sky);
}

// The 32-bit filler with the eight-pixel groups. Flattened, so that the
// span loop is inlined into the scan converter's row loops (compiled here
// for AVX2 too) rather than called for each span.
template <bool Deposit>
__attribute__((flatten)) void fill_strip_avx2(const spanVertexXYUV* vertices, int count, const uint32_t* texels,
                                              int32_t dudx, int32_t dvdx)
{
    const eight_steps s8 = eight_steps_of(dudx, dvdx);
    const four_steps s4 = four_steps_from(s8);
    scan_convert(
        vertices, count, {dudx, dvdx},
        [&s4, &s8, texels](uint8_t* row, int32_t xs, int32_t n, const std::array<int32_t, 2>& at) {
            strip_span(reinterpret_cast<uint32_t*>(row) + xs, n, texels, packed_u<Deposit>(at[0]),
                       packed_v<Deposit>(at[1]), s8, s4);
        },
        [&s4, &s8, texels, dudx, dvdx](const spanVertexXYUV& t, const spanVertexXYUV& m, const spanVertexXYUV& b,
                                       const int32_t (&rows)[3], bool mid_left, const pixel_bounds& bounds) {
            if (mid_left)
                strip_walk<true, Deposit>(t, m, b, rows, bounds, texels, dudx, dvdx, s8, s4);
            else
                strip_walk<false, Deposit>(t, m, b, rows, bounds, texels, dudx, dvdx, s8, s4);
        });
}
#pragma GCC pop_options
#endif

template <class Texel>
void fill_strip_tiled(const spanVertexXYUV* vertices, int count, const Texel* texels,
                      int32_t dudx, int32_t dvdx)
{
    const four_steps s4 = four_steps_of(dudx, dvdx);
    scan_convert(vertices, count, {dudx, dvdx},
                 [&s4, texels](uint8_t* row, int32_t xs, int32_t n, const std::array<int32_t, 2>& at) {
                     Texel* const dst = reinterpret_cast<Texel*>(row) + xs;
                     span_fours(dst, n, texels, pack_u(at[0]), pack_v(at[1]), s4);
                 });
}
#else
// The step of two steps at once: the gap-free part of a register plus a
// step is the packing of their sum, so doubling is one add and mask.
inline uint32_t double_step(uint32_t step, uint32_t mask, uint32_t gaps)
{
    return ((step + (step & mask)) & mask) | gaps;
}

template <class Texel>
void fill_strip_tiled(const spanVertexXYUV* vertices, int count, const Texel* texels,
                      int32_t dudx, int32_t dvdx)
{
    if (!texels)
        return;
    const uint32_t u_step = pack_u(dudx) | U_STEP_GAPS;
    const uint32_t v_step = pack_v(dvdx) | V_STEP_GAPS;
    const uint32_t u_step2 = double_step(u_step, U_MASK, U_STEP_GAPS);
    const uint32_t v_step2 = double_step(v_step, V_MASK, V_STEP_GAPS);
    const uint32_t u_step4 = double_step(u_step2, U_MASK, U_STEP_GAPS);
    const uint32_t v_step4 = double_step(v_step2, V_MASK, V_STEP_GAPS);
    scan_convert(vertices, count, {dudx, dvdx},
                 [=](uint8_t* row, int32_t xs, int32_t n, const std::array<int32_t, 2>& at) {
                     // Locals, so the pixel stores cannot be taken to alias them.
                     const Texel* const source = texels;
                     const uint32_t su = u_step, sv = v_step, su2 = u_step2, sv2 = v_step2;
                     const uint32_t su4 = u_step4, sv4 = v_step4;
                     Texel* dst = reinterpret_cast<Texel*>(row) + xs;
                     Texel* const end = dst + n;
                     uint32_t u = pack_u(at[0]);
                     uint32_t v = pack_v(at[1]);
                     // The masks clear the gap bits and drop the carry out of
                     // bit 31: the wrap at 256. Pixels beyond a multiple of
                     // four first, one by one.
                     for (int32_t k = n & 3; k > 0; --k) {
                         *dst++ = source[(u + v) >> 16];
                         u = (u + su) & U_MASK;
                         v = (v + sv) & V_MASK;
                     }
                     if (dst == end)
                         return;
                     // Then four at a time: four pairs of registers one step
                     // apart, each advanced by four steps, so no pixel waits
                     // on the one before it.
                     uint32_t u1 = (u + su) & U_MASK, v1 = (v + sv) & V_MASK;
                     uint32_t u2 = (u + su2) & U_MASK, v2 = (v + sv2) & V_MASK;
                     uint32_t u3 = (u1 + su2) & U_MASK, v3 = (v1 + sv2) & V_MASK;
                     do {
                         dst[0] = source[(u + v) >> 16];
                         dst[1] = source[(u1 + v1) >> 16];
                         dst[2] = source[(u2 + v2) >> 16];
                         dst[3] = source[(u3 + v3) >> 16];
                         dst += 4;
                         u = (u + su4) & U_MASK;
                         v = (v + sv4) & V_MASK;
                         u1 = (u1 + su4) & U_MASK;
                         v1 = (v1 + sv4) & V_MASK;
                         u2 = (u2 + su4) & U_MASK;
                         v2 = (v2 + sv4) & V_MASK;
                         u3 = (u3 + su4) & U_MASK;
                         v3 = (v3 + sv4) & V_MASK;
                     } while (dst != end);
                 });
}

#endif

}  // namespace

#if SILENT_AVX2
namespace {

// Intel's cores with BMI2 and AMD's from family 19h on run pdep in a few
// cycles; AMD's earlier ones microcode it, taking longer the more bits the
// mask has.
int32_t pdep_is_fast()
{
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("bmi2"))
        return 0;
    if (__builtin_cpu_is("intel"))
        return 1;
    unsigned a, b, c, d;
    if (!__builtin_cpu_is("amd") || !__get_cpuid(1, &a, &b, &c, &d))
        return 0;
    return ((a >> 8) & 0xf) + ((a >> 20) & 0xff) >= 0x19;
}

}  // namespace

int32_t raster_simd_pdep = pdep_is_fast();
#endif

void fill_texture(const spanVertexXYUV* vertices, int count, const uint32_t* texels,
                  int32_t dudx, int32_t dvdx)
{
    if (!texels)
        return;
#if SILENT_AVX2
    if (raster_simd_avx2) {
        if (raster_simd_pdep)
            fill_strip_avx2<true>(vertices, count, texels, dudx, dvdx);
        else
            fill_strip_avx2<false>(vertices, count, texels, dudx, dvdx);
        return;
    }
#endif
    fill_strip_tiled(vertices, count, texels, dudx, dvdx);
}

void fill_texture8(const spanVertexXYUV* vertices, int count, const uint8_t* texels,
                   int32_t dudx, int32_t dvdx)
{
    if (!texels)
        return;
    fill_strip_tiled(vertices, count, texels, dudx, dvdx);
}

void fill_texture_linear(const spanVertexXYUV* vertices, int count, const uint32_t* texels,
                         int32_t width, int32_t dudx, int32_t dvdx)
{
    if (!texels)
        return;
    const ptrdiff_t w = width;
    const ptrdiff_t base_step = static_cast<ptrdiff_t>(dvdx >> 16) * w + (dudx >> 16);
    // The v carry picks one of two index steps instead of multiplying by w.
    const ptrdiff_t steps[2] = {base_step, base_step + w};
    const uint32_t fu_step = static_cast<uint32_t>(dudx) & 0xffff;
    const uint32_t fv_step = static_cast<uint32_t>(dvdx) & 0xffff;
    scan_convert(vertices, count, {dudx, dvdx},
                 [=](uint8_t* row, int32_t xs, int32_t n, const std::array<int32_t, 2>& at) {
                     const uint32_t* const source = texels;
                     const ptrdiff_t step0 = steps[0], step1 = steps[1];
                     // Fractions kept in the top 16 bits, so each add's
                     // carry-out is the carry into the index.
                     const uint32_t su = fu_step << 16, sv = fv_step << 16;
                     uint32_t* dst = reinterpret_cast<uint32_t*>(row) + xs;
                     uint32_t* const end = dst + n;
                     ptrdiff_t index = static_cast<ptrdiff_t>(at[1] >> 16) * w + (at[0] >> 16);
                     uint32_t fu = static_cast<uint32_t>(at[0]) << 16;
                     uint32_t fv = static_cast<uint32_t>(at[1]) << 16;
                     do {
                         *dst++ = source[index];
                         const uint32_t nu = fu + su, nv = fv + sv;
                         index += (nv < fv ? step1 : step0) + (nu < fu ? 1 : 0);
                         fu = nu;
                         fv = nv;
                     } while (dst != end);
                 });
}
