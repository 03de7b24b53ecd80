// x_band_presenter.cpp: presenting in bands put by the X server.
#include "x_band_presenter.h"

#include <new>

#include "x_picture.h"

namespace {

// Bands of about 2 MB: large enough that a put costs little besides its
// copy, small enough to stay in the cache from being drawn to being copied.
constexpr long BAND_BYTES = 2L << 20;

}  // namespace

x_band_presenter::x_band_presenter(SDL_Surface* screen, SDL_Surface* video, const present_layout& layout,
                                   x_picture* picture)
    : enlarged_screen(screen, video, layout), picture_(picture)
{
}

x_band_presenter::~x_band_presenter()
{
    x_picture_close(picture_);
}

void x_band_presenter::put(int x, int y, int w, int h, int whole)
{
    if (!picture_)
        return;
    const present_layout l = layout();
    const SDL_Surface* s = surface();
    if (whole)
        x_picture_clear_around(picture_, l.origin_x, l.origin_y, s->w * l.scale, s->h * l.scale);
    display_pixels band;
    for (int row = 0; row < h && x_picture_band(picture_, &band);) {
        int rows = band.height / l.scale;
        if (rows > h - row)
            rows = h - row;
        enlarge(x, y + row, w, rows, band.pixels, band.pitch);
        if (!x_picture_send(picture_, l.origin_x + x * l.scale, l.origin_y + (y + row) * l.scale, w * l.scale,
                            rows * l.scale))
            break;
        row += rows;
    }
    // No wait for the server's copy of the last bands: it runs while the
    // frame loop goes on, and the next frame's bands wait for it if need be.
}

int x_band_presenter::renew_picture(const present_layout& layout, Display* display, Window window)
{
    // Closed first: only one set of segments at a time.
    drop_picture();
    picture_ = x_band_picture(surface(), layout, display, window);
    relayout(layout);
    return picture_ != nullptr;
}

void x_band_presenter::drop_picture()
{
    x_picture_close(picture_);
    picture_ = nullptr;
}

x_picture* x_band_picture(const SDL_Surface* screen, const present_layout& layout, Display* display, Window window)
{
    const SDL_PixelFormat* f = screen->format;
    if (f->BytesPerPixel != 4 || layout.scale < 1)
        return nullptr;
    const int width = screen->w, height = screen->h, scale = layout.scale;
    long rows = BAND_BYTES / (4L * width * scale * scale);
    if (rows < 1)
        rows = 1;
    if (rows > height)
        rows = height;
    const int band_width = width * scale, band_rows = static_cast<int>(rows) * scale;
    if (!display)
        return x_picture_open(band_width, band_rows, f->Rmask, f->Gmask, f->Bmask);
    return x_picture_open_on(display, window, band_width, band_rows, f->Rmask, f->Gmask, f->Bmask);
}

presenter* x_band_presenter_open(SDL_Surface* screen, SDL_Surface* video, const present_layout& layout)
{
    x_picture* picture = x_band_picture(screen, layout, nullptr, 0);
    if (!picture)
        return nullptr;
    presenter* p = new (std::nothrow) x_band_presenter(screen, video, layout, picture);
    if (!p)
        x_picture_close(picture);
    return p;
}
