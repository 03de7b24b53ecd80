// fill_bilinear.cpp: the textured span fillers with bilinear sampling, for
// frames where a texel covers many pixels: each pixel blends the four texels
// around its sample point, weighted by the point's place between their
// centres.
#include "raster.h"
#include "scan.h"
#include "simd.h"

int32_t raster_bilinear = 0;

#if SILENT_AVX2
int32_t raster_simd_avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") ? 1 : 0);
#endif

namespace {

constexpr int SHADE_TABLE_OFFSET = 65536;  // bytes from texels to shade table

// The four texels around the 16.16 point u, v (texel t's centre at t + 0.5),
// wrapping at 256 both ways.
struct texel_square {
    uint32_t u0, u1, v0, v1;  // texel columns and rows
    uint32_t fu, fv;          // 0..255: how far towards u1, v1
};

// The square of the 16.16 point (su + 0.5, sv + 0.5): coordinates less
// half a texel come in.
inline texel_square square_of(uint32_t su, uint32_t sv)
{
    texel_square s;
    s.u0 = (su >> 16) & 255;
    s.v0 = (sv >> 16) & 255;
    s.u1 = (s.u0 + 1) & 255;
    s.v1 = (s.v0 + 1) & 255;
    s.fu = (su >> 8) & 255;
    s.fv = (sv >> 8) & 255;
    return s;
}

// The weighted mean of four 0x00RRGGBB colours (weights summing to 256);
// the top byte is the first colour's.
inline uint32_t blend4(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t fu, uint32_t fv)
{
    const uint32_t w00 = (256 - fu) * (256 - fv) >> 8;
    const uint32_t w10 = fu * (256 - fv) >> 8;
    const uint32_t w01 = (256 - fu) * fv >> 8;
    const uint32_t w11 = 256 - w00 - w10 - w01;
    const uint32_t rb = (c00 & 0xFF00FF) * w00 + (c10 & 0xFF00FF) * w10 + (c01 & 0xFF00FF) * w01 +
                        (c11 & 0xFF00FF) * w11;
    const uint32_t g = (c00 & 0xFF00) * w00 + (c10 & 0xFF00) * w10 + (c01 & 0xFF00) * w01 + (c11 & 0xFF00) * w11;
    return (c00 & 0xFF000000) | ((rb >> 8) & 0xFF00FF) | ((g >> 8) & 0xFF00);
}

// Element of texel (u, v) in the strip-tiled layout.
inline uint32_t strip_index(uint32_t u, uint32_t v)
{
    return (u & 7) + 8 * v + 2048 * (u >> 3);
}

// One pixel of the indexed texture through the shade table.
inline uint32_t shaded_pixel(const uint8_t* texels, const uint32_t* entries, uint32_t su, uint32_t sv, uint32_t i)
{
    const texel_square s = square_of(su, sv);
    // Level modulo 64, as the nearest filler takes it.
    const uint32_t level = (i >> 16) & 63;
    const uint32_t r0 = s.v0 << 8, r1 = s.v1 << 8;
    return blend4(entries[(uint32_t(texels[r0 | s.u0]) << 6) | level], entries[(uint32_t(texels[r0 | s.u1]) << 6) | level],
                  entries[(uint32_t(texels[r1 | s.u0]) << 6) | level], entries[(uint32_t(texels[r1 | s.u1]) << 6) | level],
                  s.fu, s.fv);
}

// One pixel of the strip-tiled texture, from its coordinates less half a
// texel.
inline uint32_t strip_pixel(const uint32_t* source, uint32_t su, uint32_t sv)
{
    const texel_square s = square_of(su, sv);
    return blend4(source[strip_index(s.u0, s.v0)], source[strip_index(s.u1, s.v0)], source[strip_index(s.u0, s.v1)],
                  source[strip_index(s.u1, s.v1)], s.fu, s.fv);
}

#if SILENT_SSE2
// Four pixels a step, one pixel in each 32-bit lane. A texel's blue and red
// (c & 0x00FF00FF) and its green and alpha (c >> 8, per 16-bit half) are
// two 16-bit channels per lane, and each weight stands in both halves of
// its pixel's lane: the products (at most 255 * 256) and their sums fit 16
// bits, as blend4's do. The helpers are forced inline: the AVX2 twins
// below inline them too, and the compiler's own choice leaves calls there.
#define SILENT_INLINE __attribute__((always_inline)) inline
#define SILENT_INLINE_LAMBDA __attribute__((always_inline))

struct four_weights {
    __m128i w00, w10, w01, w11;
};

// blend4's weights from the fractions fu, fv (0..255, in both halves of
// each lane). With p = fu * fv: (256 - fu)(256 - fv) >> 8 is
// 256 - fu - fv + floor(p / 256), fu (256 - fv) >> 8 is fu - ceil(p / 256),
// and the remainder 2 ceil(p / 256) - floor(p / 256).
SILENT_INLINE four_weights weights_of(__m128i fu, __m128i fv)
{
    const __m128i p = _mm_mullo_epi16(fu, fv);
    const __m128i p_floor = _mm_srli_epi16(p, 8);
    const __m128i p_ceil = _mm_srli_epi16(_mm_add_epi16(p, _mm_set1_epi16(255)), 8);
    four_weights w;
    w.w00 = _mm_add_epi16(_mm_sub_epi16(_mm_set1_epi16(256), _mm_add_epi16(fu, fv)), p_floor);
    w.w10 = _mm_sub_epi16(fu, p_ceil);
    w.w01 = _mm_sub_epi16(fv, p_ceil);
    w.w11 = _mm_sub_epi16(_mm_add_epi16(p_ceil, p_ceil), p_floor);
    return w;
}

// The four texels of four pixels' squares, one pixel a lane.
struct four_texels {
    __m128i c00, c10, c01, c11;
};

// blend4 of four pixels, lane by lane.
SILENT_INLINE __m128i blend_four(const four_texels& c, const four_weights& w)
{
    const __m128i low = _mm_set1_epi32(0x00FF00FF);
    const __m128i rb = _mm_add_epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(c.c00, low), w.w00), _mm_mullo_epi16(_mm_and_si128(c.c10, low), w.w10)),
        _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(c.c01, low), w.w01), _mm_mullo_epi16(_mm_and_si128(c.c11, low), w.w11)));
    const __m128i ga = _mm_add_epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(c.c00, 8), w.w00), _mm_mullo_epi16(_mm_srli_epi16(c.c10, 8), w.w10)),
        _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(c.c01, 8), w.w01), _mm_mullo_epi16(_mm_srli_epi16(c.c11, 8), w.w11)));
    return _mm_or_si128(_mm_or_si128(_mm_srli_epi16(rb, 8), _mm_and_si128(ga, _mm_set1_epi32(0xFF00))),
                        _mm_and_si128(c.c00, _mm_set1_epi32(int(0xFF000000u))));
}

// Lanes 0..3 from four 32-bit values.
SILENT_INLINE __m128i lanes_of(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(a)), _mm_cvtsi32_si128(int(b))),
                              _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(c)), _mm_cvtsi32_si128(int(d))));
}

// Each lane's high 16 bits in both halves.
SILENT_INLINE __m128i high_pairs(__m128i s)
{
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xF5), 0xF5);
}

