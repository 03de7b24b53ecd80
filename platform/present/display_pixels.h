// display_pixels.h: pixels of the display that this process holds.
#pragma once

#include <cstdint>

// Pixels of the display that this process holds (a window surface, the
// video mode's surface): what was shown can be read back from them.
struct display_pixels {
    uint8_t* pixels;
    int width;
    int height;
    int pitch;
    int bytes_per_pixel;
    uint32_t red_mask;
    uint32_t green_mask;
    uint32_t blue_mask;
};
