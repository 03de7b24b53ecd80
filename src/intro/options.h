// options.h: the intro's command line.
#pragma once

#include <cstdio>

// What the command line asks for. The defaults are the intro of a run with
// no arguments.
struct intro_options {
    int window = 0;        // 0 full screen, 1 a window
    int window_scale = 0;  // window pixels per frame pixel; 0 = automatic
    int once = 0;          // quit by itself after the music's first pass
    int mute = 0;          // open no sound output
    int help = 0;          // --help given
    int version = 0;       // --version given
};

constexpr int OPTIONS_RUN = -1;     // parse result: start the intro
constexpr int OPTIONS_USAGE_STATUS = 2;
constexpr int OPTIONS_MAX_SCALE = 64;

// Parses argv into `options`. OPTIONS_RUN when the intro is to run;
// otherwise the process's exit status, after the usage or the version has
// been written to `out` (0) or one line naming the fault and the usage to
// `err` (OPTIONS_USAGE_STATUS). Writes nothing for a run.
int options_parse(int argc, char** argv, intro_options* options, FILE* out, FILE* err);

// The usage text, as --help prints it.
void options_print_usage(FILE* to);