// The coordinates of four pixels, one a lane: u less half a texel (16.16),
// v less half a texel shifted left by ROW_SHIFT (so that its whole part
// comes out as a row offset), and both fractions (the low 16 bits of u and
// v) in both halves of each lane, stepped with 16-bit adds.
struct four_points {
    __m128i u, v_rows, fu, fv;
};

template <int ROW_SHIFT>
SILENT_INLINE four_points points_at(uint32_t su, uint32_t sv, uint32_t du, uint32_t dv)
{
    auto lanes = [](uint32_t value, uint32_t step) {
        return _mm_setr_epi32(int(value), int(value + step), int(value + 2 * step), int(value + 3 * step));
    };
    auto pairs = [](__m128i x) { return _mm_or_si128(_mm_and_si128(x, _mm_set1_epi32(0xFFFF)), _mm_slli_epi32(x, 16)); };
    const __m128i u = lanes(su, du), v = lanes(sv, dv);
    return {u, _mm_slli_epi32(v, ROW_SHIFT), pairs(u), pairs(v)};
}

SILENT_INLINE four_points points_step(const four_points& p, const four_points& step)
{
    return {_mm_add_epi32(p.u, step.u), _mm_add_epi32(p.v_rows, step.v_rows), _mm_add_epi16(p.fu, step.fu),
            _mm_add_epi16(p.fv, step.fv)};
}

// The step of k pixels, in each lane.
template <int ROW_SHIFT>
SILENT_INLINE four_points points_steps(uint32_t du, uint32_t dv, int32_t k)
{
    const uint32_t u = static_cast<uint32_t>(k) * du, v = static_cast<uint32_t>(k) * dv;
    return {_mm_set1_epi32(int(u)), _mm_set1_epi32(int(v << ROW_SHIFT)), _mm_set1_epi32(int((u & 0xFFFF) * 0x10001u)),
            _mm_set1_epi32(int((v & 0xFFFF) * 0x10001u))};
}

SILENT_INLINE four_weights weights_at(const four_points& p)
{
    return weights_of(_mm_srli_epi16(p.fu, 8), _mm_srli_epi16(p.fv, 8));
}

constexpr int STRIP_ROW_SHIFT = 3;  // a strip row is 8 texels
constexpr int ROW_MAJOR_SHIFT = 8;  // an image row 256

// Four pixels' squares as texel indices: lane k holds pixel k's two
// columns in the top row (i00 | i10 << 16) and in the bottom row (i01 |
// i11 << 16). Every index fits 16 bits.
struct four_squares {
    __m128i top, bottom;
};

// The two texel columns (tu, tu + 1) of each lane's pixel, modulo 256, as
// its two 16-bit halves.
SILENT_INLINE __m128i column_pairs(const four_points& p)
{
    return _mm_and_si128(_mm_add_epi32(high_pairs(p.u), _mm_set1_epi32(0x10000)), _mm_set1_epi32(0x00FF00FF));
}

// A strip column t sits at (t & 7) + 2048 (t >> 3) = t + 255 (t & 0xF8),
// a row t at 8 t.
SILENT_INLINE four_squares strip_squares(const four_points& p)
{
    const __m128i cols = column_pairs(p);
    const __m128i col_index =
        _mm_add_epi16(cols, _mm_mullo_epi16(_mm_and_si128(cols, _mm_set1_epi16(0xF8)), _mm_set1_epi16(255)));
    const __m128i rows = high_pairs(p.v_rows);
    const __m128i row_mask = _mm_set1_epi16(0x07F8);
    return {_mm_add_epi16(col_index, _mm_and_si128(rows, row_mask)),
            _mm_add_epi16(col_index, _mm_and_si128(_mm_add_epi16(rows, _mm_set1_epi16(8)), row_mask))};
}

// Row-major: index v << 8 | u.
SILENT_INLINE four_squares row_major_squares(const four_points& p)
{
    const __m128i cols = column_pairs(p);
    const __m128i rows = high_pairs(p.v_rows);
    const __m128i row_mask = _mm_set1_epi16(int16_t(0xFF00));
    return {_mm_or_si128(cols, _mm_and_si128(rows, row_mask)),
            _mm_or_si128(cols, _mm_and_si128(_mm_add_epi16(rows, _mm_set1_epi16(0x100)), row_mask))};
}

// Movemask bits of the lanes' i00 halves (the low two bytes of each lane).
constexpr int I00_BYTES = 0x3333;

// Whether some square of the four leaves its strip row's eight texels
// (column t & 7 = 7) or wraps to row 0. Where none does, every square's
// texels are i00, i00 + 1, i00 + 8 and i00 + 9.
SILENT_INLINE bool strip_squares_split(const four_squares& s)
{
    const __m128i seven = _mm_set1_epi16(7), last_row = _mm_set1_epi16(0x07F8);
    const __m128i split = _mm_or_si128(_mm_cmpeq_epi16(_mm_and_si128(s.top, seven), seven),
                                       _mm_cmpeq_epi16(_mm_and_si128(s.top, last_row), last_row));
    return (_mm_movemask_epi8(split) & I00_BYTES) != 0;
}

// The low and high 64 bits of x: two lanes, four 16-bit fields, each.
SILENT_INLINE void halves_of(__m128i x, uint64_t& low, uint64_t& high)
{
    low = static_cast<uint64_t>(_mm_cvtsi128_si64(x));
    high = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(x, x)));
}

SILENT_INLINE uint32_t field(uint64_t x, int k)
{
    return static_cast<uint32_t>(x >> (16 * k)) & 0xFFFF;
}

// Strip texels, any squares.
SILENT_INLINE four_texels strip_fetch(const uint32_t* source, const four_squares& s)
{
    uint64_t t01, t23, b01, b23;
    halves_of(s.top, t01, t23);
    halves_of(s.bottom, b01, b23);
    return {lanes_of(source[field(t01, 0)], source[field(t01, 2)], source[field(t23, 0)], source[field(t23, 2)]),
            lanes_of(source[field(t01, 1)], source[field(t01, 3)], source[field(t23, 1)], source[field(t23, 3)]),
            lanes_of(source[field(b01, 0)], source[field(b01, 2)], source[field(b23, 0)], source[field(b23, 2)]),
            lanes_of(source[field(b01, 1)], source[field(b01, 3)], source[field(b23, 1)], source[field(b23, 3)])};
}

// Two adjacent texels into the low (a) and high (b) halves.
SILENT_INLINE __m128i texel_pairs(const uint32_t* a, const uint32_t* b)
{
    return _mm_castps_si128(_mm_loadh_pi(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a))),
                                         reinterpret_cast<const __m64*>(b)));
}

