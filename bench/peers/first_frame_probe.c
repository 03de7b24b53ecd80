/* first_frame_probe.c: preloaded into the intro, it prints on the error
 * stream the time from the exec (the launcher's clock reading in
 * FIRST_FRAME_T0, seconds since the epoch) to the first screen update, and
 * at exit the number of updates (which must equal the frames presented). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static int reported;
static long updates;

static void report_count(void)
{
    fprintf(stderr, "\nscreen_updates %ld\n", updates);
}

static void on_screen_update(void)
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

#include "../screen_update_hooks.h"
