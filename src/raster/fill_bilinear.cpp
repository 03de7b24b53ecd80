// fill_bilinear.cpp: the textured span fillers with bilinear sampling, for
// frames where a texel covers many pixels: each pixel blends the four texels
// around its sample point, weighted by the point's place between their
// centres.
#include "raster.h"
#include "scan.h"
#include "simd.h"

int32_t raster_bilinear = 0;

namespace {

constexpr int SHADE_TABLE_OFFSET = 65536;  // bytes from texels to shade table

// The four texels around the 16.16 point u, v (texel t's centre at t + 0.5),
// wrapping at 256 both ways.
struct texel_square {
    uint32_t u0, u1, v0, v1;  // texel columns and rows
    uint32_t fu, fv;          // 0..255: how far towards u1, v1
};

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

inline texel_square square_at(int32_t u, int32_t v)
{
    return square_of(static_cast<uint32_t>(u) - 0x8000u, static_cast<uint32_t>(v) - 0x8000u);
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
// bits, as blend4's do.
struct four_weights {
    __m128i w00, w10, w01, w11;
};

// blend4's weights from the fractions fu, fv (0..255, in both halves of
// each lane). With p = fu * fv: (256 - fu)(256 - fv) >> 8 is
// 256 - fu - fv + floor(p / 256), fu (256 - fv) >> 8 is fu - ceil(p / 256),
// and the remainder 2 ceil(p / 256) - floor(p / 256).
inline four_weights weights_of(__m128i fu, __m128i fv)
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

// blend4 of four pixels' texels, lane by lane.
inline __m128i blend_four(__m128i c00, __m128i c10, __m128i c01, __m128i c11, const four_weights& w)
{
    const __m128i low = _mm_set1_epi32(0x00FF00FF);
    const __m128i rb = _mm_add_epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(c00, low), w.w00), _mm_mullo_epi16(_mm_and_si128(c10, low), w.w10)),
        _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(c01, low), w.w01), _mm_mullo_epi16(_mm_and_si128(c11, low), w.w11)));
    const __m128i ga = _mm_add_epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(c00, 8), w.w00), _mm_mullo_epi16(_mm_srli_epi16(c10, 8), w.w10)),
        _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(c01, 8), w.w01), _mm_mullo_epi16(_mm_srli_epi16(c11, 8), w.w11)));
    return _mm_or_si128(_mm_or_si128(_mm_srli_epi16(rb, 8), _mm_and_si128(ga, _mm_set1_epi32(0xFF00))),
                        _mm_and_si128(c00, _mm_set1_epi32(int(0xFF000000u))));
}

// Lanes 0..3 from four 32-bit values.
inline __m128i lanes_of(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(a)), _mm_cvtsi32_si128(int(b))),
                              _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(c)), _mm_cvtsi32_si128(int(d))));
}

// Each lane's high 16 bits in both halves.
inline __m128i high_pairs(__m128i s)
{
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xF5), 0xF5);
}

// The coordinates of four pixels, one a lane: u less half a texel (16.16),
// v less half a texel shifted left by ROW_SHIFT (so that its whole part
// comes out as a row offset), and both fractions (the low 16 bits of u and
// v) in both halves of each lane, stepped with 16-bit adds.
struct four_points {
    __m128i u, v8, fu, fv;
};

template <int ROW_SHIFT>
inline four_points points_at(uint32_t su, uint32_t sv, uint32_t du, uint32_t dv)
{
    auto lanes = [](uint32_t value, uint32_t step) {
        return _mm_setr_epi32(int(value), int(value + step), int(value + 2 * step), int(value + 3 * step));
    };
    auto pairs = [](__m128i x) { return _mm_or_si128(_mm_and_si128(x, _mm_set1_epi32(0xFFFF)), _mm_slli_epi32(x, 16)); };
    const __m128i u = lanes(su, du), v = lanes(sv, dv);
    return {u, _mm_slli_epi32(v, ROW_SHIFT), pairs(u), pairs(v)};
}

inline four_points points_step(const four_points& p, const four_points& step)
{
    return {_mm_add_epi32(p.u, step.u), _mm_add_epi32(p.v8, step.v8), _mm_add_epi16(p.fu, step.fu),
            _mm_add_epi16(p.fv, step.fv)};
}

// The step of k pixels, in each lane.
template <int ROW_SHIFT>
inline four_points points_steps(uint32_t du, uint32_t dv, int32_t k)
{
    const uint32_t u = static_cast<uint32_t>(k) * du, v = static_cast<uint32_t>(k) * dv;
    return {_mm_set1_epi32(int(u)), _mm_set1_epi32(int(v << ROW_SHIFT)), _mm_set1_epi32(int((u & 0xFFFF) * 0x10001u)),
            _mm_set1_epi32(int((v & 0xFFFF) * 0x10001u))};
}

constexpr int STRIP_ROW_SHIFT = 3;  // a strip row is 8 texels
constexpr int ROW_MAJOR_SHIFT = 8;  // an image row 256

// The two texel columns (tu, tu + 1) of each lane's pixel, modulo 256, as
// its two 16-bit halves.
inline __m128i column_pairs(const four_points& p)
{
    return _mm_and_si128(_mm_add_epi32(high_pairs(p.u), _mm_set1_epi32(0x10000)), _mm_set1_epi32(0x00FF00FF));
}

