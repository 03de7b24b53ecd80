// display.cpp: the intro's display: 320x200, sharply enlarged, or a screen
// drawn at its own size.
#include "display.h"

#include <cstdio>

#include "fatal.h"
#include "frame_geometry.h"
#include "message_box.h"
#include "sdlptc_console.h"

namespace {

void warn_if_larger(_kynPTC& console, int width, int height)
{
    int desktop_w = 0, desktop_h = 0;
    if (console.desktopSize(&desktop_w, &desktop_h) && (width > desktop_w || height > desktop_h))
        std::fprintf(stderr, "silent-orbit: the %dx%d window is larger than the %dx%d desktop; it stands at the top-left corner\n",
                     width, height, desktop_w, desktop_h);
}

}  // namespace

void display_open(_kynPTC& console, int window_scale)
{
    const int scaled = window_scale > 0 ? window_scale : window_scale == 0 ? SCALED_FULLSCREEN : SCALED_WINDOW_AUTO;
    if (!console.openScaled(FRAME_WIDTH, FRAME_HEIGHT, MODE_32BPP, scaled) &&
        !console.openScaled(FRAME_WIDTH, FRAME_HEIGHT, MODE_16BPP, scaled)) {
        if (message_box_display_missing())
            message_box_note_no_display();
        fatal_failure("could not initialize %dx%d 320x200 32/16bpp mode!", FRAME_WIDTH, FRAME_HEIGHT);
    }
    if (window_scale > 0)
        warn_if_larger(console, FRAME_WIDTH * window_scale, FRAME_HEIGHT * window_scale);
}

void display_open_native(_kynPTC& console, int window_scale, int width, int height)
{
    if (width == DISPLAY_NATIVE && !console.desktopSize(&width, &height))
        fatal_failure("the display's size is not known; give --resolution");
    if (!frame_geometry_set(width, height))
        fatal_failure("cannot draw at %dx%d: the intro draws 320x200 to %dx%d", width, height, FRAME_MAX_WIDTH,
                      FRAME_MAX_HEIGHT);
    // The frame is presented pixel for pixel: a window of the screen's size.
    const int scaled = window_scale == 0 ? SCALED_FULLSCREEN : 1;
    if (!console.openScaled(width, height, MODE_32BPP, scaled) &&
        !console.openScaled(width, height, MODE_16BPP, scaled)) {
        if (message_box_display_missing())
            message_box_note_no_display();
        fatal_failure("could not initialize %dx%d 32/16bpp mode!", width, height);
    }
    if (window_scale != 0)
        warn_if_larger(console, width, height);
}