// Strip texels of squares none of which is split: each row of a square is
// one 64-bit load.
SILENT_INLINE four_texels strip_fetch_whole(const uint32_t* source, const four_squares& s)
{
    uint64_t t01, t23;
    halves_of(s.top, t01, t23);
    const uint32_t* const p0 = source + field(t01, 0);
    const uint32_t* const p1 = source + field(t01, 2);
    const uint32_t* const p2 = source + field(t23, 0);
    const uint32_t* const p3 = source + field(t23, 2);
    const __m128 top01 = _mm_castsi128_ps(texel_pairs(p0, p1)), top23 = _mm_castsi128_ps(texel_pairs(p2, p3));
    const __m128 bottom01 = _mm_castsi128_ps(texel_pairs(p0 + 8, p1 + 8));
    const __m128 bottom23 = _mm_castsi128_ps(texel_pairs(p2 + 8, p3 + 8));
    return {_mm_castps_si128(_mm_shuffle_ps(top01, top23, _MM_SHUFFLE(2, 0, 2, 0))),
            _mm_castps_si128(_mm_shuffle_ps(top01, top23, _MM_SHUFFLE(3, 1, 3, 1))),
            _mm_castps_si128(_mm_shuffle_ps(bottom01, bottom23, _MM_SHUFFLE(2, 0, 2, 0))),
            _mm_castps_si128(_mm_shuffle_ps(bottom01, bottom23, _MM_SHUFFLE(3, 1, 3, 1)))};
}

// Level modulo 64, as the nearest filler takes it, in the high half of each
// lane.
SILENT_INLINE __m128i levels_high(__m128i i)
{
    return _mm_and_si128(i, _mm_set1_epi32(0x3F0000));
}

// Shaded texels, any squares: the colour of texel byte b at level l is
// entry b << 6 | l.
SILENT_INLINE four_texels shaded_fetch(const uint8_t* texels, const uint32_t* entries, const four_squares& s, __m128i i)
{
    uint64_t t01, t23, b01, b23, l01, l23;
    halves_of(s.top, t01, t23);
    halves_of(s.bottom, b01, b23);
    halves_of(levels_high(i), l01, l23);
    const uint32_t* const e0 = entries + field(l01, 1);
    const uint32_t* const e1 = entries + field(l01, 3);
    const uint32_t* const e2 = entries + field(l23, 1);
    const uint32_t* const e3 = entries + field(l23, 3);
    auto at = [texels](const uint32_t* e, uint64_t x, int k) SILENT_INLINE_LAMBDA {
        return e[uint32_t(texels[field(x, k)]) << 6];
    };
    return {lanes_of(at(e0, t01, 0), at(e1, t01, 2), at(e2, t23, 0), at(e3, t23, 2)),
            lanes_of(at(e0, t01, 1), at(e1, t01, 3), at(e2, t23, 1), at(e3, t23, 3)),
            lanes_of(at(e0, b01, 0), at(e1, b01, 2), at(e2, b23, 0), at(e3, b23, 2)),
            lanes_of(at(e0, b01, 1), at(e1, b01, 3), at(e2, b23, 1), at(e3, b23, 3))};
}

SILENT_INLINE __m128i strip_four(const uint32_t* source, const four_points& p)
{
    const four_squares s = strip_squares(p);
    const four_texels c = strip_squares_split(s) ? strip_fetch(source, s) : strip_fetch_whole(source, s);
    return blend_four(c, weights_at(p));
}

SILENT_INLINE __m128i shaded_four(const uint8_t* texels, const uint32_t* entries, const four_points& p, __m128i i)
{
    const four_squares s = row_major_squares(p);
    // The AVX2 twin's one-index fetch of unsplit squares is no faster here.
    return blend_four(shaded_fetch(texels, entries, s, i), weights_at(p));
}
#endif

#if SILENT_AVX2
// The SSE2 loops' twins, eight pixels a step: the coordinates, weights and
// blends in 256-bit registers, the texels fetched by the SSE2 helpers for
// each half (gathers are slower).
#pragma GCC push_options
#pragma GCC target("avx2")
// Whether some square of the four wraps to column or row 0. Where none
// does, every square's texels are i00, i00 + 1, i00 + 256 and i00 + 257.
SILENT_INLINE bool row_major_squares_split(const four_squares& s)
{
    return (_mm_movemask_epi8(_mm_cmpeq_epi8(s.top, _mm_set1_epi8(-1))) & I00_BYTES) != 0;
}

// Shaded texels of squares none of which is split: one index and one
// level a pixel, packed in one lane.
SILENT_INLINE four_texels shaded_fetch_whole(const uint8_t* texels, const uint32_t* entries, const four_squares& s,
                                             __m128i i)
{
    uint64_t x01, x23;
    halves_of(_mm_or_si128(_mm_and_si128(s.top, _mm_set1_epi32(0xFFFF)), levels_high(i)), x01, x23);
    const uint8_t* const t[4] = {texels + field(x01, 0), texels + field(x01, 2), texels + field(x23, 0),
                                 texels + field(x23, 2)};
    const uint32_t* const e[4] = {entries + field(x01, 1), entries + field(x01, 3), entries + field(x23, 1),
                                  entries + field(x23, 3)};
    auto at = [&](int k, int offset) SILENT_INLINE_LAMBDA { return e[k][uint32_t(t[k][offset]) << 6]; };
    return {lanes_of(at(0, 0), at(1, 0), at(2, 0), at(3, 0)), lanes_of(at(0, 1), at(1, 1), at(2, 1), at(3, 1)),
            lanes_of(at(0, 256), at(1, 256), at(2, 256), at(3, 256)),
            lanes_of(at(0, 257), at(1, 257), at(2, 257), at(3, 257))};
}

struct eight_points {
    __m256i u, v_rows, fu, fv;
};

// Each lane's low 16 bits in both halves.
SILENT_INLINE __m256i low_pairs8(__m256i x)
{
    return _mm256_or_si256(_mm256_and_si256(x, _mm256_set1_epi32(0xFFFF)), _mm256_slli_epi32(x, 16));
}

template <int ROW_SHIFT>
SILENT_INLINE eight_points points8_at(uint32_t su, uint32_t sv, uint32_t du, uint32_t dv)
{
    const __m256i k = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i u = _mm256_add_epi32(_mm256_set1_epi32(int(su)), _mm256_mullo_epi32(k, _mm256_set1_epi32(int(du))));
    const __m256i v = _mm256_add_epi32(_mm256_set1_epi32(int(sv)), _mm256_mullo_epi32(k, _mm256_set1_epi32(int(dv))));
    return {u, _mm256_slli_epi32(v, ROW_SHIFT), low_pairs8(u), low_pairs8(v)};
}

SILENT_INLINE eight_points points8_step(const eight_points& p, const eight_points& step)
{
    return {_mm256_add_epi32(p.u, step.u), _mm256_add_epi32(p.v_rows, step.v_rows), _mm256_add_epi16(p.fu, step.fu),
            _mm256_add_epi16(p.fv, step.fv)};
}

template <int ROW_SHIFT>
SILENT_INLINE eight_points points8_steps(uint32_t du, uint32_t dv, int32_t k)
{
    const uint32_t u = static_cast<uint32_t>(k) * du, v = static_cast<uint32_t>(k) * dv;
    return {_mm256_set1_epi32(int(u)), _mm256_set1_epi32(int(v << ROW_SHIFT)),
            _mm256_set1_epi32(int((u & 0xFFFF) * 0x10001u)), _mm256_set1_epi32(int((v & 0xFFFF) * 0x10001u))};
}

// The low four pixels' points and the high four's.
SILENT_INLINE four_points half_of(const eight_points& p, int high)
{
    if (high)
        return {_mm256_extracti128_si256(p.u, 1), _mm256_extracti128_si256(p.v_rows, 1),
                _mm256_extracti128_si256(p.fu, 1), _mm256_extracti128_si256(p.fv, 1)};
    return {_mm256_castsi256_si128(p.u), _mm256_castsi256_si128(p.v_rows), _mm256_castsi256_si128(p.fu),
            _mm256_castsi256_si128(p.fv)};
}

