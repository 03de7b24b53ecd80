// window_surface.h: the pixels of the window itself, under the compatibility
// layer's own copy of the screen.
#pragma once

#include <cstdint>

// SDL 1.2's screen is, behind the compatibility layer, a surface of its own
// that each update copies into a texture, which the next event pump stretches
// over the whole window and sends to the X server: three passes over the
// desktop per frame. Drawing into SDL 2's window surface and updating only a
// rectangle of it sends just that rectangle. Without SDL 2 underneath, or
// without a window surface, these find nothing.
struct window_pixels {
    uint8_t* pixels;
    int width;
    int height;
    int pitch;
    int bytes_per_pixel;
    uint32_t red_mask;
    uint32_t green_mask;
    uint32_t blue_mask;
};

// 1 and `out` filled when the window has a surface that can be drawn into.
int window_surface_get(window_pixels* out);

// Shows x, y, width, height of the window surface; 1 on success.
int window_surface_update(int x, int y, int width, int height);

// Makes the window width x height at the desktop's corner, borderless and
// full screen on the desktop as SDL 2 means it, so that a small video mode
// can be shown on the whole desktop through the window surface alone. 1 when
// the window is then that size.
int window_surface_cover(int width, int height);
