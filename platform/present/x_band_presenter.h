// x_band_presenter.h: the screen enlarged into bands of shared memory and
// put on an X window, past SDL.
#pragma once

#include <X11/Xlib.h>

#include "enlarged_screen.h"

struct x_picture;

class x_band_presenter : public enlarged_screen {
public:
    // Takes `picture` and, as enlarged_screen, `screen` and `video`.
    x_band_presenter(SDL_Surface* screen, SDL_Surface* video, const present_layout& layout, x_picture* picture);
    ~x_band_presenter() override;
    int shown(display_pixels*) const override { return 0; }

protected:
    void put(int x, int y, int w, int h, int whole) override;
    // The layout given, with bands for it on `window` of `display` in place
    // of the present ones; 0 when none could be had: nothing is put then.
    int renew_picture(const present_layout& layout, Display* display, Window window);
    void drop_picture();

private:
    x_picture* picture_;
};

// Bands of the screen enlarged as `layout` says on `window` of `display`
// (SDL's own window when display is null); null where there are none.
x_picture* x_band_picture(const SDL_Surface* screen, const present_layout& layout, Display* display, Window window);

// `screen` (taken over) shown on the window under `video`; null without a
// local X server with shared memory and a 32-bit visual of the screen's
// masks.
presenter* x_band_presenter_open(SDL_Surface* screen, SDL_Surface* video, const present_layout& layout);
