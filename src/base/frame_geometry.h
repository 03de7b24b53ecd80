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
