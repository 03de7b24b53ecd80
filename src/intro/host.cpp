// host.cpp: running inside a host's window.
#include "host.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>

#include "frame_geometry.h"
#include "sdlptc_console.h"

namespace {

volatile sig_atomic_t terminated = 0;
unsigned long host_window = 0;
_kynPTC* hosted_console = nullptr;

void note_terminate(int)
{
    terminated = 1;
}

}  // namespace

void host_prepare(unsigned long window)
{
    host_window = window;
    struct sigaction action {};
    action.sa_handler = note_terminate;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    // SDL keeps a handler that is not the default one.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
}

void host_display_open(_kynPTC& console)
{
    const unsigned long window = host_window;
    const char* why = nullptr;
    if (!console.openHosted(FRAME_WIDTH, FRAME_HEIGHT, window, &why)) {
        if (window)
            std::fprintf(stderr, "silent-orbit: cannot draw into window 0x%lx: %s\n", window, why ? why : "refused");
        else
            std::fprintf(stderr, "silent-orbit: cannot draw on the root window: %s\n", why ? why : "refused");
        std::exit(1);
    }
    hosted_console = &console;
}

int host_stop_requested()
{
    return terminated || (hosted_console && hosted_console->displayLost());
}
