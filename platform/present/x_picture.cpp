// x_picture.cpp: bands of shared memory put on SDL's X window.
#include "x_picture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>
#include <new>

#include "sdl_x11.h"

namespace {

// Puts pictures on an X window through a ring of shared-memory images, drawn by the client and
// copied by the server. Opening checks the display and visual, then makes and attaches each band.
// x_picture_band waits for the next band and hands out its memory; x_picture_send puts it and
// moves the ring on. A band's sent flag and request number tell whether the server may still be
// reading it; completion events or the count of processed requests clear the flag.
constexpr int BANDS = 3;

struct band {
    XShmSegmentInfo segment;
    XImage* image;
    // Set only once the server has confirmed the segment, so free_band detaches nothing the server
    // refused.
    int attached;
    int sent;               // a put whose completion has not come back yet
    unsigned long request;  // that put's request number
};

}  // namespace

struct x_picture {
    Display* display;
    Window window;
    GC gc;
    int completion;  // the event type of a finished put
    int synced;      // no completion events: a band waits for the server's reply
    int next;
    band bands[BANDS];
};

namespace {

// Shared memory only reaches a server on this machine.
int display_is_local(Display* display)
{
    // ":0" and "unix:0" pass; "localhost:10.0", as a forwarded display is often named, does not.
    const char* name = DisplayString(display);
    return name && (name[0] == ':' || std::strncmp(name, "unix:", 5) == 0);
}

// An Xlib error handler is given no pointer of the caller's, so the refusal is passed back to
// attach through this variable.
int attach_failed = 0;

int note_attach_failure(Display*, XErrorEvent*)
{
    attach_failed = 1;
    return 0;
}

// A segment the server may refuse (another user's server, a container
// without shared IPC): asked for once and confirmed before any put.
int attach(Display* display, band& b)
{
    attach_failed = 0;
    // Errors of earlier requests reach the previous handler here; the second XSync brings in the
    // attach's own error before that handler is restored.
    XSync(display, False);
    auto* previous = XSetErrorHandler(note_attach_failure);
    const Status asked = XShmAttach(display, &b.segment);
    XSync(display, False);
    XSetErrorHandler(previous);
    return asked && !attach_failed;
}

// On failure the band is left half made: open_picture then closes the whole picture, and free_band
// releases what the fields show was reached.
int make_band(x_picture* p, Visual* visual, int depth, int width, int rows, band& b)
{
    b.image = XShmCreateImage(p->display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &b.segment,
                              static_cast<unsigned>(width), static_cast<unsigned>(rows));
    if (!b.image)
        return 0;
    // x_picture_band reports 4 bytes per pixel, so an image of another size cannot be used.
    if (b.image->bits_per_pixel != 32)
        return 0;
    // The image is made first, without data, because its bytes_per_line sets the segment's size:
    // 1920 pixels of 32 bits give 7680 bytes a row, and 360 rows 2764800 bytes.
    b.segment.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(b.image->bytes_per_line) * static_cast<size_t>(rows),
                             IPC_CREAT | 0600);
    if (b.segment.shmid < 0)
        return 0;
    void* at = shmat(b.segment.shmid, nullptr, 0);
    // Gone as soon as both sides let go, even if this process dies.
    shmctl(b.segment.shmid, IPC_RMID, nullptr);
    if (at == reinterpret_cast<void*>(-1))
        return 0;
    b.segment.shmaddr = b.image->data = static_cast<char*>(at);
    // The server only reads the bands, so it is asked for no write access.
    b.segment.readOnly = True;
    b.attached = attach(p->display, b);
    return b.attached;
}

void free_band(Display* display, band& b)
{
    if (b.attached)
        XShmDetach(display, &b.segment);
    if (b.image) {
        if (b.image->data)
            shmdt(b.image->data);
        // The memory is already unmapped, so the image must not keep a pointer to it when
        // destroyed.
        b.image->data = nullptr;
        XDestroyImage(b.image);
    }
    b = band{};
}

// Pixels go out unconverted, so the masks must be equal, not merely of the same depth.
int visual_matches(const XWindowAttributes& a, uint32_t red, uint32_t green, uint32_t blue)
{
    const Visual* v = a.visual;
    return v && (v->c_class == TrueColor || v->c_class == DirectColor) && v->red_mask == red &&
           v->green_mask == green && v->blue_mask == blue;
}

// Xlib runs this on queued events while it holds the display, so it must not call Xlib.
// Completions for segments outside this picture stay queued.
Bool is_completion(Display*, XEvent* event, XPointer arg)
{
    const auto* p = reinterpret_cast<const x_picture*>(arg);
    if (event->type != p->completion)
        return False;
    const auto* done = reinterpret_cast<const XShmCompletionEvent*>(event);
    for (const band& b : p->bands)
        if (b.segment.shmseg == done->shmseg)
            return True;
    return False;
}

void note_done(x_picture* p, const XEvent& event)
{
    const auto* done = reinterpret_cast<const XShmCompletionEvent*>(&event);
    for (band& b : p->bands)
        if (b.segment.shmseg == done->shmseg)
            b.sent = 0;
}

