// sdl2_bridge.h: the SDL 2 beneath the compatibility layer, reached through
// one table of its functions, looked up once.
#pragma once

#include <cstdint>

// SDL 2's records, declared here: its headers cannot be included beside
// SDL 1.2's. Both are fixed by SDL 2's ABI.
struct sdl2_pixel_format {
    uint32_t format;
    void* palette;
    uint8_t bits_per_pixel;
    uint8_t bytes_per_pixel;
    uint8_t padding[2];
    uint32_t red_mask;
    uint32_t green_mask;
    uint32_t blue_mask;
    uint32_t alpha_mask;
};

struct sdl2_surface {
    uint32_t flags;
    sdl2_pixel_format* format;
    int w;
    int h;
    int pitch;
    void* pixels;
};

struct sdl2_rect {
    int x, y, w, h;
};

// SDL_bool and the window handle as plain types.
struct sdl2_bridge {
    void* (*compat_window)();  // the compatibility layer's window, or null
    sdl2_surface* (*get_window_surface)(void* window);
    int (*update_window_surface_rects)(void* window, const sdl2_rect* rects, int count);
    void (*get_window_size)(void* window, int* w, int* h);
    void (*set_window_size)(void* window, int w, int h);
    void (*set_window_position)(void* window, int x, int y);
    uint32_t (*get_window_flags)(void* window);
    int (*set_window_fullscreen)(void* window, uint32_t flags);
    void (*set_window_bordered)(void* window, int bordered);
    void* (*get_grabbed_window)();
    void (*set_window_grab)(void* window, int grabbed);
    int (*get_relative_mouse_mode)();
    int (*set_relative_mouse_mode)(int enabled);
    int (*show_cursor)(int toggle);
};

// Every entry filled, or null where SDL 1.2 does not run on SDL 2 (or not
// yet: it is looked up again until it is found, then kept). Only the copy of
// SDL 2 already loaded is used, never a second; the bridge holds a reference
// to it, so the table stays valid for the whole process.
const sdl2_bridge* sdl2_bridge_get();

// The compatibility layer's window; null without the bridge or a window.
void* sdl2_window();

// Makes the window width x height at the desktop's corner, borderless and
// full screen on the desktop as SDL 2 means it, so that a small video mode
// can be shown on the whole desktop. 1 when the window is then that size.
int sdl2_cover_desktop(int width, int height);
