// x_band_presenter.cpp: presenting in bands put by the X server.
#include "x_band_presenter.h"

#include <new>

#include "x_picture.h"

namespace {

// Bands of about 2 MB: large enough that a put costs little besides its
// copy, small enough to stay in the cache from being drawn to being copied.
constexpr long BAND_BYTES = 2L << 20;

class x_band_presenter : public enlarged_screen {
public:
    x_band_presenter(SDL_Surface* screen, SDL_Surface* video, const present_layout& layout, x_picture* picture)
        : enlarged_screen(screen, video, layout), picture_(picture)
    {
    }
    ~x_band_presenter() override { x_picture_close(picture_); }
    int shown(display_pixels*) const override { return 0; }

protected:
    void put(int x, int y, int w, int h, int whole) override
    {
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

private:
    x_picture* picture_;
};

}  // namespace

presenter* x_band_presenter_open(SDL_Surface* screen, SDL_Surface* video, const present_layout& layout)
{
    const SDL_PixelFormat* f = screen->format;
    if (f->BytesPerPixel != 4)
        return nullptr;
    const int width = screen->w, height = screen->h, scale = layout.scale;
    long rows = BAND_BYTES / (4L * width * scale * scale);
    if (rows < 1)
        rows = 1;
    if (rows > height)
        rows = height;
    x_picture* picture = x_picture_open(width * scale, static_cast<int>(rows) * scale, f->Rmask, f->Gmask, f->Bmask);
    if (!picture)
        return nullptr;
    presenter* p = new (std::nothrow) x_band_presenter(screen, video, layout, picture);
    if (!p)
        x_picture_close(picture);
    return p;
}
