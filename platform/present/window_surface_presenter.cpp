// window_surface_presenter.cpp: presenting into SDL 2's window surface.
#include "window_surface_presenter.h"

#include <new>

#include "sdl2_bridge.h"

namespace {

// The window surface, when it is the display in the mode's format.
int window_display(const SDL_Surface* video, const present_layout& l, display_pixels* out)
{
    display_pixels d;
    if (!sdl2_window_pixels(&d))
        return 0;
    const SDL_PixelFormat* f = video->format;
    if (d.width != l.display_width || d.height != l.display_height || d.bytes_per_pixel != f->BytesPerPixel ||
        d.red_mask != f->Rmask || d.green_mask != f->Gmask || d.blue_mask != f->Bmask)
        return 0;
    *out = d;
    return 1;
}

class window_surface_presenter : public sdl_enlarged_presenter {
public:
    using sdl_enlarged_presenter::sdl_enlarged_presenter;

    int shown(display_pixels* out) const override
    {
        return out && window_display(video(), layout(), out);
    }

protected:
    void put(int x, int y, int w, int h, int whole) override
    {
        const present_layout l = layout();
        display_pixels d;
        if (!window_display(video(), l, &d)) {
            // The window lost its surface for now: a mode of the display's
            // size still shows the picture; a small one all of it again once
            // the surface is back.
            if (video()->w >= l.display_width && video()->h >= l.display_height)
                sdl_enlarged_presenter::put(x, y, w, h, whole);
            else
                redraw_all();
            return;
        }
        if (whole)
            clear_around(d, l.origin_x, l.origin_y, surface()->w * l.scale, surface()->h * l.scale);
        enlarge_into(d.pixels, d.pitch, x, y, w, h);
        if (whole)
            sdl2_update_window(0, 0, d.width, d.height);
        else
            sdl2_update_window(l.origin_x + x * l.scale, l.origin_y + y * l.scale, w * l.scale, h * l.scale);
    }
};

}  // namespace

presenter* window_surface_presenter_open(SDL_Surface* screen, SDL_Surface* video, const present_layout& layout)
{
    display_pixels d;
    if (!window_display(video, layout, &d))
        return nullptr;
    return new (std::nothrow) window_surface_presenter(screen, video, layout);
}
