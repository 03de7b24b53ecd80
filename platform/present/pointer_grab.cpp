// pointer_grab.cpp: the full-screen grab undone through SDL 2's own calls.
#include "pointer_grab.h"

#include "sdl2_bridge.h"

void pointer_grab_release()
{
    const sdl2_bridge* b = sdl2_bridge_get();
    if (!b)
        return;
    if (b->get_relative_mouse_mode())
        b->set_relative_mouse_mode(0);
    if (void* window = b->get_grabbed_window())
        b->set_window_grab(window, 0);
    b->show_cursor(0);
}
