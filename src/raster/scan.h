// scan.h: the one scan converter every span filler runs: edge walking,
// span set-up and the fill rule, parameterised by the span inner loop.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "clip_bounds.h"
#include "fixed.h"
#include "raster.h"
#include "simd.h"

// Which attributes travel down the left edge for each vertex layout.
template <class Vertex>
struct span_attributes;

template <>
struct span_attributes<spanVertexXY> {
    static constexpr int count = 0;
    static std::array<int32_t, 0> load(const spanVertexXY&) { return {}; }
};
template <>
struct span_attributes<spanVertexXYI> {
    static constexpr int count = 1;
    static std::array<int32_t, 1> load(const spanVertexXYI& p) { return {p.i}; }
};
template <>
struct span_attributes<spanVertexXYUV> {
    static constexpr int count = 2;
    static std::array<int32_t, 2> load(const spanVertexXYUV& p) { return {p.u, p.v}; }
};
template <>
struct span_attributes<spanVertexXYUVI> {
    static constexpr int count = 3;
    static std::array<int32_t, 3> load(const spanVertexXYUVI& p) { return {p.u, p.v, p.i}; }
};

namespace scan_detail {

// (a * b) >> 16 for a 64-bit a; the product wraps rather than overflows,
// which only matters for spans the clamp has already moved.
inline int32_t wide_mul(int64_t a, int32_t b)
{
    uint64_t product = static_cast<uint64_t>(a) * static_cast<uint64_t>(static_cast<int64_t>(b));
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(product) >> 16)));
}

// Per-row step of one edge component over a single pixel row, from
// reciprocal = 2^30 / dy: d * reciprocal >> 14 never divides a large
// dividend, however small dy is. Nearly horizontal edges wrap here; the span
// clamp keeps the damage inside the clip rectangle.
inline int32_t one_row_step(int32_t d, int32_t reciprocal)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(d) * reciprocal >> 14)));
}

// fixed_div(d[k], dy) for every component of an edge two rows tall or more.
template <int M>
inline std::array<int32_t, M> edge_steps(const std::array<int32_t, M>& d, int64_t dy)
{
    std::array<int32_t, M> steps;
#if SILENT_SSE2
    if constexpr (M >= 2) {
        alignas(16) int32_t lanes[4] = {};
        for (int k = 0; k < M; ++k)
            lanes[k] = d[k];
        alignas(16) int32_t quotients[4];
        fixed_div4(lanes, dy, quotients);
        for (int k = 0; k < M; ++k)
            steps[k] = quotients[k];
        return steps;
    }
#endif
    for (int k = 0; k < M; ++k)
        steps[k] = fixed_div(d[k], dy);
    return steps;
}

// value + steps * step with the same wrap-around as steps single adds.
inline int32_t step_by(int32_t value, int64_t steps, int32_t step)
{
    return static_cast<int32_t>(static_cast<uint32_t>(value) +
                                static_cast<uint32_t>(steps) * static_cast<uint32_t>(step));
}

template <int N>
struct edge_walker {
    int current;   // vertex where the edge being walked begins
    int64_t rows;  // pixel rows of this edge still to draw
    int32_t x, x_step;
    std::array<int32_t, N> a, a_step;  // left walker only
};

// Puts the walker on the edge p -> q, which covers rows > 0 pixel rows from
// p_row = ceil(p.y) on: steps per row, and the values at the first row's
// sample point. The left walker also carries the attributes.
template <bool Left, class Vertex, int N>
inline void set_up_edge(edge_walker<N>& w, const Vertex& p, const Vertex& q, int64_t rows, int32_t p_row)
{
    constexpr int M = Left ? N + 1 : 1;  // x, then the attributes
    w.rows = rows;
    const int64_t dy = static_cast<int64_t>(q.y) - p.y;
    std::array<int32_t, M> d;
    d[0] = fixed_sub(q.x, p.x);
    if constexpr (Left) {
        const std::array<int32_t, N> pa = span_attributes<Vertex>::load(p);
        const std::array<int32_t, N> qa = span_attributes<Vertex>::load(q);
        for (int k = 0; k < N; ++k)
            d[k + 1] = fixed_sub(qa[k], pa[k]);
    }
    std::array<int32_t, M> steps;
    if (rows >= 2) {
        steps = edge_steps<M>(d, dy);
    } else {
        // One-row edges have dy < 2.0, so a 32-bit division does.
        const int32_t reciprocal = 0x40000000 / static_cast<int32_t>(dy);
        for (int k = 0; k < M; ++k)
            steps[k] = one_row_step(d[k], reciprocal);
    }
    // Prestep from p.y down to the sample point of the first row.
    const int32_t prestep = static_cast<int32_t>(static_cast<int64_t>(p_row) * FIXED_ONE - p.y);
    w.x_step = steps[0];
    w.x = fixed_add(p.x, fixed_mul(prestep, steps[0]));
    if constexpr (Left) {
        const std::array<int32_t, N> pa = span_attributes<Vertex>::load(p);
        for (int k = 0; k < N; ++k) {
            w.a_step[k] = steps[k + 1];
            w.a[k] = fixed_add(pa[k], fixed_mul(prestep, steps[k + 1]));
        }
    }
}