// Takes completions off the queue until `b` is free; SDL's events stay.
// The last bands of a frame finish while SDL pumps its events, which may
// take their completions too: the server has then read a later request, as
// the event's number says, so the put is done.
void wait_for(x_picture* p, band& b)
{
    // Without events, the put is done once the server has passed its request: if the put was 120
    // and the last known is 118, one XSync round trip settles it.
    if (p->synced && b.sent) {
        if (LastKnownRequestProcessed(p->display) < b.request)
            XSync(p->display, False);
        b.sent = 0;
    }
    while (b.sent) {
        XEvent event;
        // The completion found may be another band's; note_done frees that one and the loop goes
        // on until `b` is free.
        if (XCheckIfEvent(p->display, &event, is_completion, reinterpret_cast<XPointer>(p))) {
            note_done(p, event);
        } else if (LastKnownRequestProcessed(p->display) >= b.request) {
            b.sent = 0;
        } else {
            // Blocks, so it comes last: the queue holds no completion and the server is not known
            // to have reached the put.
            XIfEvent(p->display, &event, is_completion, reinterpret_cast<XPointer>(p));
            note_done(p, event);
        }
    }
}

x_picture* open_picture(Display* display, Window window, int synced, int width, int rows, uint32_t red_mask,
                        uint32_t green_mask, uint32_t blue_mask)
{
    if (width < 1 || rows < 1 || !display_is_local(display) || !XShmQueryExtension(display))
        return nullptr;
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, window, &a) || !visual_matches(a, red_mask, green_mask, blue_mask))
        return nullptr;
    // Zeroed, so that x_picture_close can run after a failure at any later step.
    auto* p = new (std::nothrow) x_picture{};
    if (!p)
        return nullptr;
    p->display = display;
    p->window = window;
    p->synced = synced;
    // The server assigns extension event numbers, so the type is worked out for each display.
    p->completion = XShmGetEventBase(display) + ShmCompletion;
    for (band& b : p->bands)
        if (!make_band(p, a.visual, a.depth, width, rows, b)) {
            x_picture_close(p);
            return nullptr;
        }
    p->gc = XCreateGC(display, window, 0, nullptr);
    if (!p->gc) {
        x_picture_close(p);
        return nullptr;
    }
    return p;
}

}  // namespace

x_picture* x_picture_open(int width, int rows, uint32_t red_mask, uint32_t green_mask, uint32_t blue_mask)
{
    Display* display = nullptr;
    Window window = 0;
    if (!sdl_x11_window(&display, &window))
        return nullptr;
    return open_picture(display, window, 0, width, rows, red_mask, green_mask, blue_mask);
}

x_picture* x_picture_open_on(Display* display, Window window, int width, int rows, uint32_t red_mask,
                             uint32_t green_mask, uint32_t blue_mask)
{
    return display ? open_picture(display, window, 1, width, rows, red_mask, green_mask, blue_mask) : nullptr;
}

void x_picture_close(x_picture* picture)
{
    if (!picture)
        return;
    // The server may still be reading a band.
    for (band& b : picture->bands)
        wait_for(picture, b);
    for (band& b : picture->bands)
        free_band(picture->display, b);
    if (picture->gc)
        XFreeGC(picture->display, picture->gc);
    // Has the server process the detaches before returning; the connection itself is not closed
    // here.
    XSync(picture->display, False);
    delete picture;
}

// Does not move the ring on: until a send succeeds, each call hands out the same band.
int x_picture_band(x_picture* picture, display_pixels* out)
{
    if (!picture || !out)
        return 0;
    band& b = picture->bands[picture->next];
    wait_for(picture, b);
    const XImage* im = b.image;
    *out = {reinterpret_cast<uint8_t*>(im->data), im->width, im->height, im->bytes_per_line, 4,
            static_cast<uint32_t>(im->red_mask), static_cast<uint32_t>(im->green_mask),
            static_cast<uint32_t>(im->blue_mask)};
    return 1;
}

int x_picture_send(x_picture* picture, int x, int y, int width, int rows)
{
    if (!picture)
        return 0;
    band& b = picture->bands[picture->next];
    // A band still marked sent is refused: x_picture_band must be called between two sends that
    // come round to the same band.
    if (width < 1 || rows < 1 || width > b.image->width || rows > b.image->height || b.sent)
        return 0;
    // Read before the put, as afterwards it would be the number of the request following it.
    const unsigned long request = NextRequest(picture->display);
    if (!XShmPutImage(picture->display, picture->window, picture->gc, b.image, 0, 0, x, y,
                      static_cast<unsigned>(width), static_cast<unsigned>(rows), picture->synced ? False : True))
        return 0;
    b.sent = 1;
    b.request = request;
    // Sent now, so that the server copies while the next band is drawn.
    XFlush(picture->display);
    picture->next = (picture->next + 1) % BANDS;
    return 1;
}

void x_picture_clear_around(x_picture* picture, int x, int y, int width, int height)
{
    if (!picture)
        return;
    Window root;
    int wx, wy;
    unsigned ww, wh, border, depth;
    if (!XGetGeometry(picture->display, picture->window, &root, &wx, &wy, &ww, &wh, &border, &depth))
        return;
    const int w = static_cast<int>(ww), h = static_cast<int>(wh);
    const int bottom = y + height, right = x + width;
    XRectangle around[4];
    int n = 0;
    auto add = [&](int rx, int ry, int rw, int rh) {
        if (rw > 0 && rh > 0)
            around[n++] = {static_cast<short>(rx), static_cast<short>(ry), static_cast<unsigned short>(rw),
                           static_cast<unsigned short>(rh)};
    };
    // Top and bottom span the window and the sides only the picture's height, so no strips
    // overlap. A 1440x1080 picture at 240, 0 in a 1920x1080 window leaves two, each 240 wide, at 0
    // and 1680; the empty ones are dropped.
    add(0, 0, w, y);
    add(0, bottom, w, h - bottom);
    add(0, y, x, height);
    add(right, y, w - right, height);
    XSetForeground(picture->display, picture->gc, 0);
    if (n)
        XFillRectangles(picture->display, picture->window, picture->gc, around, n);
    XFlush(picture->display);
}
