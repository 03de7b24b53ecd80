// host.h: the intro inside another program's window, the way screensaver
// hosts run their programs: no window or input of its own, stopped by
// SIGTERM.
#pragma once

class _kynPTC;

// First thing, before SDL starts, with the host's `window` (0: the root
// window): SIGTERM only sets a flag for the frame loop, and SDL's video
// opens no window or connection of its own.
void host_prepare(unsigned long window);

// The console's screen in that window; one line and status 1 when it
// cannot be drawn into.
void host_display_open(_kynPTC& console);

// The frame loop's stop: SIGTERM came, or the window went away.
int host_stop_requested();