// Moves the walker onto its next edge that covers a row; false once it has
// reached the bottom vertex.
template <bool Left, class Vertex, int N>
inline bool advance(edge_walker<N>& w, const Vertex* vertices, int count, int bottom)
{
    for (;;) {
        if (w.current == bottom)
            return false;
        int next = Left ? (w.current + 1 == count ? 0 : w.current + 1)
                        : (w.current == 0 ? count - 1 : w.current - 1);
        const Vertex& p = vertices[w.current];
        const Vertex& q = vertices[next];
        w.current = next;
        const int32_t p_row = fixed_ceil(p.y);
        const int64_t rows = static_cast<int64_t>(fixed_ceil(q.y)) - p_row;
        if (rows > 0) {
            set_up_edge<Left>(w, p, q, rows, p_row);
            return true;
        }
    }
}

}  // namespace scan_detail

// Top and bottom vertex: the first of the smallest y and the first of the
// largest y (ties keep the earlier vertex).
template <class Vertex>
inline void find_top_bottom(const Vertex* vertices, int count, int& top, int& bottom)
{
    // Selects rather than branches: which vertex is on top is anyone's guess.
    int t = 0, b = 0;
    int32_t top_y = vertices[0].y, bottom_y = top_y;
    for (int k = 1; k < count; ++k) {
        const int32_t y = vertices[k].y;
        const bool above = y < top_y;
        const bool below = static_cast<bool>(static_cast<int>(y > bottom_y) & static_cast<int>(!above));
        t = above ? k : t;
        top_y = above ? y : top_y;
        b = below ? k : b;
        bottom_y = below ? y : bottom_y;
    }
    top = t;
    bottom = b;
}

