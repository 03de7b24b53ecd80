// sdl_presenter.cpp: presenting through SDL 1.2's SDL_UpdateRect, the path
// that works on every display.
#include "sdl_presenter.h"

#include <new>


namespace {

// Shows a surface through SDL_UpdateRect, either as it stands or enlarged into the video mode. The
// plain class owns its surface and only passes rectangles on to SDL. The enlarged put locks the
// video surface, scales the rectangle into it, unlocks it, then updates the place it covers. Both
// answer shown through video_pixels.
class plain_presenter : public presenter {
public:
    explicit plain_presenter(SDL_Surface* video) : video_(video) {}
    ~plain_presenter() override { SDL_FreeSurface(video_); }
    SDL_Surface* surface() const override { return video_; }
    present_layout layout() const override { return {video_->w, video_->h, 1, 0, 0}; }
    void update_all() override { SDL_UpdateRect(video_, 0, 0, 0, 0); }
    void update(int x, int y, int w, int h) override
    {
        SDL_UpdateRect(video_, x, y, static_cast<Uint32>(w), static_cast<Uint32>(h));
    }
    void redraw_all() override {}
    int shown(display_pixels* out) const override { return video_pixels(video_, out); }

private:
    SDL_Surface* video_;
};

}  // namespace

// The result frees `video` when destroyed; on a null result, for want of memory, the surface is
// still the caller's.
presenter* sdl_presenter_plain(SDL_Surface* video)
{
    return new (std::nothrow) plain_presenter(video);
}

int sdl_enlarged_presenter::shown(display_pixels* out) const
{
    return video_pixels(video(), out);
}

void sdl_enlarged_presenter::put(int x, int y, int w, int h, int whole)
{
    SDL_Surface* v = video();
    if (SDL_MUSTLOCK(v) && SDL_LockSurface(v) < 0) {
        redraw_all();
        return;
    }
    enlarge_into(static_cast<uint8_t*>(v->pixels), v->pitch, x, y, w, h);
    // Unlocked before either update below: SDL 1.2 does not allow SDL_UpdateRect on a locked
    // surface.
    if (SDL_MUSTLOCK(v))
        SDL_UnlockSurface(v);
    // The black around the picture is in the mode from the start.
    if (whole) {
        SDL_UpdateRect(v, 0, 0, 0, 0);
        return;
    }
    // From screen to display pixels: at scale 3 and origin_x 240, x = 10 and w = 20 update 60
    // pixels from 270.
    const present_layout l = layout();
    SDL_UpdateRect(v, l.origin_x + x * l.scale, l.origin_y + y * l.scale, static_cast<Uint32>(w * l.scale),
                   static_cast<Uint32>(h * l.scale));
}

// Describes the pixels in place, so `out` is good only as long as the surface; on 0 it is left
// untouched.
int video_pixels(SDL_Surface* video, display_pixels* out)
{
    if (!video || !video->pixels || !out)
        return 0;
    const SDL_PixelFormat* f = video->format;
    *out = {static_cast<uint8_t*>(video->pixels), video->w, video->h, video->pitch, f->BytesPerPixel,
            f->Rmask, f->Gmask, f->Bmask};
    return 1;
}
