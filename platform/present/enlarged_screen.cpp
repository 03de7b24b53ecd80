// enlarged_screen.cpp: updates of a screen that a backend enlarges onto the
// display, cut down to what changed.
#include "enlarged_screen.h"

#include <cstring>

#include "upscale.h"

namespace {

// The smallest rectangle holding every pixel that is not 0 (black in the
// direct-colour formats); empty when all are.
template <typename Pixel>
SDL_Rect unblack_box(const SDL_Surface* s)
{
    // The box starts inside out, with x0 and y0 past the far edges and x1 and y1 at -1. The first
    // pixel found therefore sets all four, and an x1 still at -1 after the loop means that none
    // was found.
    int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
    for (int y = 0; y < s->h; ++y) {
        const Pixel* row = reinterpret_cast<const Pixel*>(static_cast<const uint8_t*>(s->pixels) + static_cast<long>(y) * s->pitch);
        int first = 0;
        while (first < s->w && row[first] == 0)
            ++first;
        if (first == s->w)
            continue;
        // This scan needs no bound of its own: the row holds at least the pixel at `first`, where
        // it stops at the latest.
        int last = s->w - 1;
        while (row[last] == 0)
            --last;
        if (first < x0) x0 = first;
        if (last > x1) x1 = last;
        if (y0 > y) y0 = y;
        y1 = y;
    }
    if (x1 < 0)
        return {0, 0, 0, 0};
    // x1 and y1 are the last column and row inside the box, hence the + 1: columns 3 to 7 give a
    // width of 5.
    return {static_cast<Sint16>(x0), static_cast<Sint16>(y0), static_cast<Uint16>(x1 - x0 + 1), static_cast<Uint16>(y1 - y0 + 1)};
}

SDL_Rect unite(const SDL_Rect& a, const SDL_Rect& b)
{
    // An empty rectangle must not take part, or its corner at 0, 0 would stretch the result to the
    // top left of the screen.
    if (!a.w || !a.h)
        return b;
    if (!b.w || !b.h)
        return a;
    const int x0 = a.x < b.x ? a.x : b.x;
    const int y0 = a.y < b.y ? a.y : b.y;
    // Far edges are one past the last pixel here, so no + 1 is needed: x 10, w 20 and x 25, w 10
    // give 10 to 35, a width of 25.
    const int x1 = a.x + a.w > b.x + b.w ? a.x + a.w : b.x + b.w;
    const int y1 = a.y + a.h > b.y + b.h ? a.y + a.h : b.y + b.h;
    return {static_cast<Sint16>(x0), static_cast<Sint16>(y0), static_cast<Uint16>(x1 - x0), static_cast<Uint16>(y1 - y0)};
}

}  // namespace

enlarged_screen::enlarged_screen(SDL_Surface* screen, SDL_Surface* video, const present_layout& layout)
    : screen_(screen), video_(video), layout_(layout)
{
}

enlarged_screen::~enlarged_screen()
{
    SDL_FreeSurface(screen_);
    if (video_)
        SDL_FreeSurface(video_);
}

void enlarged_screen::update_all()
{
    // What is black now and was black at the last update is black on the
    // display already: the frame's black border need not be enlarged again.
    SDL_Rect now = {0, 0, 0, 0};
    if (SDL_MUSTLOCK(screen_) && SDL_LockSurface(screen_) < 0)
        return;
    // Only pixels of 2 and 4 bytes are scanned. With other sizes the whole screen counts as drawn,
    // so each call presents all of it.
    const int bytes = screen_->format->BytesPerPixel;
    if (bytes == 4)
        now = unblack_box<uint32_t>(screen_);
    else if (bytes == 2)
        now = unblack_box<uint16_t>(screen_);
    else
        now = {0, 0, static_cast<Uint16>(screen_->w), static_cast<Uint16>(screen_->h)};
    // Released before present(), which takes the lock for itself.
    if (SDL_MUSTLOCK(screen_))
        SDL_UnlockSurface(screen_);
    // The last box is joined in so that what has turned black since is wiped from the display. If
    // columns 0 to 99 were drawn before and only 0 to 49 are now, all 100 are presented, and
    // drawn_ then shrinks to the 50.
    SDL_Rect changed = unite(now, drawn_);
    drawn_ = now;
    // Still one update per call, as callers count on.
    if (!changed.w || !changed.h)
        changed = {0, 0, 1, 1};
    present(changed.x, changed.y, changed.w, changed.h);
}