SILENT_INLINE __m256i both(__m128i low, __m128i high)
{
    return _mm256_setr_m128i(low, high);
}

// blend_four's sums, eight lanes at once.
// A shuffle putting byte k of each lane into both its halves' low bytes.
SILENT_INLINE __m256i byte_in_halves(int k)
{
    const int a = int(0x80008000u) | (k * 0x10001);  // 0x80: zero
    return _mm256_setr_epi32(a, a + 0x40004, a + 0x80008, a + 0xC000C, a, a + 0x40004, a + 0x80008, a + 0xC000C);
}

// The fractions come from the coordinates (a byte each, into both halves
// of the lane) rather than from registers of their own: fewer live ones.
template <int ROW_SHIFT>
SILENT_INLINE __m256i blend_eight(__m256i c00, __m256i c10, __m256i c01, __m256i c11, const eight_points& p)
{
    const __m256i byte1 = byte_in_halves(1), byte2 = byte_in_halves(2);
    const __m256i fu = _mm256_shuffle_epi8(p.u, byte1);
    const __m256i fv = ROW_SHIFT == 8   ? _mm256_shuffle_epi8(p.v_rows, byte2)
                       : ROW_SHIFT == 0 ? _mm256_shuffle_epi8(p.v_rows, byte1)
                                        : _mm256_shuffle_epi8(_mm256_srli_epi32(p.v_rows, ROW_SHIFT), byte1);
    const __m256i q = _mm256_mullo_epi16(fu, fv);
    const __m256i q_floor = _mm256_srli_epi16(q, 8);
    const __m256i q_ceil = _mm256_srli_epi16(_mm256_add_epi16(q, _mm256_set1_epi16(255)), 8);
    const __m256i w00 = _mm256_add_epi16(_mm256_sub_epi16(_mm256_set1_epi16(256), _mm256_add_epi16(fu, fv)), q_floor);
    const __m256i w10 = _mm256_sub_epi16(fu, q_ceil);
    const __m256i w01 = _mm256_sub_epi16(fv, q_ceil);
    const __m256i w11 = _mm256_sub_epi16(_mm256_add_epi16(q_ceil, q_ceil), q_floor);
    const __m256i m = _mm256_set1_epi32(0x00FF00FF);
    const __m256i rb = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(c00, m), w00), _mm256_mullo_epi16(_mm256_and_si256(c10, m), w10)),
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(c01, m), w01), _mm256_mullo_epi16(_mm256_and_si256(c11, m), w11)));
    const __m256i ga = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(c00, 8), w00), _mm256_mullo_epi16(_mm256_srli_epi16(c10, 8), w10)),
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(c01, 8), w01), _mm256_mullo_epi16(_mm256_srli_epi16(c11, 8), w11)));
    // Byte selects in place of masks and ors: green's sum has its result in
    // byte 1, and the top byte is c00's.
    const __m256i rgb = _mm256_blendv_epi8(_mm256_srli_epi16(rb, 8), ga, _mm256_set1_epi32(0xFF00));
    return _mm256_blendv_epi8(rgb, c00, _mm256_set1_epi32(int(0xFF000000u)));
}

template <int ROW_SHIFT>
SILENT_INLINE __m256i blend_eight(const four_texels& low, const four_texels& high, const eight_points& p)
{
    return blend_eight<ROW_SHIFT>(both(low.c00, high.c00), both(low.c10, high.c10), both(low.c01, high.c01),
                       both(low.c11, high.c11), p);
}

// Where eight steps stay within one texel both ways, every pixel's square
// is one of the four in the 3x3 block of texels from column bu and row bv
// (the whole parts of the group's smallest u and v): the block is read
// once and each lane picks its four by how far its column and row are on
// from the block's.
// Steps (16.16) below which seven of them stay within one texel (or level).
constexpr int32_t BLOCK_STEP = 65536 / 7;

inline bool block_step(uint32_t d)
{
    const int32_t s = static_cast<int32_t>(d);
    return s > -BLOCK_STEP && s < BLOCK_STEP;
}

// The smallest lane's value of eight from value by step d: lane 0's, or
// lane 7's where the step is negative.
inline uint32_t smallest_lane(uint32_t value, uint32_t d)
{
    return value + (static_cast<int32_t>(d) < 0 ? 7 * d : 0);
}

// Lanes whose whole part (above bit shift, modulo 2^bits) is one more than
// whole.
SILENT_INLINE __m256i one_more(__m256i x, int shift, uint32_t whole, int bits)
{
    return _mm256_cmpeq_epi32(
        _mm256_and_si256(_mm256_sub_epi32(_mm256_srli_epi32(x, shift), _mm256_set1_epi32(int(whole))),
                         _mm256_set1_epi32((1 << bits) - 1)),
        _mm256_set1_epi32(1));
}

// Where eight steps stay within one texel both ways, every pixel's square
// is one of the four in the 3x3 block of texels t[column][row] from the
// group's smallest column and row: each lane picks its four by whether its
// column is one on from the block's (right) and its row (below).
SILENT_INLINE __m256i block_blend(const __m256i (&t)[3][3], __m256i right, __m256i below, const eight_points& p)
{
    __m256i left_of[3], right_of[3];
    for (int r = 0; r < 3; ++r) {
        left_of[r] = _mm256_blendv_epi8(t[0][r], t[1][r], right);
        right_of[r] = _mm256_blendv_epi8(t[1][r], t[2][r], right);
    }
    return blend_eight<ROW_MAJOR_SHIFT>(_mm256_blendv_epi8(left_of[0], left_of[1], below), _mm256_blendv_epi8(right_of[0], right_of[1], below),
                       _mm256_blendv_epi8(left_of[1], left_of[2], below), _mm256_blendv_epi8(right_of[1], right_of[2], below),
                       p);
}

// The block's walk keeps v as it is (no row shift): its fraction and row
// come out of it with one operation fewer each.
constexpr int BLOCK_ROW_SHIFT = 0;

// bu, bv: the group's smallest coordinates. Each of the block's three rows
// is read as four texels from the group's column rounded down to even (two
// pairs, each whole in a strip row), two rows to a register, so that one
// permute by a lane's column less that one, plus four where its row is one
// on, picks each of its texels.
SILENT_INLINE __m256i strip_eight_block(const uint32_t* source, const eight_points& p, uint32_t bu, uint32_t bv)
{
    const uint32_t tu = bu >> 16, tv = bv >> 16;
    const uint32_t first = tu & 0xFE, second = first + 2;  // second's & 0xF8 wraps 256 to 0
    const uint32_t* const low = source + ((first & 7) | (first & 0xF8) << 8);
    const uint32_t* const high = source + ((second & 6) | (second & 0xF8) << 8);
    __m128i rows[3];
    for (uint32_t r = 0; r < 3; ++r) {
        const uint32_t at = ((tv + r) & 255) * 8;
        rows[r] = texel_pairs(low + at, high + at);
    }
    // Only the low three bits count, and 65536 is a multiple of eight: four
    // times a row's lowest bit (v's bit 16 at bit 2) stands for four times
    // the row, and one subtraction takes off the block's column and row.
    const __m256i at = _mm256_add_epi32(_mm256_srli_epi32(p.u, 16),
                                        _mm256_and_si256(_mm256_srli_epi32(p.v_rows, 14), _mm256_set1_epi32(4)));
    const __m256i i00 = _mm256_sub_epi32(at, _mm256_set1_epi32(int(first + 4 * tv)));
    const __m256i i10 = _mm256_add_epi32(i00, _mm256_set1_epi32(1));
    const __m256i upper = both(rows[0], rows[1]), lower = both(rows[1], rows[2]);
    return blend_eight<BLOCK_ROW_SHIFT>(_mm256_permutevar8x32_epi32(upper, i00), _mm256_permutevar8x32_epi32(upper, i10),
                       _mm256_permutevar8x32_epi32(lower, i00), _mm256_permutevar8x32_epi32(lower, i10), p);
}

