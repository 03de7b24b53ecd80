/* pacing_probe.c: preloaded into the intro, it notes the monotonic time of
 * every screen update and, at exit, writes them (seconds, one a line) to the
 * file named by PACING_PROBE_OUT. Nothing else of the run changes. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef struct SDL_Surface SDL_Surface;
typedef struct SDL_Rect SDL_Rect;

enum { MAX_UPDATES = 1 << 17 };  /* almost two hours at 20 per second */
static struct timespec updates[MAX_UPDATES];
static long count;
static int depth; /* SDL_UpdateRect itself calls SDL_UpdateRects through us */

static void note(void)
{
    if (count < MAX_UPDATES)
        clock_gettime(CLOCK_MONOTONIC, &updates[count++]);
}

__attribute__((destructor)) static void write_updates(void)
{
    const char* path = getenv("PACING_PROBE_OUT");
    FILE* f = path ? fopen(path, "w") : NULL;
    if (!f)
        return;
    for (long i = 0; i < count; ++i)
        fprintf(f, "%ld.%09ld\n", (long)updates[i].tv_sec, updates[i].tv_nsec);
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
