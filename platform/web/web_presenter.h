// web_presenter.h: the browser's backend of the presenter seam: the screen
// is a 320x200 surface of the intro's own, and an update puts its rectangle
// on the page's canvas, which the page enlarges (by CSS, nearest pixel).
#pragma once

#include "presenter.h"

// A presenter of a width x height 32-bit screen for the page's canvas; null
// when the surface cannot be had.
presenter* web_presenter_open(int width, int height);
