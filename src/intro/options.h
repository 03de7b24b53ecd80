// options.h: the intro's command line.
#pragma once

#include <cstdio>
#include <string>

// What the command line asks for. The defaults are the intro of a run with
// no arguments.
struct intro_options {
    int window = 0;        // 0 full screen, 1 a window
    int window_scale = 0;  // window pixels per frame pixel; 0 = automatic
    // Drawn at a size of its own instead of 320x200 enlarged: --resolution's
    // width and height (0 for none), or --native's display size.
    int width = 0;
    int height = 0;
    int native = 0;
    int once = 0;          // quit by itself after the music's first pass
    int mute = 0;          // open no sound output
    // Inside another program's window: --window-id (0 for none) or --root,
    // or XSCREENSAVER_WINDOW (options_take_host_window). Silent unless
    // --sound.
    unsigned long window_id = 0;
    int root = 0;
    int sound = 0;
    // A recording (--record OUT): no display, no sound device, no pacing.
    std::string record;            // .mkv, .mp4, .webm, or a folder of PNG frames and a WAV
    int seconds = 0;               // before the closing fade; 0: the music's first pass
    int record_scale = 4;          // pixels per frame pixel, each way
    int record_scale_given = 0;
    int fps = 20;                  // 20, or 60 with each frame shown three times
    int force = 0;                 // replace an existing output
    const char* needs_record = nullptr;  // the first recording option given, for the check
    int threads = 0;               // --threads: that draw each frame; 0: as many as its size takes
    int seed_given = 0;
    unsigned seed = 0;             // the random seed, with seed_given
    int help = 0;          // --help given
    int version = 0;       // --version given
};

constexpr int OPTIONS_RUN = -1;     // parse result: start the intro
constexpr int OPTIONS_USAGE_STATUS = 2;
constexpr int OPTIONS_MAX_SCALE = 64;
constexpr int OPTIONS_MAX_RECORD_SCALE = 16;      // 5120 x 3200
constexpr int OPTIONS_MAX_RECORD_SECONDS = 86400;
// Without --seed a recording still comes out the same every time.
constexpr unsigned OPTIONS_RECORD_SEED = 1;

// Parses argv into `options`. OPTIONS_RUN when the intro is to run;
// otherwise the process's exit status, after the usage or the version has
// been written to `out` (0) or one line naming the fault and the usage to
// `err` (OPTIONS_USAGE_STATUS). Writes nothing for a run.
int options_parse(int argc, char** argv, intro_options* options, FILE* out, FILE* err);

// Whether the intro runs inside a host's window, and which: --window-id
// first, then the screensaver host's XSCREENSAVER_WINDOW (null when unset),
// which also stands for the root window that --root asks for, as hosts
// mean it, then --root. 1 and *window set (0 for the root window), 0 when
// none is asked for, or -1 after one line to `err` when the variable holds
// no window id.
int options_take_host_window(const intro_options& options, const char* xscreensaver_window, unsigned long* window,
                             FILE* err);
// The usage text, as --help prints it.
void options_print_usage(FILE* to);
