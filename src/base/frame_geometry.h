// frame_geometry.h: the frame every layer draws into: its size, the part of
// it that reaches the screen and the rasterizer's clip rectangle, which
// leave a 10-pixel border that is never drawn.
#pragma once

#include <cstdint>

constexpr int32_t FRAME_WIDTH = 320;
constexpr int32_t FRAME_HEIGHT = 200;

// Presented on the display: x 10..305, y 10..189.
constexpr int32_t PRESENT_X = 10;
constexpr int32_t PRESENT_Y = 10;
constexpr int32_t PRESENT_WIDTH = 296;
constexpr int32_t PRESENT_HEIGHT = 180;

// The scene's clip rectangle (the rasterizer draws columns 10..309, rows
// 10..189 with it).
constexpr float CLIP_X_MIN = 10.0f;
constexpr float CLIP_Y_MIN = 10.0f;
constexpr float CLIP_X_MAX = 310.0f;
constexpr float CLIP_Y_MAX = 190.0f;

// The screen sizes a frame can be drawn at, bars included.
constexpr int32_t FRAME_MAX_WIDTH = 7680;
constexpr int32_t FRAME_MAX_HEIGHT = 4320;

// The same frame drawn at another size: a 16:10 picture centred on a screen
// of any shape, every pixel-sized quantity of the 320x200 frame scaled to
// it. At 320x200 every member is the classic value above.
struct frame_geometry {
    int32_t screen_width;   // the display or the recording, bars included
    int32_t screen_height;
    int32_t picture_x;      // the frame's top-left corner on the screen
    int32_t picture_y;
    int32_t width;          // the frame surfaces
    int32_t height;
    float scale_x;          // frame pixels per 320x200 pixel
    float scale_y;
    int32_t present_x, present_y, present_width, present_height;  // within the frame
    float clip_x_min, clip_y_min, clip_x_max, clip_y_max;
    float centre_x;         // where the projection's axis meets the frame
    float centre_y;
    int32_t glyph_scale;    // whole factor of the 8x8 glyphs
    int32_t drift;          // pixels the previous frame moves left in the blend
};

// The geometry of a width x height screen: 1, or 0 (and *out untouched)
// outside 320x200 .. FRAME_MAX_WIDTH x FRAME_MAX_HEIGHT.
int frame_geometry_for(int width, int height, frame_geometry* out);

// The geometry the intro draws with: 320x200 until set.
const frame_geometry& frame_geometry_current();
// 0 and nothing changed for a size frame_geometry_for refuses.
int frame_geometry_set(int width, int height);

// Where a 320x200 pixel edge at `edge` (0..320 or 0..200) falls on a frame
// of `scale` pixels per classic pixel: a whole pixel edge, so that the
// blocks of classic pixels tile the frame.
int32_t frame_edge(int32_t edge, float scale);
