// sdl_presenter.h: SDL 1.2's own updates of the video mode: the screen is
// the mode itself, or is enlarged into a mode of the display's size.
#pragma once

#include "enlarged_screen.h"

// The video mode is the screen.
presenter* sdl_presenter_plain(SDL_Surface* video);

// `screen` (taken over) enlarged into `video`, which is at least as large as
// the layout's display.
class sdl_enlarged_presenter : public enlarged_screen {
public:
    using enlarged_screen::enlarged_screen;
    int shown(display_pixels* out) const override;

protected:
    void put(int x, int y, int w, int h, int whole) override;
};

// The video mode's pixels as the display's.
int video_pixels(SDL_Surface* video, display_pixels* out);
