// x_picture.h: an enlarged picture put on the X window behind SDL's video
// mode in bands of shared memory, without a window-sized buffer.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

#include "presenter.h"

// While the X server copies one band onto the window, the next is drawn
// into another: the two copies of each frame overlap, and the client holds
// three bands instead of the desktop (33 MB at 3840x2160). Three hold a
// 1920x1080 frame, which then goes out without waiting for the server. Without X
// under SDL, without shared memory, or where the window's visual is not
// 32-bit direct colour of the given masks, there is none.
struct x_picture;

// Bands of up to `width` pixels across and `rows` rows. Null where there
// is no such window.
x_picture* x_picture_open(int width, int rows, uint32_t red_mask, uint32_t green_mask, uint32_t blue_mask);
// The same on any window of `display`, a connection of the caller's own
// that outlives the picture. A band is free again once the server has read
// the put: no completion events, which a window destroyed meanwhile would
// never send.
x_picture* x_picture_open_on(Display* display, Window window, int width, int rows, uint32_t red_mask,
                             uint32_t green_mask, uint32_t blue_mask);
// Waits for the puts still under way first.
void x_picture_close(x_picture* picture);

// The band to draw into next, once the server is done with it; 1 and `out`
// filled (`out->height` is the band's row count).
int x_picture_band(x_picture* picture, display_pixels* out);

// Puts the first width x rows pixels of the band just drawn at x, y of the
// window; 1 when sent.
int x_picture_send(x_picture* picture, int x, int y, int width, int rows);

// Black on the window outside x, y, width, height (the server fills it).
void x_picture_clear_around(x_picture* picture, int x, int y, int width, int height);
