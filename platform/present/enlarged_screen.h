// enlarged_screen.h: what the backends that enlarge the screen themselves
// have in common: the screen of its own, the layout, and the updates cut
// down to what changed.
#pragma once

#include "presenter.h"

class enlarged_screen : public presenter {
public:
    // Takes `screen` (a surface of its own, freed here) and `video`, the
    // mode it is shown through.
    enlarged_screen(SDL_Surface* screen, SDL_Surface* video, const present_layout& layout);
    ~enlarged_screen() override;
    SDL_Surface* surface() const override { return screen_; }
    present_layout layout() const override { return layout_; }
    void update_all() override;
    void update(int x, int y, int w, int h) override;
    void redraw_all() override { whole_ = 1; }

protected:
    // Enlarges x, y, w, h of the screen (inside it, not empty) onto the
    // display; `whole` asks for the black around the picture as well.
    virtual void put(int x, int y, int w, int h, int whole) = 0;
    // The screen's rectangle enlarged into pixels laid out as the display.
    void enlarge_into(uint8_t* display, int pitch, int x, int y, int w, int h) const;
    // The same into any pixels: `to` is where pixel x, y of the screen goes.
    void enlarge(int x, int y, int w, int h, uint8_t* to, int pitch) const;
    SDL_Surface* video() const { return video_; }
    // A new layout (the display changed size): all of it is shown anew.
    void relayout(const present_layout& layout)
    {
        layout_ = layout;
        whole_ = 1;
    }

private:
    void present(int x, int y, int w, int h);

    SDL_Surface* screen_;
    SDL_Surface* video_;
    present_layout layout_;
    int whole_ = 1;                // a new mode's display is black but for nothing
    SDL_Rect drawn_ = {0, 0, 0, 0};  // what was not black at the last update
};

// Black outside the picture of width x height at x, y of the pixels.
void clear_around(const display_pixels& d, int x, int y, int width, int height);
// A surface of width x height in the format (and palette) of `like`.
SDL_Surface* same_format_surface(const SDL_Surface* like, int width, int height);
