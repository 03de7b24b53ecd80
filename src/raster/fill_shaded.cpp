// fill_shaded.cpp: span fillers for indexed textures lit through the shade
// table that follows the texels.
#include "fill_shaded.h"
#include "raster.h"
#include "scan.h"
#include "simd.h"

namespace {

constexpr int SHADE_TABLE_OFFSET = 65536;  // bytes from texels to shade table
constexpr uint32_t UNLIT_LEVEL = 31;       // the level holding the plain colour

// The loops keep u and v shifted left by 8 and i by 10, so that the bits
// they need (16..23, and 16..21 of i) sit at the top of each register and
// one shift extracts them; shifting commutes with the wrapping adds.
inline uint32_t texel_offset(uint32_t u8, uint32_t v8)
{
    return ((v8 >> 24) << 8) | (u8 >> 24);
}

}  // namespace

#if SILENT_SSE2
namespace {

// The lit span's values travel in the lanes (x, i, u, v): x beside i and u
// beside v, so one pmaddwd of the lanes' top bytes gives the level and the
// texel offset, and x leaves the register in one movd.
inline __m128i xiuv_of(const spanVertexXYUVI& p)
{
    const __m128i xyuv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&p.x));
    const __m128i xi = _mm_unpacklo_epi32(xyuv, _mm_cvtsi32_si128(p.i));
    return _mm_castpd_si128(_mm_move_sd(_mm_castsi128_pd(xyuv), _mm_castsi128_pd(xi)));
}

// (level, texel offset) of the (-, i, u, v) lanes whose wanted bits sit at
// bit Low: the level is bits Low..Low+5 of i, the offset u's and v's next
// 8 bits.
template <int Low>
inline uint64_t level_and_offset(__m128i lanes)
{
    const __m128i top = _mm_and_si128(_mm_srli_epi32(lanes, Low), _mm_setr_epi32(0, 63, 0xff, 0xff));
    return static_cast<uint64_t>(
        _mm_cvtsi128_si64(_mm_madd_epi16(_mm_packs_epi32(top, top), _mm_setr_epi16(0, 1, 1, 256, 0, 0, 0, 0))));
}

inline uint32_t lit_pixel(const uint8_t* texels, const uint32_t* entries, uint64_t level_offset)
{
    const uint32_t c = texels[static_cast<uint32_t>(level_offset >> 32)];
    return entries[(c << 6) | static_cast<uint32_t>(level_offset)];
}

// n >= 1 pixels from dst on, the values at the first in the lanes of at.
// steps holds the x gradients (0, i, u, v), shifted by 8: the loop keeps
// every lane shifted by 8, so the bits it needs sit at the top of each.
[[gnu::always_inline]] inline void lit_span(uint32_t* dst, int32_t n, __m128i at, __m128i steps,
                                            const uint8_t* texels, const uint32_t* entries)
{
    // The first pixel straight from the values at xs: a single pixel is the
    // common span, and this way is the shortest to its store.
    *dst = lit_pixel(texels, entries, level_and_offset<16>(at));
    if (n == 1)
        return;
    uint32_t* const end = dst + n;
    dst++;
    __m128i lanes = _mm_add_epi32(_mm_slli_epi32(at, 8), steps);
    const __m128i top_mask = _mm_setr_epi32(0, 63, 0xff, 0xff);
    const __m128i word_mask = _mm_packs_epi32(top_mask, top_mask);
    const __m128i weights = _mm_setr_epi16(0, 1, 1, 256, 0, 1, 1, 256);
    // Two pixels a step, one register of pairs for both.
    const __m128i steps2 = _mm_add_epi32(steps, steps);
    for (; end - dst >= 2; dst += 2) {
        const __m128i next = _mm_add_epi32(lanes, steps);
        const __m128i words =
            _mm_and_si128(_mm_packs_epi32(_mm_srli_epi32(lanes, 24), _mm_srli_epi32(next, 24)), word_mask);
        const __m128i pairs = _mm_madd_epi16(words, weights);
        dst[0] = lit_pixel(texels, entries, static_cast<uint64_t>(_mm_cvtsi128_si64(pairs)));
        dst[1] = lit_pixel(texels, entries,
                           static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(pairs, pairs))));
        lanes = _mm_add_epi32(lanes, steps2);
    }
    if (dst != end)
        *dst = lit_pixel(texels, entries, level_and_offset<24>(lanes));
}

// A lit triangle's left edge: x and the attributes walked in one register,
// with the scan converter's arithmetic lane by lane (see set_up_edge).
struct lit_left_edge {
    __m128i values, steps;  // (x, i, u, v)
};

