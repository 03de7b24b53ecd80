// message_box.cpp: message box stand-in writing to standard error.
#include "message_box.h"

#include <X11/Xlib.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "messages.h"

namespace {

int note_no_display = 0;

// Standard output and error reach one file (a terminal, a pipe, a log).
int same_destination(FILE* a, FILE* b)
{
    const int fa = a ? fileno(a) : -1;
    const int fb = b ? fileno(b) : -1;
    struct stat sa, sb;
    if (fa < 0 || fb < 0 || fstat(fa, &sa) != 0 || fstat(fb, &sb) != 0)
        return 0;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The socket libwayland-client would connect to.
int wayland_reachable()
{
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name)
        name = "wayland-0";
    std::string path = name;
    if (name[0] != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime)
            return 0;
        path = std::string(runtime) + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return 0;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    const int reached = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return reached;
}

}  // namespace

void message_box(const char* text)
{
    // The banner and other messages leave their line open; on a shared
    // terminal the message would run on from them.
    if (console_line_open() && same_destination(message_out, stderr))
        std::fputc('\n', stderr);
    std::fprintf(stderr, "silent-orbit: %s\n", text ? text : "");
    if (note_no_display)
        std::fputs("no display: set DISPLAY, or record with --record\n", stderr);
    note_no_display = 0;
    std::fflush(stderr);
}

void message_box_note_no_display()
{
    note_no_display = 1;
}

int message_box_display_missing()
{
    // A driver of another kind (dummy, offscreen, kmsdrm) fails for other
    // reasons than a missing server.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && *driver && std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)
        return 0;
    if (Display* display = XOpenDisplay(nullptr)) {
        XCloseDisplay(display);
        return 0;
    }
    return !wayland_reachable();
}
