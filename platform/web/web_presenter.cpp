// web_presenter.cpp: updates go to the page as the screen's pixels and the
// rectangle to put.
#include "web_presenter.h"

#include <emscripten.h>

#include <new>

EM_JS(void, web_put_rect, (const void* pixels, int pitch, int x, int y, int w, int h),
      { Module.introShow(pixels, pitch, x, y, w, h); });

namespace {

class web_presenter : public presenter {
public:
    explicit web_presenter(SDL_Surface* screen) : screen_(screen) {}
    ~web_presenter() override { SDL_FreeSurface(screen_); }
    SDL_Surface* surface() const override { return screen_; }
    // The page enlarges the canvas itself: here the screen is the display.
    present_layout layout() const override { return {screen_->w, screen_->h, 1, 0, 0}; }
    void update_all() override { update(0, 0, screen_->w, screen_->h); }
    void update(int x, int y, int w, int h) override
    {
        // As SDL_UpdateRect: all zero means the whole screen.
        if (x == 0 && y == 0 && w == 0 && h == 0) {
            w = screen_->w;
            h = screen_->h;
        }
        web_put_rect(screen_->pixels, screen_->pitch, x, y, w, h);
    }
    // The canvas keeps what it was given.
    void redraw_all() override {}
    int shown(display_pixels* out) const override
    {
        if (!out)
            return 0;
        *out = {static_cast<uint8_t*>(screen_->pixels), screen_->w, screen_->h, screen_->pitch, 4,
                screen_->format->Rmask, screen_->format->Gmask, screen_->format->Bmask};
        return 1;
    }

private:
    SDL_Surface* screen_;
};

}  // namespace

presenter* web_presenter_open(int width, int height)
{
    SDL_Surface* screen = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    if (!screen)
        return nullptr;
    presenter* p = new (std::nothrow) web_presenter(screen);
    if (!p)
        SDL_FreeSurface(screen);
    return p;
}
