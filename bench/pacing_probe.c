/* pacing_probe.c: preloaded into the intro, it notes the monotonic time of
 * every screen update and how late each sleep of the presenting thread woke
 * up, and when SDL's disk audio driver hands each buffer to its file
 * (SDL_DISKAUDIOFILE); at exit it writes them to the file named by
 * PACING_PROBE_OUT, one a line: "u SECONDS WHITE" for an update (WHITE: 1
 * when its first shared-memory band, or the middle of the rectangle of an
 * SDL_UpdateRect, is the flash's white, 0 when not, -1 when it went another
 * way), "s ASKED_MS LATE_MS" for a sleep, "w ASKED_MS
 * LATE_MS" for a sleep to an absolute time (the wait for a frame's
 * presentation), "a SECONDS
 * FRAMES" for an audio write of that many stereo 16-bit frames.
 * Nothing else of the run changes. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { MAX_UPDATES = 1 << 17 };  /* almost two hours at 20 per second */
static struct timespec updates[MAX_UPDATES];
static signed char white[MAX_UPDATES];
static long count;
static pthread_t presenter;
static struct { double asked, late; int absolute; } sleeps[MAX_UPDATES];
static long sleep_count;

static double seconds(const struct timespec* t) { return (double)t->tv_sec + t->tv_nsec * 1e-9; }

static void on_screen_update(void)
{
    if (count == 0)
        presenter = pthread_self();
    if (count < MAX_UPDATES) {
        white[count] = -1;
        clock_gettime(CLOCK_MONOTONIC, &updates[count++]);
    }
}

/* A flash fills the whole picture with one colour; three points across the
 * band's middle row tell it from a frame of the scene. */
enum { FLASH_RGB = 0xFAFAFA };

static void on_first_band(void* band, unsigned width, unsigned height)
{
    const XImage* image = (const XImage*)band;
    int whites = 0;
    if (count == 0 || count > MAX_UPDATES || image->bits_per_pixel != 32)
        return;
    for (unsigned i = 1; i <= 3; ++i) {
        const char* row = image->data + (size_t)(height / 2) * (size_t)image->bytes_per_line;
        uint32_t pixel;
        memcpy(&pixel, row + (size_t)(width * i / 4) * 4, sizeof pixel);
        whites += (pixel & 0xFFFFFF) == FLASH_RGB;
    }
    white[count - 1] = whites == 3;
}

/* The screen of SDL 1.2 (sdl12-compat keeps its layout) updated through
 * SDL_UpdateRect, as the presenter does when the mode is the picture's own
 * size: the same three points of the rectangle's middle row. */
struct screen_format { void* palette; unsigned char bits_per_pixel; };
struct screen_surface { unsigned flags; const struct screen_format* format; int w, h; unsigned short pitch; const void* pixels; };

static void on_update_rect(const void* screen, int x, int y, unsigned w, unsigned h)
{
    const struct screen_surface* s = (const struct screen_surface*)screen;
    int whites = 0;
    if (count == 0 || count > MAX_UPDATES || !s || !s->pixels || !s->format || s->format->bits_per_pixel != 32)
        return;
    if (w == 0 && h == 0) {  /* the whole screen */
        x = y = 0;
        w = (unsigned)s->w;
        h = (unsigned)s->h;
    }
    for (unsigned i = 1; i <= 3; ++i) {
        const char* row = (const char*)s->pixels + (size_t)(y + (int)h / 2) * s->pitch;
        uint32_t pixel;
        memcpy(&pixel, row + (size_t)(x + (int)(w * i / 4)) * 4, sizeof pixel);
        whites += (pixel & 0xFFFFFF) == FLASH_RGB;
    }
    white[count - 1] = whites == 3;
}

/* The disk audio driver writes each buffer to its file as the device takes it. */
static FILE* audio_file;
static struct { struct timespec at; long frames; } audio_writes[MAX_UPDATES];
static long audio_count;

/* Looked up on each call: files are opened seldom. */
static FILE* open_noted(const char* symbol, const char* path, const char* mode)
{
    FILE* (*real)(const char*, const char*) = (FILE * (*)(const char*, const char*)) dlsym(RTLD_NEXT, symbol);
    FILE* f = real ? real(path, mode) : NULL;
    const char* audio = getenv("SDL_DISKAUDIOFILE");
    if (f && audio && path && strcmp(audio, path) == 0)
        audio_file = f;
    return f;
}

FILE* fopen(const char* path, const char* mode) { return open_noted("fopen", path, mode); }

FILE* fopen64(const char* path, const char* mode) { return open_noted("fopen64", path, mode); }

size_t fwrite(const void* data, size_t size, size_t n, FILE* f)
{
    static size_t (*real)(const void*, size_t, size_t, FILE*);
    if (!real)
        real = (size_t(*)(const void*, size_t, size_t, FILE*))dlsym(RTLD_NEXT, "fwrite");
    if (audio_file && f == audio_file && audio_count < MAX_UPDATES) {
        clock_gettime(CLOCK_MONOTONIC, &audio_writes[audio_count].at);
        audio_writes[audio_count++].frames = (long)(size * n / 4);
    }
    return real(data, size, n, f);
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
        sleeps[sleep_count++].absolute = 0;
    }
    return result;
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* asked, struct timespec* left)
{
    static int (*real)(clockid_t, int, const struct timespec*, struct timespec*);
    struct timespec before, after;
    int result;
    if (!real)
        real = (int (*)(clockid_t, int, const struct timespec*, struct timespec*))dlsym(RTLD_NEXT, "clock_nanosleep");
    clock_gettime(clock, &before);
    result = real(clock, flags, asked, left);
    clock_gettime(clock, &after);
    if ((flags & TIMER_ABSTIME) && count > 0 && pthread_equal(presenter, pthread_self()) &&
        sleep_count < MAX_UPDATES) {
        sleeps[sleep_count].asked = (seconds(asked) - seconds(&before)) * 1000;
        sleeps[sleep_count].late = (seconds(&after) - seconds(asked)) * 1000;
        sleeps[sleep_count++].absolute = 1;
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
        fprintf(f, "u %ld.%09ld %d\n", (long)updates[i].tv_sec, updates[i].tv_nsec, white[i]);
    for (long i = 0; i < audio_count; ++i)
        fprintf(f, "a %ld.%09ld %ld\n", (long)audio_writes[i].at.tv_sec, audio_writes[i].at.tv_nsec,
                audio_writes[i].frames);
    for (long i = 0; i < sleep_count; ++i)
        fprintf(f, "%c %.3f %.3f\n", sleeps[i].absolute ? 'w' : 's', sleeps[i].asked, sleeps[i].late);
    fclose(f);
}

#define SCREEN_UPDATE_BANDS
#include "screen_update_hooks.h"
