// display.cpp: the intro's display: 320x200, sharply enlarged.
#include "display.h"

#include <cstdio>

#include "fatal.h"
#include "frame_geometry.h"
#include "message_box.h"
#include "sdlptc_console.h"

void display_open(_kynPTC& console, int window_scale)
{
    const int scaled = window_scale > 0 ? window_scale : window_scale == 0 ? SCALED_FULLSCREEN : SCALED_WINDOW_AUTO;
    if (!console.openScaled(FRAME_WIDTH, FRAME_HEIGHT, MODE_32BPP, scaled) &&
        !console.openScaled(FRAME_WIDTH, FRAME_HEIGHT, MODE_16BPP, scaled)) {
        if (message_box_display_missing())
            message_box_note_no_display();
        fatal_failure("could not initialize %dx%d 320x200 32/16bpp mode!", FRAME_WIDTH, FRAME_HEIGHT);
    }
    int desktop_w = 0, desktop_h = 0;
    if (window_scale > 0 && console.desktopSize(&desktop_w, &desktop_h) &&
        (FRAME_WIDTH * window_scale > desktop_w || FRAME_HEIGHT * window_scale > desktop_h))
        std::fprintf(stderr, "silent-orbit: the %dx%d window is larger than the %dx%d desktop; it stands at the top-left corner\n",
                     FRAME_WIDTH * window_scale, FRAME_HEIGHT * window_scale, desktop_w, desktop_h);
}