// Four pixels of the strip-tiled texture. Each lane holds the pixel's two
// texel columns (tu, tu + 1) and rows as 16-bit halves; a strip column t
// sits at (t & 7) + 2048 (t >> 3) = t + 255 (t & 0xF8), a row t at 8 t,
// and every index fits 16 bits.
inline __m128i strip_four(const uint32_t* source, const four_points& p)
{
    const __m128i cols = column_pairs(p);
    const __m128i col_index =
        _mm_add_epi16(cols, _mm_mullo_epi16(_mm_and_si128(cols, _mm_set1_epi16(0xF8)), _mm_set1_epi16(255)));
    const __m128i rows = high_pairs(p.v8);
    const __m128i row_mask = _mm_set1_epi16(0x07F8);
    const __m128i top = _mm_add_epi16(col_index, _mm_and_si128(rows, row_mask));  // i00 | i10 << 16
    const __m128i bottom = _mm_add_epi16(col_index, _mm_and_si128(_mm_add_epi16(rows, _mm_set1_epi16(8)), row_mask));
    const uint64_t t01 = static_cast<uint64_t>(_mm_cvtsi128_si64(top));
    const uint64_t t23 = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(top, top)));
    const uint64_t b01 = static_cast<uint64_t>(_mm_cvtsi128_si64(bottom));
    const uint64_t b23 = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(bottom, bottom)));
    auto at = [source](uint64_t pair, int k) { return source[(pair >> (16 * k)) & 0xFFFF]; };
    const __m128i c00 = lanes_of(at(t01, 0), at(t01, 2), at(t23, 0), at(t23, 2));
    const __m128i c10 = lanes_of(at(t01, 1), at(t01, 3), at(t23, 1), at(t23, 3));
    const __m128i c01 = lanes_of(at(b01, 0), at(b01, 2), at(b23, 0), at(b23, 2));
    const __m128i c11 = lanes_of(at(b01, 1), at(b01, 3), at(b23, 1), at(b23, 3));
    return blend_four(c00, c10, c01, c11, weights_of(_mm_srli_epi16(p.fu, 8), _mm_srli_epi16(p.fv, 8)));
}

// Four pixels of the indexed texture (row-major, 256 texels a row), each
// texel through the shade table at its pixel's level: the byte indices
// come out as strip_four's do, the colours' offsets from the bytes and the
// levels.
inline __m128i shaded_four(const uint8_t* texels, const uint32_t* entries, const four_points& p, __m128i i)
{
    const __m128i cols = column_pairs(p);
    const __m128i rows = high_pairs(p.v8);
    const __m128i row_mask = _mm_set1_epi16(int16_t(0xFF00));
    const __m128i top = _mm_or_si128(cols, _mm_and_si128(rows, row_mask));  // i00 | i10 << 16
    const __m128i bottom = _mm_or_si128(cols, _mm_and_si128(_mm_add_epi16(rows, _mm_set1_epi16(0x100)), row_mask));
    // Level modulo 64, as the nearest filler takes it.
    const __m128i level = _mm_and_si128(_mm_srli_epi32(i, 16), _mm_set1_epi32(63));
    const uint64_t levels = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_packs_epi32(level, level)));
    const uint64_t t01 = static_cast<uint64_t>(_mm_cvtsi128_si64(top));
    const uint64_t t23 = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(top, top)));
    const uint64_t b01 = static_cast<uint64_t>(_mm_cvtsi128_si64(bottom));
    const uint64_t b23 = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(bottom, bottom)));
    const uint32_t* const e0 = entries + (levels & 0xFFFF);
    const uint32_t* const e1 = entries + ((levels >> 16) & 0xFFFF);
    const uint32_t* const e2 = entries + ((levels >> 32) & 0xFFFF);
    const uint32_t* const e3 = entries + (levels >> 48);
    auto at = [texels](const uint32_t* e, uint64_t pair, int k) {
        return e[static_cast<uint32_t>(texels[(pair >> (16 * k)) & 0xFFFF]) << 6];
    };
    const __m128i c00 = lanes_of(at(e0, t01, 0), at(e1, t01, 2), at(e2, t23, 0), at(e3, t23, 2));
    const __m128i c10 = lanes_of(at(e0, t01, 1), at(e1, t01, 3), at(e2, t23, 1), at(e3, t23, 3));
    const __m128i c01 = lanes_of(at(e0, b01, 0), at(e1, b01, 2), at(e2, b23, 0), at(e3, b23, 2));
    const __m128i c11 = lanes_of(at(e0, b01, 1), at(e1, b01, 3), at(e2, b23, 1), at(e3, b23, 3));
    return blend_four(c00, c10, c01, c11, weights_of(_mm_srli_epi16(p.fu, 8), _mm_srli_epi16(p.fv, 8)));
}
#endif

}  // namespace

void fill_texture_gouraud_bilinear(const spanVertexXYUVI* vertices, int count, const uint8_t* base,
                                   int32_t dudx, int32_t dvdx, int32_t didx)
{
    if (!base)
        return;
    const uint32_t* shade = reinterpret_cast<const uint32_t*>(base + SHADE_TABLE_OFFSET);
    const uint32_t du = static_cast<uint32_t>(dudx), dv = static_cast<uint32_t>(dvdx), di = static_cast<uint32_t>(didx);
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
                     for (int32_t k = 0; k < n; ++k)
                         dst[k] = shaded_pixel(texels, entries, su + k * du, sv + k * dv, i + k * di);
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
                     // The coordinates less half a texel, as square_at takes them.
                     const uint32_t su = static_cast<uint32_t>(at[0]) - 0x8000u;
                     const uint32_t sv = static_cast<uint32_t>(at[1]) - 0x8000u;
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
