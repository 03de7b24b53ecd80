// lane_walk.h: a filler's own walk of the triangles whose rows lie inside
// the clip rectangle, for scan_convert's inside walk. Each edge travels in
// the lanes of one vector register, lane 0 its x; the left edge's other
// lanes carry the filler's attributes. The row loop keeps nothing of the
// edges in general registers, leaving them to the span's own loop.
#pragma once

#include <cstdint>

#include "scan.h"

#if SILENT_SSE2
namespace scan_detail {

// An edge's lanes at the current row, and their steps per row.
struct lane_edge {
    __m128i values, steps;
};

// The edge from p to q (start and end: their lanes), rows of it from
// p_row = ceil(p.y) on: set_up_edge's arithmetic lane by lane.
[[gnu::always_inline]] inline void set_up_lane_edge(lane_edge& e, __m128i start, __m128i end, int32_t p_y,
                                                    int32_t q_y, int32_t rows, int32_t p_row)
{
    const __m128i d = _mm_sub_epi32(end, start);
    const int64_t dy = static_cast<int64_t>(q_y) - p_y;
    if (rows >= 2)
        e.steps = fixed_div_lanes(d, dy);
    else  // as one_row_step
        e.steps = fixed_mul_lanes<14>(d, static_cast<uint32_t>(0x40000000 / static_cast<int32_t>(dy)));
    // Below 2^16: p_row is the first row at or below p.y.
    const uint32_t prestep = static_cast<uint32_t>(static_cast<int64_t>(p_row) * FIXED_ONE - p_y);
    e.values = _mm_add_epi32(start, fixed_mul_lanes<16>(e.steps, prestep));
}

// The right edge needs x only: set_up_edge's, moved into lane 0.
template <class Vertex>
[[gnu::always_inline]] inline void set_up_lane_x(lane_edge& e, const Vertex& p, const Vertex& q, int32_t rows,
                                                 int32_t p_row)
{
    edge_walker<0> w;
    set_up_edge<false>(w, p, q, rows, p_row);
    e.values = _mm_cvtsi32_si128(w.x);
    e.steps = _mm_cvtsi32_si128(w.x_step);
}

// count rows from row on, all inside the clip rectangle, as fill_rows draws
// them: span(pixels, n, offset, lanes) for each non-empty span, with its
// first pixel's address, its length, the 16.16 distance from the left edge
// to that pixel (xs is at or right of the edge, so never negative, and
// below 2^32) and the left edge's lanes at the row. Both edges end stepped
// past the last row.
template <class Span>
[[gnu::always_inline]] inline void lane_rows(lane_edge& left, lane_edge& right, const pixel_bounds& bounds,
                                             int64_t row, int64_t count, Span& span)
{
    __m128i lv = left.values, rv = right.values;
    const __m128i ls = left.steps, rs = right.steps;
    const int32_t col_min = bounds.col_min;
    const int32_t col_end = bounds.col_end;
    const intptr_t pitch = raster_pitch;
    uintptr_t row_address =
        reinterpret_cast<uintptr_t>(raster_pixels) + static_cast<uintptr_t>(static_cast<intptr_t>(row) * pitch);
    for (int64_t k = count; k > 0; --k) {
        const int32_t lx = _mm_cvtsi128_si32(lv);
        int32_t xs, xe;
        span_columns(lx, _mm_cvtsi128_si32(rv), col_min, col_end, xs, xe);
        if (xe > xs)
            span(reinterpret_cast<uint32_t*>(row_address) + xs, xe - xs,
                 static_cast<uint32_t>(static_cast<int64_t>(xs) * FIXED_ONE - lx), lv);
        row_address += static_cast<uintptr_t>(pitch);
        lv = _mm_add_epi32(lv, ls);
        rv = _mm_add_epi32(rv, rs);
    }
    left.values = lv;
    right.values = rv;
}

// walk_triangle's rows for the triangle top, mid, bottom (by y) inside the
// clip rectangle's rows, mid on the left when MidLeft; lanes_of(vertex)
// gives a vertex's lanes for the left edge, x in lane 0.
template <bool MidLeft, class Vertex, class Lanes, class Span>
[[gnu::always_inline]] inline void lane_walk(const Vertex& top, const Vertex& mid, const Vertex& bottom,
                                             const int32_t (&rows)[3], const pixel_bounds& bounds, Lanes& lanes_of,
                                             Span& span)
{
    const int32_t top_row = rows[0], mid_row = rows[1], bottom_row = rows[2];
    lane_edge left, right;
    // The long edge top -> bottom throughout; the short side switches at
    // mid's row.
    const auto set_up = [&](bool on_left, const Vertex& p, const Vertex& q, int32_t first, int32_t end)
                            __attribute__((always_inline)) {
                                if (on_left)
                                    set_up_lane_edge(left, lanes_of(p), lanes_of(q), p.y, q.y, end - first, first);
                                else
                                    set_up_lane_x(right, p, q, end - first, first);
                            };
    set_up(!MidLeft, top, bottom, top_row, bottom_row);
    if (mid_row > top_row) {
        set_up(MidLeft, top, mid, top_row, mid_row);
        lane_rows(left, right, bounds, top_row, mid_row - top_row, span);
    }
    if (bottom_row > mid_row) {
        set_up(MidLeft, mid, bottom, mid_row, bottom_row);
        lane_rows(left, right, bounds, mid_row, bottom_row - mid_row, span);
    }
}

}  // namespace scan_detail
#endif