namespace scan_detail {

// The columns xs .. xe - 1 of a row between the edges at lx and rx, clamped
// to the clip rectangle's; empty unless xe > xs.
[[gnu::always_inline]] inline void span_columns(int32_t lx, int32_t rx, int32_t col_min, int32_t col_end, int32_t& xs,
                                                int32_t& xe)
{
    xs = fixed_ceil(lx);
    xe = fixed_ceil(rx);
    if (xs < col_min)
        xs = col_min;
    if (xe > col_end)
        xe = col_end;
}

// Draws count rows from row on, all inside the clip rectangle, calling span
// for each non-empty span; the walkers end stepped past the last row.
template <int N, class Span>
inline void fill_rows(edge_walker<N>& left, edge_walker<N>& right, int64_t row, int64_t count,
                      const pixel_bounds& bounds, const std::array<int32_t, N>& gradients, Span& span)
{
    const int32_t col_min = bounds.col_min;
    const int32_t col_end = bounds.col_end;
    int32_t lx = left.x, rx = right.x;
    const int32_t lx_step = left.x_step, rx_step = right.x_step;
    std::array<int32_t, N> la = left.a;
    const std::array<int32_t, N> la_step = left.a_step;
    const intptr_t pitch = raster_pitch;
    uintptr_t row_address =
        reinterpret_cast<uintptr_t>(raster_pixels) + static_cast<uintptr_t>(static_cast<intptr_t>(row) * pitch);
    for (int64_t k = count; k > 0; --k) {
        int32_t xs, xe;
        span_columns(lx, rx, col_min, col_end, xs, xe);
        if (xe > xs) {
            std::array<int32_t, N> at;
            const int64_t offset = static_cast<int64_t>(xs) * FIXED_ONE - lx;
            for (int j = 0; j < N; ++j)
                at[j] = fixed_add(la[j], wide_mul(offset, gradients[j]));
            span(reinterpret_cast<uint8_t*>(row_address), xs, xe - xs, at);
        }
        row_address += static_cast<uintptr_t>(pitch);
        lx = fixed_add(lx, lx_step);
        rx = fixed_add(rx, rx_step);
        for (int j = 0; j < N; ++j)
            la[j] = fixed_add(la[j], la_step[j]);
    }
    left.x = lx;
    right.x = rx;
    left.a = la;
}

// Walks run rows from row on with both walkers, drawing those inside the
// clip rectangle (all of them when Inside, which the caller has made sure
// of); the walkers end stepped past the last row. False when the run
// reaches below the rectangle: every later run lies below it too.
template <bool Inside, int N, class Span>
inline bool walk_rows(edge_walker<N>& left, edge_walker<N>& right, int64_t row, int64_t run,
                      const pixel_bounds& bounds, const std::array<int32_t, N>& gradients, Span& span)
{
    if constexpr (Inside) {
        fill_rows<N>(left, right, row, run, bounds, gradients, span);
        return true;
    }
    // Rows of the run inside the clip rectangle: first .. last - 1; those
    // above it are stepped over in one go.
    int64_t first = bounds.row_min - row;
    first = first < 0 ? 0 : first > run ? run : first;
    int64_t last = bounds.row_end - row;
    last = last < first ? first : last > run ? run : last;
    if (first > 0) {
        left.x = step_by(left.x, first, left.x_step);
        right.x = step_by(right.x, first, right.x_step);
        for (int j = 0; j < N; ++j)
            left.a[j] = step_by(left.a[j], first, left.a_step[j]);
    }
    // Only rows inside the rectangle ever form an address.
    if (last > first)
        fill_rows<N>(left, right, row + first, last - first, bounds, gradients, span);
    return last == run;
}

// The triangle top, mid, bottom (by y) with mid on the left side when
// MidLeft: the long edge top -> bottom is walked throughout, the short side
// switches from top -> mid to mid -> bottom at mid's row, as the general
// walk over the polygon's edges does.
template <bool MidLeft, bool Inside, class Vertex, class Span>
inline void walk_triangle(const Vertex& top, const Vertex& mid, const Vertex& bottom, const int32_t (&rows)[3],
                          const pixel_bounds& bounds,
                          const std::array<int32_t, span_attributes<Vertex>::count>& gradients, Span& span)
{
    constexpr int N = span_attributes<Vertex>::count;
    const int32_t top_row = rows[0], mid_row = rows[1], bottom_row = rows[2];
    edge_walker<N> long_edge, short_edge;
    set_up_edge<!MidLeft>(long_edge, top, bottom, bottom_row - top_row, top_row);
    edge_walker<N>& left = MidLeft ? short_edge : long_edge;
    edge_walker<N>& right = MidLeft ? long_edge : short_edge;
    if (mid_row > top_row) {
        set_up_edge<MidLeft>(short_edge, top, mid, mid_row - top_row, top_row);
        if (!walk_rows<Inside, N>(left, right, top_row, mid_row - top_row, bounds, gradients, span))
            return;
    }
    if (bottom_row > mid_row) {
        set_up_edge<MidLeft>(short_edge, mid, bottom, bottom_row - mid_row, mid_row);
        walk_rows<Inside, N>(left, right, mid_row, bottom_row - mid_row, bounds, gradients, span);
    }
}

// A filler's own walk of the triangles whose rows all lie inside the clip
// rectangle, called as walk(top, mid, bottom, rows, mid_left, bounds); the
// general walk takes them without one.
struct general_inside_walk {};

// The few triangles a filler's own walk leaves to the general walk, out of
// line: inlined, they would swell the own walk's function and its frame.
template <class Vertex, class Span>
[[gnu::noinline]] void walk_crossing_triangle(const Vertex& t, const Vertex& m, const Vertex& b,
                                              const int32_t (&rows)[3], bool mid_left, const pixel_bounds& bounds,
                                              const std::array<int32_t, span_attributes<Vertex>::count>& gradients,
                                              Span& span)
{
    if (mid_left)
        walk_triangle<true, false>(t, m, b, rows, bounds, gradients, span);
    else
        walk_triangle<false, false>(t, m, b, rows, bounds, gradients, span);
}

// A triangle through walk_triangle: which side the middle vertex is on, and
// whether its rows lie inside the clip rectangle.
template <class Vertex, class Span, class InsideWalk>
inline void scan_triangle(const Vertex* vertices, int top, int bottom, const pixel_bounds& bounds,
                          const std::array<int32_t, span_attributes<Vertex>::count>& gradients, Span& span,
                          InsideWalk& inside_walk)
{
    const int mid = 3 - top - bottom;
    const Vertex& t = vertices[top];
    const Vertex& m = vertices[mid];
    const Vertex& b = vertices[bottom];
    const int32_t rows[3] = {fixed_ceil(t.y), fixed_ceil(m.y), fixed_ceil(b.y)};
    if (rows[2] <= rows[0])
        return;
    // The left side runs forward from the top vertex.
    const bool mid_left = mid == (top == 2 ? 0 : top + 1);
    const bool inside = rows[0] >= bounds.row_min && rows[2] <= bounds.row_end;
    if constexpr (!std::is_same_v<InsideWalk, general_inside_walk>) {
        if (inside)
            inside_walk(t, m, b, rows, mid_left, bounds);
        else
            walk_crossing_triangle(t, m, b, rows, mid_left, bounds, gradients, span);
    } else if (mid_left && inside)
        walk_triangle<true, true>(t, m, b, rows, bounds, gradients, span);
    else if (inside)
        walk_triangle<false, true>(t, m, b, rows, bounds, gradients, span);
    else if (mid_left)
        walk_triangle<true, false>(t, m, b, rows, bounds, gradients, span);
    else
        walk_triangle<false, false>(t, m, b, rows, bounds, gradients, span);
}

}  // namespace scan_detail

