// raster_test_surface.h: render targets for the rasterizer tests: a
// 320x200 surface inside a guard band, with the clip rectangle set for it.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "raster.h"
#include "simd.h"

constexpr int SURFACE_W = 320;
constexpr int SURFACE_H = 200;
constexpr uint32_t BACKGROUND = 0xDEADBEEF;  // never a pixel a filler writes in these tests

using PixelSet = std::set<std::pair<int, int>>;  // (x, y)

// 32-bit surface with GUARD extra pixels on every side; raster_pixels points
// at its (0, 0). Any write beyond the clip rectangle shows as a changed
// background pixel; writes past the guard band trip the sanitizer.
struct GuardedSurface {
    static constexpr int GUARD = 16;
    static constexpr int W = SURFACE_W + 2 * GUARD;
    static constexpr int H = SURFACE_H + 2 * GUARD;
    std::vector<uint32_t> pixels;

    GuardedSurface() : pixels(static_cast<size_t>(W) * H, BACKGROUND) { bind(); }

    void bind()
    {
        raster_pixels = &pixels[static_cast<size_t>(GUARD) * W + GUARD];
        raster_pitch = W * 4;
    }
    void clear() { std::fill(pixels.begin(), pixels.end(), BACKGROUND); }
    uint32_t at(int x, int y) const
    {
        return pixels[static_cast<size_t>(y + GUARD) * W + (x + GUARD)];
    }
    // Row y, indexed by x from -GUARD.
    const uint32_t* row(int y) const { return &pixels[static_cast<size_t>(y + GUARD) * W + GUARD]; }
    // Pixels that differ from the background, in surface coordinates.
    PixelSet drawn() const
    {
        PixelSet set;
        for (int y = -GUARD; y < SURFACE_H + GUARD; ++y)
            for (int x = -GUARD; x < SURFACE_W + GUARD; ++x)
                if (at(x, y) != BACKGROUND)
                    set.insert({x, y});
        return set;
    }
};

// The same for one byte per pixel (the 8-bit fillers).
struct GuardedSurface8 {
    static constexpr int GUARD = 16;
    static constexpr int W = SURFACE_W + 2 * GUARD;
    static constexpr int H = SURFACE_H + 2 * GUARD;
    static constexpr uint8_t BACKGROUND8 = 0xA5;
    std::vector<uint32_t> storage;  // word-sized so raster_pixels is aligned

    GuardedSurface8() : storage(static_cast<size_t>(W) * H / 4 + 1) { clear(); bind(); }

    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(storage.data()); }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(storage.data()); }
    void bind()
    {
        raster_pixels = reinterpret_cast<uint32_t*>(bytes() + static_cast<size_t>(GUARD) * W + GUARD);
        raster_pitch = W;
    }
    void clear() { std::memset(bytes(), BACKGROUND8, static_cast<size_t>(W) * H); }
    uint8_t at(int x, int y) const { return bytes()[static_cast<size_t>(y + GUARD) * W + (x + GUARD)]; }
    const uint8_t* row(int y) const { return bytes() + static_cast<size_t>(y + GUARD) * W + GUARD; }
    PixelSet drawn() const
    {
        PixelSet set;
        for (int y = -GUARD; y < SURFACE_H + GUARD; ++y)
            for (int x = -GUARD; x < SURFACE_W + GUARD; ++x)
                if (at(x, y) != BACKGROUND8)
                    set.insert({x, y});
        return set;
    }
};

// Pixel columns and rows the clip rectangle lets a filler draw.
struct ClipPixels {
    int c0, c1, r0, r1;
};
inline ClipPixels clip_pixels()
{
    return {static_cast<int>(std::ceil(clip_x_min)), static_cast<int>(std::ceil(clip_x_max)),
            static_cast<int>(std::ceil(clip_y_min)), static_cast<int>(std::ceil(clip_y_max))};
}

