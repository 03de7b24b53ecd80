// display.h: opening the intro's display, full screen or in a window.
#pragma once

class _kynPTC;

// A window at the largest whole scale that fits 80 % of the desktop.
constexpr int DISPLAY_AUTO_SCALE = -1;

// 0: full screen, the picture enlarged by the largest whole factor that fits
// and centred; N > 0: a window of 320N x 200N; DISPLAY_AUTO_SCALE. 32 bits,
// or 16 when 32 are refused; when both are refused, the fatal mode message.
void display_open(_kynPTC& console, int window_scale);

// The display's size as --native asks for it.
constexpr int DISPLAY_NATIVE = -1;

// A screen of width x height (or the desktop's, with width DISPLAY_NATIVE)
// drawn at its own size: full screen (window_scale 0) or a window of that
// size. Sets frame_geometry_current to the screen; a size it refuses, or an
// unknown desktop, is fatal.
void display_open_native(_kynPTC& console, int window_scale, int width, int height);