// The same for the shaded texture, where seven steps also stay within one
// level: each of the nine texels at the group's smallest level and the
// next, each lane taking its own.
SILENT_INLINE __m256i shaded_eight_block_wrapping(const uint8_t* texels, const uint32_t* entries, const eight_points& p, __m256i i,
                                                  uint32_t bu, uint32_t bv, uint32_t bi)
{
    const uint32_t tu = bu >> 16, tv = bv >> 16, level = (bi >> 16) & 63;
    const uint32_t* const at_level = entries + level;
    const uint32_t* const next_level = entries + ((level + 1) & 63);
    const __m256i up = one_more(i, 16, level, 6);
    __m256i t[3][3];
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t r = 0; r < 3; ++r) {
            const uint32_t b = uint32_t(texels[((tv + r) & 255) << 8 | ((tu + c) & 255)]) << 6;
            t[c][r] = _mm256_blendv_epi8(_mm256_set1_epi32(int(at_level[b])), _mm256_set1_epi32(int(next_level[b])), up);
        }
    return block_blend(t, one_more(p.u, 16, tu, 8), one_more(p.v_rows, 16 + ROW_MAJOR_SHIFT, tv, 8), p);
}

// Below the top level a texel's colours at a level and the next stand side
// by side in the table: each of the block's three rows is its three texels'
// pairs, and a lane's texel comes out of a permute by twice its column less
// the block's plus its level less the group's.
SILENT_INLINE void shaded_block_rows(const uint8_t* texels, const uint32_t* entries, uint32_t tu, uint32_t tv,
                                     uint32_t level, __m256i (&rows)[3])
{
    const uint32_t* const pairs = entries + level;
    for (uint32_t r = 0; r < 3; ++r) {
        const uint8_t* const row = texels + (((tv + r) & 255) << 8);
        const uint32_t* const b0 = pairs + (uint32_t(row[tu & 255]) << 6);
        const uint32_t* const b1 = pairs + (uint32_t(row[(tu + 1) & 255]) << 6);
        const uint32_t* const b2 = pairs + (uint32_t(row[(tu + 2) & 255]) << 6);
        rows[r] = both(texel_pairs(b0, b1), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b2)));
    }
}

// The block's pick, where low[] serves the low four lanes and high[] the
// high four (the same rows for a whole-group block); tu, tv and level hold
// each half's block column, row and level.
template <bool HALVES>
SILENT_INLINE __m256i shaded_block_pick(const __m256i (&low)[3], const __m256i (&high)[3], const eight_points& p, __m256i i,
                                        __m256i tu, __m256i tv, __m256i level)
{
    // Only the low three bits count.
    const __m256i column = _mm256_sub_epi32(_mm256_srli_epi32(p.u, 16), tu);
    const __m256i up = _mm256_sub_epi32(_mm256_srli_epi32(i, 16), level);
    const __m256i i00 = _mm256_add_epi32(_mm256_add_epi32(column, column), up);
    const __m256i i10 = _mm256_add_epi32(i00, _mm256_set1_epi32(2));
    __m256i left_of[3], right_of[3];
    for (int r = 0; r < 3; ++r) {
        left_of[r] = _mm256_permutevar8x32_epi32(low[r], i00);
        right_of[r] = _mm256_permutevar8x32_epi32(low[r], i10);
        if (HALVES) {
            left_of[r] = _mm256_blend_epi32(left_of[r], _mm256_permutevar8x32_epi32(high[r], i00), 0xF0);
            right_of[r] = _mm256_blend_epi32(right_of[r], _mm256_permutevar8x32_epi32(high[r], i10), 0xF0);
        }
    }
    const __m256i below = _mm256_cmpeq_epi32(
        _mm256_and_si256(_mm256_sub_epi32(_mm256_srli_epi32(p.v_rows, 16 + ROW_MAJOR_SHIFT), tv), _mm256_set1_epi32(255)),
        _mm256_set1_epi32(1));
    return blend_eight<ROW_MAJOR_SHIFT>(_mm256_blendv_epi8(left_of[0], left_of[1], below), _mm256_blendv_epi8(right_of[0], right_of[1], below),
                       _mm256_blendv_epi8(left_of[1], left_of[2], below), _mm256_blendv_epi8(right_of[1], right_of[2], below),
                       p);
}

SILENT_INLINE __m256i shaded_eight_block(const uint8_t* texels, const uint32_t* entries, const eight_points& p, __m256i i,
                                         uint32_t bu, uint32_t bv, uint32_t bi)
{
    const uint32_t tu = bu >> 16, tv = bv >> 16, level = (bi >> 16) & 63;
    if (level == 63)
        return shaded_eight_block_wrapping(texels, entries, p, i, bu, bv, bi);
    __m256i rows[3];
    shaded_block_rows(texels, entries, tu, tv, level, rows);
    return shaded_block_pick<false>(rows, rows, p, i, _mm256_set1_epi32(int(tu)), _mm256_set1_epi32(int(tv)),
                                    _mm256_set1_epi32(int(level)));
}

// Steps (16.16) below which seven of them stay within six texels: a group's
// squares then lie in eight columns from its smallest one.
constexpr int32_t WINDOW_STEP = 6 * 65536 / 7;

inline bool window_step(uint32_t d)
{
    const int32_t s = static_cast<int32_t>(d);
    return s > -WINDOW_STEP && s < WINDOW_STEP;
}

// Where seven steps stay within six texels across and one down, every
// pixel's square lies in the eight columns from the group's smallest (bu's)
// and its three rows from bv's. Those columns hold each value of column & 7
// once: the ones from the smallest's on in its strip, the ones below in the
// next strip. So each row is one strip row of each of the two strips, joined
// by a select, and a lane's texel comes out of a permute by its column
// itself (only the low three bits count).
SILENT_INLINE void strip_window_rows(const uint32_t* source, uint32_t tu, uint32_t tv, __m256i (&rows)[3])
{
    const uint32_t* const strip = source + ((tu & 0xF8) << 8);
    const uint32_t* const next = source + (((tu + 8) & 0xF8) << 8);  // wraps 256 to 0
    const __m256i own = _mm256_cmpgt_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(int(tu & 7) - 1));
    for (uint32_t r = 0; r < 3; ++r) {
        const uint32_t at = ((tv + r) & 255) * 8;
        rows[r] = _mm256_blendv_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(next + at)),
                                     _mm256_loadu_si256(reinterpret_cast<const __m256i*>(strip + at)), own);
    }
}

