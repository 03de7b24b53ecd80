// host_window_presenter.cpp: presenting in another program's window.
#include "host_window_presenter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <new>

#include "x_band_presenter.h"
#include "x_picture.h"

namespace {

// Xlib has one error handler per process: errors of the host's connection
// end the presentation, the others go where they went before.
Display* watched = nullptr;
// Raised by note_error() and lowered only by watch(), so one failed request marks the connection
// for as long as it is watched.
int watched_failed = 0;
XErrorHandler previous_handler = nullptr;

// X errors arrive some time after the request that caused them, so the handler only leaves a note
// for open_on() and follow() to find. Xlib's default handler would print a message and exit the
// process.
int note_error(Display* display, XErrorEvent* error)
{
    if (display == watched) {
        watched_failed = 1;
        return 0;
    }
    return previous_handler ? previous_handler(display, error) : 0;
}

void watch(Display* display)
{
    watched = display;
    watched_failed = 0;
    previous_handler = XSetErrorHandler(note_error);
}

void unwatch(Display* display)
{
    // The sync brings in errors of requests still under way while note_error() is installed. With
    // the old handler already back, a late one could end the process.
    XSync(display, False);
    XSetErrorHandler(previous_handler);
    XCloseDisplay(display);
    watched = nullptr;
    previous_handler = nullptr;
}

// The whole screen on a window of any size: a window smaller than it shows
// its middle.
present_layout host_layout(const SDL_Surface* screen, int width, int height)
{
    // The wanted scale is a bound too large to matter in practice, which leaves the window's size
    // to decide.
    present_layout l = present_centred(screen->w, screen->h, 1 << 14, width, height);
    // The origin turns negative here: a 640 x 480 screen on a 500 x 300 window gets -70, -90, so
    // 70 columns are cut off at each side and 90 rows at top and bottom.
    if (l.scale < 1)
        l = {width, height, 1, (width - screen->w) / 2, (height - screen->h) / 2};
    return l;
}

class host_window_presenter : public x_band_presenter {
public:
    // Takes over the screen, the picture and the connection. There is no video surface, hence the
    // null.
    host_window_presenter(SDL_Surface* screen, const present_layout& layout, x_picture* picture, Display* display,
                          Window window)
        : x_band_presenter(screen, nullptr, layout, picture), display_(display), window_(window)
    {
    }
    ~host_window_presenter() override
    {
        // The bands go before the connection they were made on.
        drop_picture();
        unwatch(display_);
    }
    int lost() override
    {
        // Events are read here too, so a caller learns that the window is gone even when it draws
        // nothing.
        follow();
        return lost_;
    }

protected:
    void put(int x, int y, int w, int h, int whole) override
    {
        follow();
        if (!lost_)
            x_band_presenter::put(x, y, w, h, whole);
    }

private:
    // The host's news since the last frame: a new size, something to show
    // again, the window gone.
    void follow()
    {
        // Loss is final: from here on the connection's events are no longer read.
        if (lost_)
            return;
        present_layout l = layout();
        int resized = 0;
        // XPending returns 0 instead of waiting, so XNextEvent is called only with an event queued
        // and cannot block the frame. Reading the connection can also deliver errors to
        // note_error(), which is why watched_failed is tested after the loop.
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == DestroyNotify && event.xdestroywindow.window == window_) {
                lost_ = 1;
            } else if (event.type == ConfigureNotify && event.xconfigure.window == window_) {
                // A window that only moved sends this event too, with its size unchanged. Several
                // changes in one batch add up to a single renewal at the last size; 800 to 900 and
                // back to 800 still counts as one.
                resized |= event.xconfigure.width != l.display_width || event.xconfigure.height != l.display_height;
                l.display_width = event.xconfigure.width;
                l.display_height = event.xconfigure.height;
            } else if (event.type == Expose) {
                // When reached through put(), this asks for the next update to be a full one,
                // since present() has already taken the flag for the current one.
                redraw_all();
            }
        }
        if (watched_failed)
            lost_ = 1;
        if (lost_ || !resized)
            return;
        const present_layout now = host_layout(surface(), l.display_width, l.display_height);
        if (!renew_picture(now, display_, window_))
            lost_ = 1;
    }

    Display* display_;
    Window window_;
    int lost_ = 0;
};

int usable_visual(const XWindowAttributes& a)
{
    // The screen's surface is built from the visual's colour masks, so visuals that work through a
    // colour map are refused.
    const Visual* v = a.visual;
    return v && (v->c_class == TrueColor || v->c_class == DirectColor) && a.depth >= 24;
}

presenter* open_on(Display* display, Window window, int width, int height, const char** why)
{
    XWindowAttributes a;
    // This call waits for the server's answer, so a bad window id is known at once.
    if (!XGetWindowAttributes(display, window, &a) || watched_failed) {
        *why = "no such window";
        return nullptr;
    }
    // Asks for the events that follow() handles; size changes from here on wait in the queue until
    // it runs.
    XSelectInput(display, window, StructureNotifyMask | ExposureMask);
    if (!usable_visual(a)) {
        *why = "the window is not of 24-bit colour";
        return nullptr;
    }
    SDL_Surface* screen = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 32, static_cast<Uint32>(a.visual->red_mask),
                                               static_cast<Uint32>(a.visual->green_mask),
                                               static_cast<Uint32>(a.visual->blue_mask), 0);
    if (!screen) {
        *why = "out of memory";
        return nullptr;
    }
    SDL_FillRect(screen, nullptr, 0);
    const present_layout layout = host_layout(screen, a.width, a.height);
    x_picture* picture = x_band_picture(screen, layout, display, window);
    // Waits until the server has handled the requests so far, so that their errors show in
    // watched_failed before it is tested.
    XSync(display, False);
    if (!picture || watched_failed) {
        *why = watched_failed ? "the window went away" : "no shared memory with the X server";
        x_picture_close(picture);
        SDL_FreeSurface(screen);
        return nullptr;
    }
    // On success the presenter owns all of it; on failure the connection stays with the caller,
    // which closes it through unwatch().
    presenter* p = new (std::nothrow) host_window_presenter(screen, layout, picture, display, window);
    if (!p) {
        *why = "out of memory";
        x_picture_close(picture);
        SDL_FreeSurface(screen);
    }
    return p;
}

}  // namespace

presenter* host_window_presenter_open(int width, int height, unsigned long window, const char** why)
{
    const char* ignored = nullptr;
    if (!why)
        why = &ignored;
    // There is one `watched` and one saved handler, so a second window would overwrite the first
    // one's.
    if (watched) {
        *why = "another window is being drawn into";
        return nullptr;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        *why = "cannot open the X display";
        return nullptr;
    }
    // Must precede open_on(), whose first request already fails if the window does not exist.
    watch(display);
    presenter* p = open_on(display, window ? static_cast<Window>(window) : DefaultRootWindow(display), width, height, why);
    if (!p)
        unwatch(display);
    return p;
}