void enlarged_screen::update(int x, int y, int w, int h)
{
    // Whatever this shows may be drawn over later; the next whole update
    // must then cover it.
    if (w > 0 && h > 0)
        drawn_ = unite(drawn_, {static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w), static_cast<Uint16>(h)});
    present(x, y, w, h);
}

void enlarged_screen::present(int x, int y, int w, int h)
{
    // Cutting the left or top edge also shortens the side: x -5, w 20 becomes x 0, w 15. A
    // rectangle wholly outside ends with a side below 1 and is dropped further down.
    if (x < 0) { w += x; x = 0; }
    if (y < 0) { h += y; y = 0; }
    if (x + w > screen_->w) w = screen_->w - x;
    if (y + h > screen_->h) h = screen_->h - y;
    const int whole = whole_;
    // This comes after the clipping and before the test for emptiness, so a pending full redraw is
    // done even when the caller's rectangle is empty.
    if (whole) {
        x = y = 0;
        w = screen_->w;
        h = screen_->h;
    }
    if (w < 1 || h < 1)
        return;
    if (SDL_MUSTLOCK(screen_) && SDL_LockSurface(screen_) < 0)
        return;
    // Cleared only past the early returns, so a failed lock leaves the redraw pending. It must
    // also come before put(), which may itself ask for another full redraw through redraw_all() or
    // relayout(); clearing it afterwards would lose that.
    whole_ = 0;
    put(x, y, w, h, whole);
    if (SDL_MUSTLOCK(screen_))
        SDL_UnlockSurface(screen_);
}

void enlarged_screen::enlarge_into(uint8_t* display, int pitch, int x, int y, int w, int h) const
{
    const int bytes = screen_->format->BytesPerPixel;
    const int s = layout_.scale;
    // With the origin at 100, 50 and a scale of 2, screen pixel 10, 5 lands at column 120, row 60.
    // The screen's pixel size serves for the display too, so both must have the same one.
    enlarge(x, y, w, h,
            display + static_cast<long>(layout_.origin_y + y * s) * pitch + static_cast<long>(layout_.origin_x + x * s) * bytes,
            pitch);
}

void enlarged_screen::enlarge(int x, int y, int w, int h, uint8_t* to, int pitch) const
{
    const int bytes = screen_->format->BytesPerPixel;
    const uint8_t* from = static_cast<const uint8_t*>(screen_->pixels) + static_cast<long>(y) * screen_->pitch + x * bytes;
    upscale_nearest(from, screen_->pitch, w, h, bytes, to, pitch, layout_.scale);
}

void clear_around(const display_pixels& d, int x, int y, int width, int height)
{
    // Counts visible pixels only; padding between the row's end and the pitch is left alone.
    const size_t row = static_cast<size_t>(d.width) * static_cast<size_t>(d.bytes_per_pixel);
    for (int r = 0; r < d.height; ++r) {
        uint8_t* line = d.pixels + static_cast<long>(r) * d.pitch;
        if (r < y || r >= y + height) {
            std::memset(line, 0, row);
            continue;
        }
        // The picture must lie within the pixels' width, as these sizes are unsigned. For 100
        // pixels of 4 bytes with a picture of 80 at x 10, bytes 0 to 39 and 360 to 399 are
        // cleared.
        std::memset(line, 0, static_cast<size_t>(x) * static_cast<size_t>(d.bytes_per_pixel));
        const size_t right = static_cast<size_t>(x + width) * static_cast<size_t>(d.bytes_per_pixel);
        std::memset(line + right, 0, row - right);
    }
}

SDL_Surface* same_format_surface(const SDL_Surface* like, int width, int height)
{
    const SDL_PixelFormat* f = like->format;
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, f->BitsPerPixel, f->Rmask, f->Gmask,
                                          f->Bmask, f->Amask);
    if (s && f->palette && s->format->palette)
        SDL_SetColors(s, f->palette->colors, 0, f->palette->ncolors);
    if (s)
        SDL_FillRect(s, nullptr, 0);
    return s;
}
