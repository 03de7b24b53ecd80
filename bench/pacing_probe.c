/* pacing_probe.c: preloaded into the intro, it notes the monotonic time of
 * every screen update and how late each sleep of the presenting thread woke
 * up; at exit it writes them to the file named by PACING_PROBE_OUT, one a
 * line: "u SECONDS" for an update, "s ASKED_MS LATE_MS" for a sleep.
 * Nothing else of the run changes. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef struct SDL_Surface SDL_Surface;
typedef struct SDL_Rect SDL_Rect;

enum { MAX_UPDATES = 1 << 17 };  /* almost two hours at 20 per second */
static struct timespec updates[MAX_UPDATES];
static long count;
static int depth; /* SDL_UpdateRect itself calls SDL_UpdateRects through us */
static pthread_t presenter;
static struct { double asked, late; } sleeps[MAX_UPDATES];
static long sleep_count;

static double seconds(const struct timespec* t) { return (double)t->tv_sec + t->tv_nsec * 1e-9; }

static void note(void)
{
    if (count == 0)
        presenter = pthread_self();
    if (count < MAX_UPDATES)
        clock_gettime(CLOCK_MONOTONIC, &updates[count++]);
}

int nanosleep(const struct timespec* asked, struct timespec* left)
{
    static int (*real)(const struct timespec*, struct timespec*);
    struct timespec before, after;
    int result;
    if (!real)
        real = (int (*)(const struct timespec*, struct timespec*))dlsym(RTLD_NEXT, "nanosleep");
    clock_gettime(CLOCK_MONOTONIC, &before);
    result = real(asked, left);
    clock_gettime(CLOCK_MONOTONIC, &after);
    if (count > 0 && pthread_equal(presenter, pthread_self()) && sleep_count < MAX_UPDATES) {
        const double want = seconds(asked);
        sleeps[sleep_count].asked = want * 1000;
        sleeps[sleep_count].late = (seconds(&after) - seconds(&before) - want) * 1000;
        ++sleep_count;
    }
    return result;
}

__attribute__((destructor)) static void write_updates(void)
{
    const char* path = getenv("PACING_PROBE_OUT");
    FILE* f = path ? fopen(path, "w") : NULL;
    if (!f)
        return;
    for (long i = 0; i < count; ++i)
        fprintf(f, "u %ld.%09ld\n", (long)updates[i].tv_sec, updates[i].tv_nsec);
    for (long i = 0; i < sleep_count; ++i)
        fprintf(f, "s %.3f %.3f\n", sleeps[i].asked, sleeps[i].late);
    fclose(f);
}

void SDL_UpdateRect(SDL_Surface* screen, int x, int y, unsigned w, unsigned h)
{
    static void (*real)(SDL_Surface*, int, int, unsigned, unsigned);
    if (depth++ == 0)
        note();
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
        note();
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
        note();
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
        note();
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