inline void set_up_lit_left(lit_left_edge& e, const spanVertexXYUVI& p, const spanVertexXYUVI& q, int32_t rows,
                            int32_t p_row)
{
    const __m128i start = xiuv_of(p);
    const __m128i d = _mm_sub_epi32(xiuv_of(q), start);
    const int64_t dy = static_cast<int64_t>(q.y) - p.y;
    if (rows >= 2)
        e.steps = fixed_div_lanes(d, dy);
    else  // as one_row_step
        e.steps = fixed_mul_lanes<14>(d, static_cast<uint32_t>(0x40000000 / static_cast<int32_t>(dy)));
    const uint32_t prestep = static_cast<uint32_t>(static_cast<int64_t>(p_row) * FIXED_ONE - p.y);
    e.values = _mm_add_epi32(start, fixed_mul_lanes<16>(e.steps, prestep));
}

// What every row of one lit triangle shares.
struct lit_triangle {
    const pixel_bounds& bounds;
    __m128i gradients;  // (0, i, u, v)
    __m128i steps;      // the same shifted by 8
    const uint8_t* texels;
    const uint32_t* entries;
};

// count rows from row on, all inside the clip rectangle, as fill_rows draws
// them; both edges end stepped past the last row.
[[gnu::always_inline]] inline void lit_rows(const lit_triangle& tri, lit_left_edge& left,
                                            scan_detail::edge_walker<3>& right, int64_t row, int64_t count)
{
    __m128i values = left.values;
    const __m128i steps = left.steps;
    int32_t rx = right.x;
    const int32_t rx_step = right.x_step;
    const int32_t col_min = tri.bounds.col_min;
    const int32_t col_end = tri.bounds.col_end;
    const intptr_t pitch = raster_pitch;
    uintptr_t row_address =
        reinterpret_cast<uintptr_t>(raster_pixels) + static_cast<uintptr_t>(static_cast<intptr_t>(row) * pitch);
    for (int64_t k = count; k > 0; --k) {
        const int32_t lx = _mm_cvtsi128_si32(values);
        int32_t xs, xe;
        scan_detail::span_columns(lx, rx, col_min, col_end, xs, xe);
        if (xe > xs) {
            // Never negative and below 2^32: xs is at or right of the edge.
            const uint32_t offset = static_cast<uint32_t>(static_cast<int64_t>(xs) * FIXED_ONE - lx);
            const __m128i at = _mm_add_epi32(values, fixed_mul_lanes<16>(tri.gradients, offset));
            lit_span(reinterpret_cast<uint32_t*>(row_address) + xs, xe - xs, at, tri.steps, tri.texels,
                     tri.entries);
        }
        row_address += static_cast<uintptr_t>(pitch);
        values = _mm_add_epi32(values, steps);
        rx = fixed_add(rx, rx_step);
    }
    left.values = values;
    right.x = rx;
}

// walk_triangle for a lit triangle inside the clip rectangle's rows.
template <bool MidLeft>
[[gnu::always_inline]] inline void lit_walk(const lit_triangle& tri, const spanVertexXYUVI& top,
                                            const spanVertexXYUVI& mid, const spanVertexXYUVI& bottom,
                                            const int32_t (&rows)[3])
{
    const int32_t top_row = rows[0], mid_row = rows[1], bottom_row = rows[2];
    lit_left_edge left;
    scan_detail::edge_walker<3> right;
    if constexpr (MidLeft)
        scan_detail::set_up_edge<false>(right, top, bottom, bottom_row - top_row, top_row);
    else
        set_up_lit_left(left, top, bottom, bottom_row - top_row, top_row);
    // The rows from first to end, with the short side on the edge p -> q.
    const auto run = [&](const spanVertexXYUVI& p, const spanVertexXYUVI& q, int32_t first,
                         int32_t end) __attribute__((always_inline)) {
        if constexpr (MidLeft)
            set_up_lit_left(left, p, q, end - first, first);
        else
            scan_detail::set_up_edge<false>(right, p, q, end - first, first);
        lit_rows(tri, left, right, first, end - first);
    };
    if (mid_row > top_row)
        run(top, mid, top_row, mid_row);
    if (bottom_row > mid_row)
        run(mid, bottom, mid_row, bottom_row);
}