// The window's pick, where low[] serves the low four lanes and high[] the
// high four (the same rows for a whole-group window); bv: the group's
// smallest v.
template <bool HALVES>
SILENT_INLINE __m256i strip_window_pick(const __m256i (&low)[3], const __m256i (&high)[3], const eight_points& p, uint32_t bv)
{
    const __m256i i00 = _mm256_srli_epi32(p.u, 16), i10 = _mm256_add_epi32(i00, _mm256_set1_epi32(1));
    // Bit 31: the lane's row is one on from the group's smallest.
    const __m256 below = _mm256_castsi256_ps(
        _mm256_slli_epi32(_mm256_sub_epi32(p.v_rows, _mm256_set1_epi32(int(bv & 0xFFFF0000u))), 15));
    auto pick = [&](__m256i index, int r) {
        __m256i t = _mm256_permutevar8x32_epi32(low[r], index);
        if (HALVES)
            t = _mm256_blend_epi32(t, _mm256_permutevar8x32_epi32(high[r], index), 0xF0);
        return _mm256_castsi256_ps(t);
    };
    auto row_of = [&](__m256 upper, __m256 lower) { return _mm256_castps_si256(_mm256_blendv_ps(upper, lower, below)); };
    const __m256 left1 = pick(i00, 1), right1 = pick(i10, 1);
    return blend_eight<BLOCK_ROW_SHIFT>(row_of(pick(i00, 0), left1), row_of(pick(i10, 0), right1),
                                        row_of(left1, pick(i00, 2)), row_of(right1, pick(i10, 2)), p);
}

SILENT_INLINE __m256i strip_eight_window(const uint32_t* source, const eight_points& p, uint32_t bu, uint32_t bv)
{
    __m256i rows[3];
    strip_window_rows(source, bu >> 16, bv >> 16, rows);
    return strip_window_pick<false>(rows, rows, p, bv);
}

// Steps below which three of them stay within six texels: each half
// group's squares then lie in eight columns from its own smallest.
constexpr int32_t HALF_WINDOW_STEP = 2 * 65536;

inline bool half_window_step(uint32_t d)
{
    const int32_t s = static_cast<int32_t>(d);
    return s > -HALF_WINDOW_STEP && s < HALF_WINDOW_STEP;
}

// lu, hu: the low and the high half's smallest u.
SILENT_INLINE __m256i strip_eight_half_windows(const uint32_t* source, const eight_points& p, uint32_t lu, uint32_t hu,
                                               uint32_t bv)
{
    __m256i low[3], high[3];
    strip_window_rows(source, lu >> 16, bv >> 16, low);
    strip_window_rows(source, hu >> 16, bv >> 16, high);
    return strip_window_pick<true>(low, high, p, bv);
}

// No branch on whether a square splits (as strip_four has): at the steps
// that miss the block, the groups that split come as good as at random, and
// the mispredicted branch costs more than the whole squares' pair loads
// save.
SILENT_INLINE __m256i strip_eight(const uint32_t* source, const eight_points& p)
{
    const four_squares low = strip_squares(half_of(p, 0)), high = strip_squares(half_of(p, 1));
    return blend_eight<STRIP_ROW_SHIFT>(strip_fetch(source, low), strip_fetch(source, high), p);
}

SILENT_INLINE __m256i shaded_eight(const uint8_t* texels, const uint32_t* entries, const eight_points& p, __m256i i)
{
    const four_squares low = row_major_squares(half_of(p, 0)), high = row_major_squares(half_of(p, 1));
    const __m128i i_low = _mm256_castsi256_si128(i), i_high = _mm256_extracti128_si256(i, 1);
    if (row_major_squares_split(low) || row_major_squares_split(high))
        return blend_eight<ROW_MAJOR_SHIFT>(shaded_fetch(texels, entries, low, i_low), shaded_fetch(texels, entries, high, i_high), p);
    return blend_eight<ROW_MAJOR_SHIFT>(shaded_fetch_whole(texels, entries, low, i_low), shaded_fetch_whole(texels, entries, high, i_high),
                       p);
}

// The low four pixels of shaded_eight.
SILENT_INLINE __m128i shaded_low_four(const uint8_t* texels, const uint32_t* entries, const eight_points& p, __m256i i)
{
    const four_squares s = row_major_squares(half_of(p, 0));
    const __m128i i_low = _mm256_castsi256_si128(i);
    const four_texels c = row_major_squares_split(s) ? shaded_fetch(texels, entries, s, i_low)
                                                     : shaded_fetch_whole(texels, entries, s, i_low);
    return _mm256_castsi256_si128(blend_eight<ROW_MAJOR_SHIFT>(c, c, p));
}

// a in the low four lanes, b in the high four.
SILENT_INLINE __m256i halves(uint32_t a, uint32_t b)
{
    return both(_mm_set1_epi32(int(a)), _mm_set1_epi32(int(b)));
}

// Where three steps stay within one texel and level, each half group's
// squares lie in a 3x3 block of its own: bu, bv, bi are the low half's
// smallest coordinates, hu, hv, hi the high half's.
SILENT_INLINE __m256i shaded_eight_half_blocks(const uint8_t* texels, const uint32_t* entries, const eight_points& p,
                                               __m256i i, uint32_t bu, uint32_t bv, uint32_t bi, uint32_t hu, uint32_t hv,
                                               uint32_t hi)
{
    const uint32_t level = (bi >> 16) & 63, high_level = (hi >> 16) & 63;
    // Rare: the top level's next wraps to 0.
    if (level == 63 || high_level == 63)
        return shaded_eight(texels, entries, p, i);
    __m256i low[3], high[3];
    shaded_block_rows(texels, entries, bu >> 16, bv >> 16, level, low);
    shaded_block_rows(texels, entries, hu >> 16, hv >> 16, high_level, high);
    return shaded_block_pick<true>(low, high, p, i, halves(bu >> 16, hu >> 16), halves(bv >> 16, hv >> 16),
                                   halves(level, high_level));
}

// The low half group's pixels of shaded_eight_half_blocks alone.
SILENT_INLINE __m128i shaded_low_half_block(const uint8_t* texels, const uint32_t* entries, const eight_points& p,
                                            __m256i i, uint32_t bu, uint32_t bv, uint32_t bi)
{
    const uint32_t level = (bi >> 16) & 63;
    if (level == 63)
        return shaded_low_four(texels, entries, p, i);
    __m256i rows[3];
    shaded_block_rows(texels, entries, bu >> 16, bv >> 16, level, rows);
    return _mm256_castsi256_si128(shaded_block_pick<false>(rows, rows, p, i, _mm256_set1_epi32(int(bu >> 16)),
                                                           _mm256_set1_epi32(int(bv >> 16)),
                                                           _mm256_set1_epi32(int(level))));
}

// A span's coordinates eight pixels at a time, with the group's smallest
// ones for the block fetches.
template <int ROW_SHIFT>
struct eight_walk {
    eight_points p, eight;
    __m256i i, i8;
    uint32_t du, dv, di, bu, bv, bi;