// find_top_bottom for a triangle, in masks: with the count known the
// compiler would otherwise branch on each comparison, which is anyone's guess.
template <class Vertex>
inline void find_top_bottom3(const Vertex* vertices, int& top, int& bottom)
{
    const uint32_t y0 = static_cast<uint32_t>(vertices[0].y);
    const uint32_t y1 = static_cast<uint32_t>(vertices[1].y);
    const uint32_t y2 = static_cast<uint32_t>(vertices[2].y);
    const uint32_t above1 = 0u - static_cast<uint32_t>(vertices[1].y < vertices[0].y);
    const uint32_t below1 = 0u - static_cast<uint32_t>(vertices[1].y > vertices[0].y);
    const int32_t top_y = static_cast<int32_t>(y0 ^ ((y0 ^ y1) & above1));
    const int32_t bottom_y = static_cast<int32_t>(y0 ^ ((y0 ^ y1) & below1));
    const uint32_t above2 = 0u - static_cast<uint32_t>(static_cast<int32_t>(y2) < top_y);
    const uint32_t below2 = 0u - static_cast<uint32_t>(static_cast<int32_t>(y2) > bottom_y);
    top = static_cast<int>((2u & above2) | (1u & above1 & ~above2));
    bottom = static_cast<int>((2u & below2) | (1u & below1 & ~below2));
}

// Scan-converts the convex counter-clockwise polygon and calls
// span(row, xs, n, attributes) for each non-empty span, top row first: row
// is the address of pixel (0, row) as bytes, the span covers columns
// xs .. xs + n - 1 and attributes holds each attribute's value at xs.
// Spans are clamped to the clip rectangle, so nothing outside it is written
// even for polygons that stray from it. Triangles inside the rectangle's
// rows go to inside_walk when there is one (see general_inside_walk).
template <class Vertex, class Span, class InsideWalk = scan_detail::general_inside_walk>
inline void scan_convert(const Vertex* vertices, int count,
                         const std::array<int32_t, span_attributes<Vertex>::count>& gradients,
                         Span&& span, InsideWalk inside_walk = {})
{
    using namespace scan_detail;
    constexpr int N = span_attributes<Vertex>::count;
    if (!vertices || count < 3 || !raster_pixels)
        return;

    int top, bottom;
    if (count == 3)
        find_top_bottom3(vertices, top, bottom);
    else
        find_top_bottom(vertices, count, top, bottom);
    if (top == bottom)
        return;

    const pixel_bounds& bounds = clip_pixel_bounds();
    if (bounds.col_end <= bounds.col_min || bounds.row_end <= bounds.row_min)
        return;

    if (count == 3) {
        scan_triangle(vertices, top, bottom, bounds, gradients, span, inside_walk);
        return;
    }

    edge_walker<N> left{}, right{};
    left.current = right.current = top;
    if (!advance<false>(right, vertices, count, bottom))
        return;
    if (!advance<true>(left, vertices, count, bottom))
        return;

    int64_t row = fixed_ceil(vertices[top].y);
    for (;;) {
        // Rows until one walker's edge ends. Both walkers also step after the
        // last of these rows; a walker whose edge has ended is set up afresh
        // by advance, which overwrites it.
        const int64_t run = left.rows < right.rows ? left.rows : right.rows;
        if (!walk_rows<false, N>(left, right, row, run, bounds, gradients, span))
            return;
        row += run;

        right.rows -= run;
        if (right.rows <= 0 && !advance<false>(right, vertices, count, bottom))
            return;
        left.rows -= run;
        if (left.rows <= 0 && !advance<true>(left, vertices, count, bottom))
            return;
    }
}
