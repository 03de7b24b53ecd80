// presenter.cpp: the choice of a mode's presenter, made once when the mode
// is set: the first backend that can show the screen takes it.
#include "presenter.h"

#include <new>

#include "host_window_presenter.h"
#include "sdl2_bridge.h"
#include "sdl_presenter.h"
#include "upscale.h"
#include "window_surface_presenter.h"
#include "x_band_presenter.h"

present_layout present_centred(int width, int height, int wanted_scale, int display_width, int display_height)
{
    int scale = scale_filling(display_width, display_height, width, height);
    if (scale > wanted_scale)
        scale = wanted_scale;
    return {display_width, display_height, scale, (display_width - width * scale) / 2,
            (display_height - height * scale) / 2};
}

namespace {

using backend_open = presenter* (*)(SDL_Surface* screen, SDL_Surface* video, const present_layout& layout);

presenter* enlarged_on_video(SDL_Surface* screen, SDL_Surface* video, const present_layout& layout)
{
    return new (std::nothrow) sdl_enlarged_presenter(screen, video, layout);
}

// The first of `backends` that takes the screen; the screen is freed when
// none does.
presenter* first_taker(const backend_open* backends, int count, SDL_Surface* video, int width, int height,
                       const present_layout& layout)
{
    SDL_Surface* screen = same_format_surface(video, width, height);
    if (!screen)
        return nullptr;
    for (int i = 0; i < count; ++i)
        if (presenter* p = backends[i](screen, video, layout))
            return p;
    SDL_FreeSurface(screen);
    return nullptr;
}

// Full screen on a larger desktop: a mode of the screen's own size on a
// window made the desktop's, so that the compatibility layer keeps no
// desktop-sized copies, shown past SDL. Only 32-bit screens: neither the X
// bands nor the window surface take another depth.
presenter* open_covering(const present_request& r)
{
    if ((r.desktop_width == r.width && r.desktop_height == r.height) || r.depth != 32)
        return nullptr;
    // A plain borderless window, made full screen only once it is the
    // desktop's size: every change of full screen waits for a window
    // manager, which a bare server never answers.
    SDL_Surface* small = SDL_SetVideoMode(r.width, r.height, r.depth, (r.flags & ~SDL_FULLSCREEN) | SDL_NOFRAME);
    if (!small || !sdl2_cover_desktop(r.desktop_width, r.desktop_height))
        return nullptr;
    const present_layout layout = present_centred(r.width, r.height, r.scale, r.desktop_width, r.desktop_height);
    static const backend_open backends[] = {x_band_presenter_open, window_surface_presenter_open};
    return first_taker(backends, 2, small, r.width, r.height, layout);
}

}  // namespace

presenter* presenter_open_plain(SDL_Surface* video)
{
    return video ? sdl_presenter_plain(video) : nullptr;
}

presenter* presenter_open_scaled(const present_request& r)
{
    if ((r.flags & SDL_FULLSCREEN))
        if (presenter* p = open_covering(r))
            return p;
    SDL_Surface* video = SDL_SetVideoMode(r.mode_width, r.mode_height, r.depth, r.flags);
    if (!video || video->w < r.width || video->h < r.height)
        return nullptr;
    SDL_FillRect(video, nullptr, 0);
    const present_layout layout = present_centred(r.width, r.height, r.scale, video->w, video->h);
    if (layout.scale == 1 && video->w == r.width && video->h == r.height)
        return sdl_presenter_plain(video);
    static const backend_open backends[] = {window_surface_presenter_open, enlarged_on_video};
    return first_taker(backends, 2, video, r.width, r.height, layout);
}

presenter* presenter_open_host(int width, int height, unsigned long window, const char** why)
{
    return host_window_presenter_open(width, height, window, why);
}
