// display.h: opening the intro's display, full screen or in a window.
#pragma once

class _kynPTC;

// A window at the largest whole scale that fits 80 % of the desktop.
constexpr int DISPLAY_AUTO_SCALE = -1;

// 0: full screen, the picture enlarged by the largest whole factor that fits
// and centred; N > 0: a window of 320N x 200N; DISPLAY_AUTO_SCALE. 32 bits,
// or 16 when 32 are refused; when both are refused, the fatal mode message.
void display_open(_kynPTC& console, int window_scale);
