// window_surface_presenter.cpp: presenting into SDL 2's window surface.
#include "window_surface_presenter.h"

#include <new>

#include "sdl2_bridge.h"

namespace {

// The window surface, when it is the display in the mode's format. Asking
// for it each time costs a call, no look-up: SDL 2 makes a new one where
// the window changed size.
int window_display(const sdl2_bridge* b, void* window, const SDL_Surface* video, const present_layout& l,
                   display_pixels* out)
{
    const sdl2_surface* s = b->get_window_surface(window);
    if (!s || !s->pixels || !s->format)
        return 0;
    const SDL_PixelFormat* f = video->format;
    if (s->w != l.display_width || s->h != l.display_height || s->format->bytes_per_pixel != f->BytesPerPixel ||
        s->format->red_mask != f->Rmask || s->format->green_mask != f->Gmask || s->format->blue_mask != f->Bmask)
        return 0;
    *out = {static_cast<uint8_t*>(s->pixels), s->w, s->h, s->pitch, s->format->bytes_per_pixel,
            s->format->red_mask, s->format->green_mask, s->format->blue_mask};
    return 1;
}

class window_surface_presenter : public sdl_enlarged_presenter {
public:
    window_surface_presenter(SDL_Surface* screen, SDL_Surface* video, const present_layout& layout,
                             const sdl2_bridge* bridge, void* window)
        : sdl_enlarged_presenter(screen, video, layout), bridge_(bridge), window_(window)
    {
    }

    int shown(display_pixels* out) const override
    {
        return out && window_display(bridge_, window_, video(), layout(), out);
    }

protected:
    void put(int x, int y, int w, int h, int whole) override
    {
        const present_layout l = layout();
        display_pixels d;
        if (!window_display(bridge_, window_, video(), l, &d)) {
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
        const sdl2_rect rect = whole ? sdl2_rect{0, 0, d.width, d.height}
                                     : sdl2_rect{l.origin_x + x * l.scale, l.origin_y + y * l.scale, w * l.scale, h * l.scale};
        bridge_->update_window_surface_rects(window_, &rect, 1);
    }

private:
    const sdl2_bridge* bridge_;
    void* window_;
};

}  // namespace

presenter* window_surface_presenter_open(SDL_Surface* screen, SDL_Surface* video, const present_layout& layout)
{
    const sdl2_bridge* b = sdl2_bridge_get();
    void* window = b ? b->compat_window() : nullptr;
    display_pixels d;
    if (!window || !window_display(b, window, video, layout, &d))
        return nullptr;
    return new (std::nothrow) window_surface_presenter(screen, video, layout, b, window);
}