    eight_walk(uint32_t su, uint32_t sv, uint32_t i0, uint32_t du_, uint32_t dv_, uint32_t di_)
        : p(points8_at<ROW_SHIFT>(su, sv, du_, dv_)), eight(points8_steps<ROW_SHIFT>(du_, dv_, 8)),
          i(_mm256_add_epi32(_mm256_set1_epi32(int(i0)),
                             _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(int(di_))))),
          i8(_mm256_set1_epi32(int(8 * di_))), du(du_), dv(dv_), di(di_), bu(smallest_lane(su, du_)),
          bv(smallest_lane(sv, dv_)), bi(smallest_lane(i0, di_))
    {
    }
    void next()
    {
        p = points8_step(p, eight);
        i = _mm256_add_epi32(i, i8);
        bu += 8 * du;
        bv += 8 * dv;
        bi += 8 * di;
    }
    void step(int32_t k)
    {
        const uint32_t m = static_cast<uint32_t>(k);
        p = points8_step(p, points8_steps<ROW_SHIFT>(du, dv, k));
        i = _mm256_add_epi32(i, _mm256_set1_epi32(int(m * di)));
        bu += m * du;
        bv += m * dv;
        bi += m * di;
    }
};

// n >= 1 pixels from dst on, group(walk) giving each eight; where eights
// leave some over, the last eight once more, as the SSE2 loop does with
// four. With FOURS, group.four(walk) gives the low four alone, for a rest
// of four or fewer: where each pixel fetches its own texels, half a group
// costs half.
template <bool FOURS = false, int ROW_SHIFT, class Group>
SILENT_INLINE void span_eights(uint32_t* dst, int32_t n, eight_walk<ROW_SHIFT>& walk, Group group)
{
    if constexpr (FOURS) {
        if (n == 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), group.four(walk));
            return;
        }
    }
    if (n < 8) {
        // One group, its lanes past the span left unstored.
        const __m256i stored = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        _mm256_maskstore_epi32(reinterpret_cast<int*>(dst), stored, group(walk));
        return;
    }
    uint32_t* const groups_end = dst + (n & ~7);
    do {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), group(walk));
        dst += 8;
        walk.next();
    } while (dst != groups_end);
    if (!(n & 7))
        return;
    if constexpr (FOURS) {
        if ((n & 7) <= 4) {
            const int32_t back = (n & 7) - 4;
            walk.step(back);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + back), group.four(walk));
            return;
        }
    }
    const int32_t back = (n & 7) - 8;
    walk.step(back);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + back), group(walk));
}

struct strip_general {
    const uint32_t* source;
    SILENT_INLINE __m256i operator()(const eight_walk<STRIP_ROW_SHIFT>& w) const { return strip_eight(source, w.p); }
};
struct strip_window {
    const uint32_t* source;
    SILENT_INLINE __m256i operator()(const eight_walk<BLOCK_ROW_SHIFT>& w) const
    {
        return strip_eight_window(source, w.p, w.bu, w.bv);
    }
};
struct strip_block {
    const uint32_t* source;
    SILENT_INLINE __m256i operator()(const eight_walk<BLOCK_ROW_SHIFT>& w) const
    {
        return strip_eight_block(source, w.p, w.bu, w.bv);
    }
};
struct shaded_general {
    const uint8_t* texels;
    const uint32_t* entries;
    SILENT_INLINE __m256i operator()(const eight_walk<ROW_MAJOR_SHIFT>& w) const
    {
        return shaded_eight(texels, entries, w.p, w.i);
    }
    SILENT_INLINE __m128i four(const eight_walk<ROW_MAJOR_SHIFT>& w) const
    {
        return shaded_low_four(texels, entries, w.p, w.i);
    }
};
struct shaded_block {
    const uint8_t* texels;
    const uint32_t* entries;
    SILENT_INLINE __m256i operator()(const eight_walk<ROW_MAJOR_SHIFT>& w) const
    {
        return shaded_eight_block(texels, entries, w.p, w.i, w.bu, w.bv, w.bi);
    }
};

// A half group's smallest coordinate from the whole group's (lane 0's or
// lane 7's): lane 3's or lane 4's where the step says so.
struct half_offsets {
    uint32_t low, high;
    explicit half_offsets(uint32_t d)
        : low(static_cast<int32_t>(d) < 0 ? -4 * d : 0), high(static_cast<int32_t>(d) < 0 ? 0 : 4 * d)
    {
    }
};
struct strip_half_window {
    const uint32_t* source;
    half_offsets u;
    SILENT_INLINE __m256i operator()(const eight_walk<BLOCK_ROW_SHIFT>& w) const
    {
        return strip_eight_half_windows(source, w.p, w.bu + u.low, w.bu + u.high, w.bv);
    }
};
struct shaded_half_block {
    const uint8_t* texels;
    const uint32_t* entries;
    half_offsets u, v, i;
    SILENT_INLINE __m256i operator()(const eight_walk<ROW_MAJOR_SHIFT>& w) const
    {
        return shaded_eight_half_blocks(texels, entries, w.p, w.i, w.bu + u.low, w.bv + v.low, w.bi + i.low,
                                        w.bu + u.high, w.bv + v.high, w.bi + i.high);
    }
    SILENT_INLINE __m128i four(const eight_walk<ROW_MAJOR_SHIFT>& w) const
    {
        return shaded_low_half_block(texels, entries, w.p, w.i, w.bu + u.low, w.bv + v.low, w.bi + i.low);
    }
};

// Steps below which three of them stay within one texel (or level).
constexpr int32_t HALF_BLOCK_STEP = 65536 / 3;

inline bool half_block_step(uint32_t d)
{
    const int32_t s = static_cast<int32_t>(d);
    return s > -HALF_BLOCK_STEP && s < HALF_BLOCK_STEP;
}

// The shortest span for the shaded AVX2 loop; below eight pixels it stores
// one group, masked, and below four the general fetch of half a group.
// Shorter ones cost less a pixel at a time.
constexpr int32_t AVX2_SHORTEST = 3;

void strip_span8(uint32_t* dst, int32_t n, const uint32_t* source, uint32_t su, uint32_t sv, uint32_t du, uint32_t dv)
{
    if (block_step(du) && block_step(dv)) {
        eight_walk<BLOCK_ROW_SHIFT> walk(su, sv, 0, du, dv, 0);
        span_eights(dst, n, walk, strip_block{source});
    } else if (window_step(du) && block_step(dv)) {
        eight_walk<BLOCK_ROW_SHIFT> walk(su, sv, 0, du, dv, 0);
        span_eights(dst, n, walk, strip_window{source});
    } else if (half_window_step(du) && block_step(dv)) {
        eight_walk<BLOCK_ROW_SHIFT> walk(su, sv, 0, du, dv, 0);
        span_eights(dst, n, walk, strip_half_window{source, half_offsets(du)});
    } else {
        eight_walk<STRIP_ROW_SHIFT> walk(su, sv, 0, du, dv, 0);
        span_eights(dst, n, walk, strip_general{source});
    }
}