// Looks for a pixel outside the clip rectangle that no longer holds the
// background; stores it in *x, *y and answers true if there is one. Rows are
// compared a run at a time against a background run.
template <class Surface, class Pixel>
bool find_stray_pixel(const Surface& s, Pixel background, int* x, int* y)
{
    const ClipPixels c = clip_pixels();
    static const std::vector<Pixel> clean(Surface::W, background);
    auto run_dirty = [&](int row, int from, int to) {
        if (to <= from)
            return false;
        const Pixel* p = &s.row(row)[from];
        if (std::memcmp(p, clean.data(), static_cast<size_t>(to - from) * sizeof(Pixel)) == 0)
            return false;
        for (int k = from; k < to; ++k)
            if (s.row(row)[k] != background) {
                *x = k;
                *y = row;
                return true;
            }
        return false;
    };
    const int lo = -Surface::GUARD, hi_x = SURFACE_W + Surface::GUARD, hi_y = SURFACE_H + Surface::GUARD;
    for (int row = lo; row < hi_y; ++row) {
        if (row >= c.r0 && row < c.r1) {
            if (run_dirty(row, lo, std::max(lo, std::min(c.c0, hi_x))) ||
                run_dirty(row, std::min(hi_x, std::max(c.c1, lo)), hi_x))
                return true;
        } else if (run_dirty(row, lo, hi_x)) {
            return true;
        }
    }
    return false;
}

// Puts the background back inside the clip rectangle (enough once
// find_stray_pixel has found the rest clean).
template <class Surface, class Pixel>
void restore_inside(Surface& s, Pixel background)
{
    const ClipPixels c = clip_pixels();
    for (int row = std::max(c.r0, -Surface::GUARD); row < std::min(c.r1, SURFACE_H + Surface::GUARD); ++row) {
        Pixel* p = const_cast<Pixel*>(s.row(row));
        std::fill(p + std::max(c.c0, -Surface::GUARD), p + std::min(c.c1, SURFACE_W + Surface::GUARD), background);
    }
}

inline void set_clip(float x0, float y0, float x1, float y1)
{
    clip_x_min = x0;
    clip_y_min = y0;
    clip_x_max = x1;
    clip_y_max = y1;
}

// Pixels of the rectangle columns x0 .. x1 - 1, rows y0 .. y1 - 1.
inline PixelSet rect_pixels(int x0, int y0, int x1, int y1)
{
    PixelSet set;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            set.insert({x, y});
    return set;
}

inline int32_t fx(double v) { return static_cast<int32_t>(v * 65536.0); }

// A counter-clockwise triangle inside the surface, from slivers to most of
// it, so that spans of every length and phase come up.
template <class Vertex>
std::array<Vertex, 3> random_triangle(std::mt19937& rng)
{
    std::uniform_real_distribution<double> x(0, SURFACE_W), y(0, SURFACE_H);
    std::array<Vertex, 3> t{};
    for (Vertex& p : t) {
        p.x = fx(x(rng));
        p.y = fx(y(rng));
    }
    const int64_t cross = int64_t(t[1].x - t[0].x) * (t[2].y - t[0].y) - int64_t(t[2].x - t[0].x) * (t[1].y - t[0].y);
    if (cross > 0)
        std::swap(t[1], t[2]);
    return t;
}

// Runs draw(name) with each span loop this build and processor have: the
// AVX2 twins where the processor has them, and the SSE2 or plain loops.
template <class Draw>
void for_each_simd_twin(Draw draw)
{
#if SILENT_AVX2
    const int32_t chosen = raster_simd_avx2;
    for (int32_t avx2 : {int32_t(0), chosen}) {
        raster_simd_avx2 = avx2;
        draw(avx2 ? "AVX2" : "SSE2");
    }
    raster_simd_avx2 = chosen;
#else
    draw(SILENT_SSE2 ? "SSE2" : "plain");
#endif
}