template <bool OwnWalk>
void fill_lit(const spanVertexXYUVI* vertices, int count, const uint8_t* base, int32_t dudx, int32_t dvdx,
              int32_t didx)
{
    if (!base)
        return;
    const uint32_t* shade = reinterpret_cast<const uint32_t*>(base + SHADE_TABLE_OFFSET);
    const __m128i gradients = _mm_setr_epi32(0, didx, dudx, dvdx);
    const __m128i steps = _mm_slli_epi32(gradients, 8);
    auto span = [=](uint8_t* row, int32_t xs, int32_t n, const std::array<int32_t, 3>& at) {
        lit_span(reinterpret_cast<uint32_t*>(row) + xs, n, _mm_setr_epi32(0, at[2], at[0], at[1]), steps, base,
                 shade);
    };
    if constexpr (OwnWalk) {
        // The clipper's polygons take the general walk, out of line: they
        // are few, and inlined they would swell this function and its frame.
        if (count != 3) {
            fill_texture_gouraud_general(vertices, count, base, dudx, dvdx, didx);
            return;
        }
        // The corners' texels and their shade entries, asked for while the
        // set-up divides: most spans are a pixel or two, and their lookups
        // miss the first cache.
        if (vertices)
            for (int k = 0; k < 3; ++k) {
                const uint32_t c = base[(static_cast<uint32_t>(vertices[k].v) >> 8 & 0xff00) |
                                        (static_cast<uint32_t>(vertices[k].u) >> 16 & 0xff)];
                const uint32_t level = static_cast<uint32_t>(vertices[k].i) >> 16 & 63;
                _mm_prefetch(reinterpret_cast<const char*>(shade + ((c << 6) | level)), _MM_HINT_T0);
            }
        scan_convert(vertices, count, {dudx, dvdx, didx}, span,
                     [=](const spanVertexXYUVI& t, const spanVertexXYUVI& m, const spanVertexXYUVI& b,
                         const int32_t (&rows)[3], bool mid_left, const pixel_bounds& bounds) {
                         const lit_triangle tri{bounds, gradients, steps, base, shade};
                         if (mid_left)
                             lit_walk<true>(tri, t, m, b, rows);
                         else
                             lit_walk<false>(tri, t, m, b, rows);
                     });
    } else {
        scan_convert(vertices, count, {dudx, dvdx, didx}, span);
    }
}

}  // namespace

void fill_texture_gouraud(const spanVertexXYUVI* vertices, int count, const uint8_t* base,
                          int32_t dudx, int32_t dvdx, int32_t didx)
{
    fill_lit<true>(vertices, count, base, dudx, dvdx, didx);
}

[[gnu::noinline]] void fill_texture_gouraud_general(const spanVertexXYUVI* vertices, int count,
                                                    const uint8_t* base, int32_t dudx, int32_t dvdx, int32_t didx)
{
    fill_lit<false>(vertices, count, base, dudx, dvdx, didx);
}
#else
void fill_texture_gouraud(const spanVertexXYUVI* vertices, int count, const uint8_t* base,
                          int32_t dudx, int32_t dvdx, int32_t didx)
{
    if (!base)
        return;
    const uint32_t* shade = reinterpret_cast<const uint32_t*>(base + SHADE_TABLE_OFFSET);
    const uint32_t du8 = static_cast<uint32_t>(dudx) << 8;
    const uint32_t dv8 = static_cast<uint32_t>(dvdx) << 8;
    const uint32_t di10 = static_cast<uint32_t>(didx) << 10;
    scan_convert(vertices, count, {dudx, dvdx, didx},
                 [=](uint8_t* row, int32_t xs, int32_t n, const std::array<int32_t, 3>& at) {
                     // Locals, so the pixel stores cannot be taken to alias them.
                     const uint8_t* const texels = base;
                     const uint32_t* const entries = shade;
                     const uint32_t su = du8, sv = dv8, si = di10;
                     uint32_t* dst = reinterpret_cast<uint32_t*>(row) + xs;
                     uint32_t* const end = dst + n;
                     uint32_t u = static_cast<uint32_t>(at[0]) << 8;
                     uint32_t v = static_cast<uint32_t>(at[1]) << 8;
                     uint32_t i = static_cast<uint32_t>(at[2]) << 10;
                     do {
                         uint32_t c = texels[texel_offset(u, v)];
                         // Level modulo 64, not clamped.
                         *dst++ = entries[(c << 6) | (i >> 26)];
                         u += su;
                         v += sv;
                         i += si;
                     } while (dst != end);
                 });
}

void fill_texture_gouraud_general(const spanVertexXYUVI* vertices, int count, const uint8_t* base,
                                  int32_t dudx, int32_t dvdx, int32_t didx)
{
    fill_texture_gouraud(vertices, count, base, dudx, dvdx, didx);
}
#endif

void fill_texture_unlit(const spanVertexXYUV* vertices, int count, const uint8_t* base,
                        int32_t dudx, int32_t dvdx)
{
    if (!base)
        return;
    const uint32_t* shade = reinterpret_cast<const uint32_t*>(base + SHADE_TABLE_OFFSET) + UNLIT_LEVEL;
    const uint32_t du8 = static_cast<uint32_t>(dudx) << 8;
    const uint32_t dv8 = static_cast<uint32_t>(dvdx) << 8;
    scan_convert(vertices, count, {dudx, dvdx},
                 [=](uint8_t* row, int32_t xs, int32_t n, const std::array<int32_t, 2>& at) {
                     const uint8_t* const texels = base;
                     const uint32_t* const entries = shade;
                     const uint32_t su = du8, sv = dv8;
                     uint32_t* dst = reinterpret_cast<uint32_t*>(row) + xs;
                     uint32_t* const end = dst + n;
                     uint32_t u = static_cast<uint32_t>(at[0]) << 8;
                     uint32_t v = static_cast<uint32_t>(at[1]) << 8;
                     do {
                         *dst++ = entries[static_cast<uint32_t>(texels[texel_offset(u, v)]) << 6];
                         u += su;
                         v += sv;
                     } while (dst != end);
                 });
}
