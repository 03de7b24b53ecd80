// presenter.h: how the console's screen reaches the display. A backend is
// chosen once, when a mode is set, and serves every update of that mode;
// none looks anything up while presenting.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "display_pixels.h"

// The picture on the display: the screen enlarged `scale` times with its
// top-left corner at origin_x, origin_y of a display_width x display_height
// area, black around it.
struct present_layout {
    int display_width;
    int display_height;
    int scale;
    int origin_x;
    int origin_y;
};

class presenter {
public:
    virtual ~presenter() = default;
    // The screen the console draws into; it lives as long as the presenter.
    virtual SDL_Surface* surface() const = 0;
    virtual present_layout layout() const = 0;
    // Shows the whole screen.
    virtual void update_all() = 0;
    // Shows x, y, w, h of the screen, as SDL_UpdateRect takes them.
    virtual void update(int x, int y, int w, int h) = 0;
    // The display lost what it showed (a covering window went away): the
    // next update shows all of it, the black around the picture too.
    virtual void redraw_all() = 0;
    // 1 and `out` filled where this process holds the display's pixels.
    virtual int shown(display_pixels* out) const = 0;
    // 1 once the display is gone (another program's window destroyed):
    // nothing is shown any more.
    virtual int lost() { return 0; }
};

// The screen of width x height enlarged by the largest whole factor up to
// `wanted_scale` that fits the display, centred.
present_layout present_centred(int width, int height, int wanted_scale, int display_width, int display_height);

// What a scaled mode asks for.
struct present_request {
    int width;  // the screen
    int height;
    int depth;
    Uint32 flags;      // SDL_SetVideoMode's; SDL_FULLSCREEN for full screen
    int mode_width;    // the video mode: the window, or the desktop in full
    int mode_height;   // screen
    int scale;         // the whole factor wanted; a smaller display gets less
    int desktop_width;
    int desktop_height;
};

// The video mode itself as the screen, every update SDL 1.2's own.
presenter* presenter_open_plain(SDL_Surface* video);

// Sets the video mode of a screen shown enlarged and centred, and presents
// it through the first backend that can: in full screen on a larger desktop
// the X server's shared-memory bands or SDL 2's window surface under a
// small mode; otherwise SDL 2's window surface, or SDL 1.2's updates of a
// mode of the display's size. Null when no mode could be set or the display
// is smaller than the screen.
presenter* presenter_open_scaled(const present_request& request);

// A 32-bit screen of width x height shown in another program's X window
// (`window`; 0 for the root window), following its size. Null, with the
// reason in `why`, where there is no such window or it cannot be drawn into.
presenter* presenter_open_host(int width, int height, unsigned long window, const char** why);