void shaded_span8(uint32_t* dst, int32_t n, const uint8_t* texels, const uint32_t* entries, uint32_t su, uint32_t sv,
                  uint32_t i, uint32_t du, uint32_t dv, uint32_t di)
{
    eight_walk<ROW_MAJOR_SHIFT> walk(su, sv, i, du, dv, di);
    // Any steps: the block paths' fetches cost a group, however few pixels.
    if (n < 4) {
        const __m128i stored = _mm_cmpgt_epi32(_mm_set1_epi32(n), _mm_setr_epi32(0, 1, 2, 3));
        _mm_maskstore_epi32(reinterpret_cast<int*>(dst), stored, shaded_low_four(texels, entries, walk.p, walk.i));
        return;
    }
    if (block_step(du) && block_step(dv) && block_step(di))
        span_eights(dst, n, walk, shaded_block{texels, entries});
    else if (half_block_step(du) && half_block_step(dv) && half_block_step(di))
        span_eights<true>(dst, n, walk,
                          shaded_half_block{texels, entries, half_offsets(du), half_offsets(dv), half_offsets(di)});
    else
        span_eights<true>(dst, n, walk, shaded_general{texels, entries});
}
#pragma GCC pop_options
#endif

// Spans too short for the SIMD loops, a pixel at a time; out of line, so
// that the AVX2 spans' way through the filler stays short.
[[gnu::noinline]] void shaded_pixels(uint32_t* dst, int32_t n, const uint8_t* texels, const uint32_t* entries,
                                     uint32_t su, uint32_t sv, uint32_t i, uint32_t du, uint32_t dv, uint32_t di)
{
    for (int32_t k = 0; k < n; ++k)
        dst[k] = shaded_pixel(texels, entries, su + k * du, sv + k * dv, i + k * di);
}

}  // namespace

void fill_texture_gouraud_bilinear(const spanVertexXYUVI* vertices, int count, const uint8_t* base,
                                   int32_t dudx, int32_t dvdx, int32_t didx)
{
    if (!base)
        return;
    const uint32_t* shade = reinterpret_cast<const uint32_t*>(base + SHADE_TABLE_OFFSET);
    const uint32_t du = static_cast<uint32_t>(dudx), dv = static_cast<uint32_t>(dvdx), di = static_cast<uint32_t>(didx);
#if SILENT_AVX2
    // A scan of its own: with the SSE2 loop in the same span function,
    // every span paid that loop's frame and spills.
    if (raster_simd_avx2) {
        scan_convert(vertices, count, {dudx, dvdx, didx},
                     [=](uint8_t* row, int32_t xs, int32_t n, const std::array<int32_t, 3>& at) {
                         uint32_t* dst = reinterpret_cast<uint32_t*>(row) + xs;
                         const uint32_t su = static_cast<uint32_t>(at[0]) - 0x8000u;
                         const uint32_t sv = static_cast<uint32_t>(at[1]) - 0x8000u;
                         const uint32_t i = static_cast<uint32_t>(at[2]);
                         if (n >= AVX2_SHORTEST)
                             shaded_span8(dst, n, base, shade, su, sv, i, du, dv, di);
                         else
                             shaded_pixels(dst, n, base, shade, su, sv, i, du, dv, di);
                     });
        return;
    }
#endif
    scan_convert(vertices, count, {dudx, dvdx, didx},
                 [=](uint8_t* row, int32_t xs, int32_t n, const std::array<int32_t, 3>& at) {
                     const uint8_t* const texels = base;
                     const uint32_t* const entries = shade;
                     uint32_t* dst = reinterpret_cast<uint32_t*>(row) + xs;
                     const uint32_t su = static_cast<uint32_t>(at[0]) - 0x8000u;
                     const uint32_t sv = static_cast<uint32_t>(at[1]) - 0x8000u;
                     const uint32_t i = static_cast<uint32_t>(at[2]);
#if SILENT_SSE2
                     if (n >= 4) {
                         four_points p = points_at<ROW_MAJOR_SHIFT>(su, sv, du, dv);
                         __m128i ii = _mm_setr_epi32(int(i), int(i + di), int(i + 2 * di), int(i + 3 * di));
                         const four_points four = points_steps<ROW_MAJOR_SHIFT>(du, dv, 4);
                         const __m128i i4 = _mm_set1_epi32(int(4 * di));
                         uint32_t* const groups_end = dst + (n & ~3);
                         do {
                             _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), shaded_four(texels, entries, p, ii));
                             dst += 4;
                             p = points_step(p, four);
                             ii = _mm_add_epi32(ii, i4);
                         } while (dst != groups_end);
                         // The last four pixels once more, as in fill_texture_bilinear.
                         const int32_t back = (n & 3) - 4;
                         p = points_step(p, points_steps<ROW_MAJOR_SHIFT>(du, dv, back));
                         ii = _mm_add_epi32(ii, _mm_set1_epi32(int(static_cast<uint32_t>(back) * di)));
                         _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + back), shaded_four(texels, entries, p, ii));
                         return;
                     }
#endif
                     shaded_pixels(dst, n, texels, entries, su, sv, i, du, dv, di);
                 });
}

void fill_texture_bilinear(const spanVertexXYUV* vertices, int count, const uint32_t* texels, int32_t dudx,
                           int32_t dvdx)
{
    if (!texels)
        return;
#if SILENT_SSE2
    const uint32_t du = static_cast<uint32_t>(dudx), dv = static_cast<uint32_t>(dvdx);
    scan_convert(vertices, count, {dudx, dvdx},
                 [=](uint8_t* row, int32_t xs, int32_t n, const std::array<int32_t, 2>& at) {
                     const uint32_t* const source = texels;
                     uint32_t* dst = reinterpret_cast<uint32_t*>(row) + xs;
                     // The coordinates less half a texel, as square_of takes them.
                     const uint32_t su = static_cast<uint32_t>(at[0]) - 0x8000u;
                     const uint32_t sv = static_cast<uint32_t>(at[1]) - 0x8000u;
#if SILENT_AVX2
                     if (n >= 8 && raster_simd_avx2) {
                         strip_span8(dst, n, source, su, sv, du, dv);
                         return;
                     }
#endif
                     if (n < 4) {
                         for (int32_t k = 0; k < n; ++k)
                             dst[k] = strip_pixel(source, su + k * du, sv + k * dv);
                         return;
                     }
                     four_points p = points_at<STRIP_ROW_SHIFT>(su, sv, du, dv);
                     const four_points four = points_steps<STRIP_ROW_SHIFT>(du, dv, 4);
                     uint32_t* const groups_end = dst + (n & ~3);
                     do {
                         _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), strip_four(source, p));
                         dst += 4;
                         p = points_step(p, four);
                     } while (dst != groups_end);
                     // The last four pixels once more, ending at the span's
                     // end: the ones past the whole groups, and the others
                     // rewritten with the values they have.
                     const int32_t back = (n & 3) - 4;
                     p = points_step(p, points_steps<STRIP_ROW_SHIFT>(du, dv, back));
                     _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + back), strip_four(source, p));
                 });
#else
    scan_convert(vertices, count, {dudx, dvdx},
                 [=](uint8_t* row, int32_t xs, int32_t n, const std::array<int32_t, 2>& at) {
                     const uint32_t* const source = texels;
                     uint32_t* dst = reinterpret_cast<uint32_t*>(row) + xs;
                     uint32_t* const end = dst + n;
                     uint32_t su = static_cast<uint32_t>(at[0]) - 0x8000u;
                     uint32_t sv = static_cast<uint32_t>(at[1]) - 0x8000u;
                     do {
                         *dst++ = strip_pixel(source, su, sv);
                         su += static_cast<uint32_t>(dudx);
                         sv += static_cast<uint32_t>(dvdx);
                     } while (dst != end);
                 });
#endif
}
