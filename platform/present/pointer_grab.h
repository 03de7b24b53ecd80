// pointer_grab.h: letting the pointer leave a full-screen window.
#pragma once

// SDL 1.2 confined the pointer to a full-screen window (and, with the cursor
// hidden, took it over for relative motion); the compatibility layer keeps
// that behaviour through SDL 2 and offers no setting against it. This undoes
// both in SDL 2 (through the bridge, sdl2_bridge.cpp) and keeps the cursor
// hidden over the window. Without SDL 2 underneath it does nothing.
void pointer_grab_release();
