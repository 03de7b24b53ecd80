/* lookup_probe.c: preloaded into the intro, it counts the symbol look-ups
 * (dlsym, dlvsym, dlopen) made after the first three screen updates and, at
 * exit, writes "updates=N late=M" and the names looked up late to the file
 * named by LOOKUP_PROBE_OUT. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static long updates;
static long late;
static char names[2048];

static void on_screen_update(void) { ++updates; }

#include "../../bench/screen_update_hooks.h"

static void note(const char* what)
{
    if (updates <= 3)
        return;
    ++late;
    if (strlen(names) + strlen(what) + 2 < sizeof names) {
        strcat(names, " ");
        strcat(names, what);
    }
}

typedef void* (*dlsym_fn)(void*, const char*);
typedef void* (*dlvsym_fn)(void*, const char*, const char*);
typedef void* (*dlopen_fn)(const char*, int);

static dlsym_fn real_dlsym(void)
{
    static dlsym_fn real;
    if (!real)
        real = (dlsym_fn)dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.34");
    if (!real)
        real = (dlsym_fn)dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.2.5");
    return real;
}

void* dlsym(void* handle, const char* name)
{
    note(name ? name : "(null)");
    return real_dlsym()(handle, name);
}

void* dlopen(const char* file, int flags)
{
    static dlopen_fn real;
    note(file ? file : "(main)");
    if (!real)
        real = (dlopen_fn)real_dlsym()(RTLD_NEXT, "dlopen");
    return real(file, flags);
}

__attribute__((destructor)) static void report(void)
{
    const char* path = getenv("LOOKUP_PROBE_OUT");
    FILE* f = path ? fopen(path, "w") : NULL;
    if (!f)
        return;
    fprintf(f, "updates=%ld late=%ld%s\n", updates, late, names);
    fclose(f);
}
