// display.cpp: the intro's display: 320x200, sharply enlarged.
#include "display.h"

#include "fatal.h"
#include "frame_geometry.h"
#include "sdlptc_console.h"

void display_open(_kynPTC& console, int window_scale)
{
    const int scaled = window_scale > 0 ? window_scale : window_scale == 0 ? SCALED_FULLSCREEN : SCALED_WINDOW_AUTO;
    if (!console.openScaled(FRAME_WIDTH, FRAME_HEIGHT, MODE_32BPP, scaled) &&
        !console.openScaled(FRAME_WIDTH, FRAME_HEIGHT, MODE_16BPP, scaled))
        fatal_failure("could not initialize %dx%d 320x200 32/16bpp mode!", FRAME_WIDTH, FRAME_HEIGHT);
}
