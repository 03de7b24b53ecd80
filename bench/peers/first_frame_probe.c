/* first_frame_probe.c: preloaded into the intro, it prints on the error
 * stream the time from the exec (the launcher's clock reading in
 * FIRST_FRAME_T0, seconds since the epoch) to the first screen update, and
 * at exit the number of updates (which must equal the frames presented). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef struct SDL_Surface SDL_Surface;
typedef struct SDL_Rect SDL_Rect;

static int reported;
static long updates;
static int depth;  /* SDL_UpdateRect itself calls SDL_UpdateRects through us */

static void report_count(void)
{
    fprintf(stderr, "\nscreen_updates %ld\n", updates);
}

static void report(void)
{
    struct timespec now;
    const char* t0 = getenv("FIRST_FRAME_T0");
    ++updates;
    if (reported || !t0)
        return;
    reported = 1;
    atexit(report_count);
    clock_gettime(CLOCK_REALTIME, &now);
    const double start = strtod(t0, NULL);
    const double ms = ((double)now.tv_sec + now.tv_nsec * 1e-9 - start) * 1000.0;
    fprintf(stderr, "\nfirst_frame_ms %.3f\n", ms);
    fflush(stderr);
}

void SDL_UpdateRect(SDL_Surface* screen, int x, int y, unsigned w, unsigned h)
{
    static void (*real)(SDL_Surface*, int, int, unsigned, unsigned);
    if (depth++ == 0)
        report();
    if (!real)
        real = (void (*)(SDL_Surface*, int, int, unsigned, unsigned))dlsym(RTLD_NEXT, "SDL_UpdateRect");
    if (real)
        real(screen, x, y, w, h);
    --depth;
}

void SDL_UpdateRects(SDL_Surface* screen, int n, SDL_Rect* rects)
{
    static void (*real)(SDL_Surface*, int, SDL_Rect*);
    if (depth++ == 0)
        report();
    if (!real)
        real = (void (*)(SDL_Surface*, int, SDL_Rect*))dlsym(RTLD_NEXT, "SDL_UpdateRects");
    if (real)
        real(screen, n, rects);
    --depth;
}

int SDL_Flip(SDL_Surface* screen)
{
    static int (*real)(SDL_Surface*);
    int result;
    if (depth++ == 0)
        report();
    if (!real)
        real = (int (*)(SDL_Surface*))dlsym(RTLD_NEXT, "SDL_Flip");
    result = real ? real(screen) : -1;
    --depth;
    return result;
}

/* The console's direct path: SDL 2's window surface update, which it looks
 * up through the ordinary symbol search so that this sees it. */
int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int n)
{
    static int (*real)(void*, const void*, int);
    int result;
    if (depth++ == 0)
        report();
    if (!real) {
        void* sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
        if (sdl2) {
            real = (int (*)(void*, const void*, int))dlsym(sdl2, "SDL_UpdateWindowSurfaceRects");
            dlclose(sdl2);
        }
    }
    result = real ? real(window, rects, n) : -1;
    --depth;
    return result;
}
