// raster_test_surface.h: render targets for the rasterizer tests: a
// 320x200 surface inside a guard band, with the clip rectangle set for it.
#pragma once

#include <cstdint>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "raster.h"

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
