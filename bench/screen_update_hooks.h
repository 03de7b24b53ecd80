/* screen_update_hooks.h: for a preloaded probe, stands in for SDL 1.2's three
 * screen-update calls, SDL 2's window-surface update and the X server's
 * shared-memory put (the console's direct paths) and passes each on. The
 * outermost call of each update first runs on_screen_update(), which the
 * including file defines before including this header; with
 * SCREEN_UPDATE_BANDS defined, the first shared-memory band of an update is
 * also shown to on_first_band(XImage*, width, height), and the screen of an
 * SDL_UpdateRect to on_update_rect(const void* screen, x, y, w, h). */
#include <dlfcn.h>
#include <time.h>

typedef struct SDL_Surface SDL_Surface;
typedef struct SDL_Rect SDL_Rect;

static int update_depth; /* SDL_UpdateRect itself calls SDL_UpdateRects through us */

void SDL_UpdateRect(SDL_Surface* screen, int x, int y, unsigned w, unsigned h)
{
    static void (*real)(SDL_Surface*, int, int, unsigned, unsigned);
    if (update_depth++ == 0) {
        on_screen_update();
#ifdef SCREEN_UPDATE_BANDS
        on_update_rect(screen, x, y, w, h);
#endif
    }
    if (!real)
        real = (void (*)(SDL_Surface*, int, int, unsigned, unsigned))dlsym(RTLD_NEXT, "SDL_UpdateRect");
    if (real)
        real(screen, x, y, w, h);
    --update_depth;
}

void SDL_UpdateRects(SDL_Surface* screen, int n, SDL_Rect* rects)
{
    static void (*real)(SDL_Surface*, int, SDL_Rect*);
    if (update_depth++ == 0)
        on_screen_update();
    if (!real)
        real = (void (*)(SDL_Surface*, int, SDL_Rect*))dlsym(RTLD_NEXT, "SDL_UpdateRects");
    if (real)
        real(screen, n, rects);
    --update_depth;
}

int SDL_Flip(SDL_Surface* screen)
{
    static int (*real)(SDL_Surface*);
    int result;
    if (update_depth++ == 0)
        on_screen_update();
    if (!real)
        real = (int (*)(SDL_Surface*))dlsym(RTLD_NEXT, "SDL_Flip");
    result = real ? real(screen) : -1;
    --update_depth;
    return result;
}

/* The console looks this one up through the ordinary symbol search, so that
 * a probe sees it. */
int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int n)
{
    static int (*real)(void*, const void*, int);
    int result;
    if (update_depth++ == 0)
        on_screen_update();
    if (!real) {
        void* sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
        if (sdl2) {
            real = (int (*)(void*, const void*, int))dlsym(sdl2, "SDL_UpdateWindowSurfaceRects");
            dlclose(sdl2);
        }
    }
    result = real ? real(window, rects, n) : -1;
    --update_depth;
    return result;
}

/* Full screen on X puts each update in bands from the top down, each
 * starting where the last ended, within a few milliseconds: a band that does
 * not continue the last one, or comes later, starts the next update. The
 * console asks for a completion event with each band; SDL's own puts (its
 * window surface when the mode is set) do not, and are no frame of ours. */
static double hook_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

int XShmPutImage(void* display, unsigned long drawable, void* gc, void* image, int src_x, int src_y, int dst_x,
                 int dst_y, unsigned width, unsigned height, int send_event)
{
    static int (*real)(void*, unsigned long, void*, void*, int, int, int, int, unsigned, unsigned, int);
    static int next_y = -1;
    static double last_ms;
    int result;
    if (update_depth == 0 && send_event) {
        const double now = hook_ms();
        if (dst_y != next_y || now - last_ms > 10.0) {
            on_screen_update();
#ifdef SCREEN_UPDATE_BANDS
            on_first_band(image, width, height);
#endif
        }
        next_y = dst_y + (int)height;
        last_ms = now;
    }
    if (!real)
        real = (int (*)(void*, unsigned long, void*, void*, int, int, int, int, unsigned, unsigned, int))dlsym(
            RTLD_NEXT, "XShmPutImage");
    result = real ? real(display, drawable, gc, image, src_x, src_y, dst_x, dst_y, width, height, send_event) : 0;
    return result;
}
