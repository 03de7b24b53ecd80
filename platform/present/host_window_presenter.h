// host_window_presenter.h: the screen in a window that another program
// made and owns, as screensaver hosts hand their programs one.
#pragma once

#include "presenter.h"

// Draws over a connection of its own in shared-memory bands, enlarged by
// the largest whole factor that fits and centred, black around, and
// follows the window's size. Once the window is destroyed, or any request
// on it fails, it is lost(): quietly, without X's error message. One at a
// time: it holds the process's X error handler.
presenter* host_window_presenter_open(int width, int height, unsigned long window, const char** why);
