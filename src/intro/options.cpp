// options.cpp: the command line, parsed by getopt_long over one table.
#include "options.h"

#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "band_pool.h"
#include "frame_geometry.h"
#include "intro.h"
#include "record_writer.h"

#ifndef SILENT_VERSION
#error "SILENT_VERSION comes from the project's version in CMake"
#endif
#ifndef SILENT_COPYRIGHT
#error "SILENT_COPYRIGHT comes from LICENSE through CMake"
#endif

namespace {

constexpr const char* PROGRAM = "silent-orbit";

// Stores one option; `value` is null when none was given. 1, or 0 for a
// value it cannot take.
using option_setter = int (*)(intro_options* options, const char* value);

struct option_entry {
    const char* name;
    char short_name;        // 0 for none
    int argument;           // no_argument, optional_argument, required_argument
    const char* value_name; // for the usage; null without a value
    const char* help;       // lines after the first start with '\n'
    option_setter set;
};

// A decimal number from 1 to `most`, with nothing else around it (no sign,
// no spaces): 1 and the number in *out, or 0.
int parse_count(const char* text, long most, int* out)
{
    if (text[0] < '0' || text[0] > '9')
        return 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 1 || value > most)
        return 0;
    *out = static_cast<int>(value);
    return 1;
}

// A seed: any unsigned 32-bit decimal number, 0 included.
int parse_seed(const char* text, unsigned* out)
{
    if (text[0] < '0' || text[0] > '9')
        return 0;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || value > 0xFFFFFFFFull)
        return 0;
    *out = static_cast<unsigned>(value);
    return 1;
}

// An X window id: decimal or 0x hexadecimal, not 0, at most 32 bits.
int parse_window_id(const char* text, unsigned long* out)
{
    const int hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = hex ? text + 2 : text;
    if (!*digits || std::strlen(digits) > 10)
        return 0;
    for (const char* c = digits; *c; ++c)
        if (hex ? !std::isxdigit(static_cast<unsigned char>(*c)) : (*c < '0' || *c > '9'))
            return 0;
    const unsigned long long value = std::strtoull(digits, nullptr, hex ? 16 : 10);
    if (value == 0 || value > 0xFFFFFFFFull)
        return 0;
    *out = static_cast<unsigned long>(value);
    return 1;
}

int set_window_id(intro_options* o, const char* value)
{
    return parse_window_id(value, &o->window_id);
}

// WIDTHxHEIGHT, two decimal counts: 1 and both, or 0. Their range is
// checked after the whole command line, with a line of its own.
int parse_size(const char* text, int* width, int* height)
{
    const char* x = std::strchr(text, 'x');
    if (!x || x - text > 5)
        return 0;
    char first[8];
    std::memcpy(first, text, static_cast<size_t>(x - text));
    first[x - text] = '\0';
    return parse_count(first, 99999, width) && parse_count(x + 1, 99999, height);
}

int set_window(intro_options* o, const char* value)
{
    int scale = 0;
    if (value && !parse_count(value, OPTIONS_MAX_SCALE, &scale))
        return 0;
    o->window = 1;
    o->window_scale = scale;
    return 1;
}

int set_fullscreen(intro_options* o, const char*)
{
    o->window = 0;
    o->window_scale = 0;
    return 1;
}

int set_resolution(intro_options* o, const char* value)
{
    return parse_size(value, &o->width, &o->height);
}

int set_native(intro_options* o, const char*) { return o->native = 1; }

// A name the recording can write: a video file's extension, or a folder.
int set_record(intro_options* o, const char* value)
{
    if (!value || !*value || record_kind_of(value) == RECORD_UNKNOWN)
        return 0;
    o->record = value;
    return 1;
}

// The options that only a recording takes remember that they were given.
int recording_option(intro_options* o, const char* name)
{
    if (!o->needs_record)
        o->needs_record = name;
    return 1;
}

int set_seconds(intro_options* o, const char* value)
{
    if (!parse_count(value, OPTIONS_MAX_RECORD_SECONDS, &o->seconds))
        return 0;
    return recording_option(o, "--seconds");
}

int set_record_scale(intro_options* o, const char* value)
{
    if (!parse_count(value, OPTIONS_MAX_RECORD_SCALE, &o->record_scale))
        return 0;
    o->record_scale_given = 1;
    return recording_option(o, "--scale");
}

int set_fps(intro_options* o, const char* value)
{
    int fps = 0;
    if (!parse_count(value, 60, &fps) || (fps != 20 && fps != 60))
        return 0;
    o->fps = fps;
    return recording_option(o, "--fps");
}

int set_force(intro_options* o, const char*)
{
    o->force = 1;
    return recording_option(o, "--force");
}

int set_seed(intro_options* o, const char* value)
{
    if (!parse_seed(value, &o->seed))
        return 0;
    return o->seed_given = 1;
}

int set_threads(intro_options* o, const char* value)
{
    return parse_count(value, BAND_THREADS_MAX, &o->threads);
}

int set_once(intro_options* o, const char*) { return o->once = 1; }
int set_mute(intro_options* o, const char*) { return o->mute = 1; }
int set_root(intro_options* o, const char*) { return o->root = 1; }
int set_sound(intro_options* o, const char*) { return o->sound = 1; }
int set_help(intro_options* o, const char*) { return o->help = 1; }
int set_version(intro_options* o, const char*) { return o->version = 1; }

// Every option, in the order the usage lists them. A new option is one line
// here and its setter.
const option_entry option_table[] = {
    {"fullscreen", 0, no_argument, nullptr, "full screen (the default)", set_fullscreen},
    {"window", 0, optional_argument, "SCALE",
     "a window of 320*SCALE x 200*SCALE pixels (SCALE 1 to 64);\n"
     "without SCALE, the largest that fits 80% of the desktop",
     set_window},
    {"resolution", 0, required_argument, "WxH",
     "draw the intro at W x H pixels itself (320x200 to 7680x4320),\n"
     "live or recorded, instead of enlarging 320 x 200; the picture\n"
     "keeps its shape, centred between black bars",
     set_resolution},
    {"native", 0, no_argument, nullptr, "full screen, drawn at the display's own resolution", set_native},
    {"threads", 0, required_argument, "N",
     "draw each frame with N threads (1 to 64), live or recorded;\n"
     "by default 1 at 320 x 200, one per million pixels at a\n"
     "resolution of its own, at most 8 and the machine's cores",
     set_threads},
    {"once", 0, no_argument, nullptr, "end by itself when the music has played once through", set_once},
    {"mute", 0, no_argument, nullptr, "open no sound output; the picture keeps the music's timing", set_mute},
    {"window-id", 0, required_argument, "ID",
     "draw inside X window ID (decimal or 0x hex) that another\n"
     "program made, as screensaver hosts ask: silent, no keys;\n"
     "ends on SIGTERM or when the window goes away",
     set_window_id},
    {"root", 0, no_argument, nullptr,
     "the same on the root window ($XSCREENSAVER_WINDOW, when\n"
     "set, stands for it and is used even without this option)",
     set_root},
    {"sound", 0, no_argument, nullptr, "the music inside a host's window (off there by default)", set_sound},
    {"record", 0, required_argument, "OUT",
     "render offline, as fast as it goes, into OUT: a video file\n"
     "(.mkv, .mp4 or .webm) or a folder (ending in /) of PNG frames\n"
     "and music.wav; no display or sound device is opened",
     set_record},
    {"seconds", 0, required_argument, "N",
     "record N seconds, then the closing fade (default: the music's\n"
     "first pass)",
     set_seconds},
    {"scale", 0, required_argument, "N", "record at 320*N x 200*N (N 1 to 16, default 4)", set_record_scale},
    {"fps", 0, required_argument, "20|60", "recorded frame rate; 60 shows each frame three times", set_fps},
    {"force", 0, no_argument, nullptr, "let the recording replace an existing file, or a folder's contents",
     set_force},
    {"seed", 0, required_argument, "N",
     "seed the random ring of dots with N (a recording uses 1\n"
     "unless given)",
     set_seed},
    {"help", 'h', no_argument, nullptr, "show this help and exit", set_help},
    {"version", 0, no_argument, nullptr, "show the title and version and exit", set_version},
};
constexpr int OPTION_COUNT = sizeof option_table / sizeof option_table[0];

// getopt_long's answer for a long option that has no short name.
constexpr int LONG_ONLY = 256;

int code_of(int index)
{
    const option_entry& e = option_table[index];
    return e.short_name ? e.short_name : LONG_ONLY + index;
}

int index_of(int code)
{
    for (int i = 0; i < OPTION_COUNT; ++i)
        if (code_of(i) == code)
            return i;
    return -1;
}

// How many long options `written` ("--na" or "--na=v") is a prefix of.
int long_options_matching(const char* written)
{
    if (std::strncmp(written, "--", 2) != 0)
        return 0;
    const char* name = written + 2;
    const size_t n = std::strcspn(name, "=");
    int matching = 0;
    for (const option_entry& e : option_table)
        matching += std::strncmp(e.name, name, n) == 0;
    return matching;
}

// Names the option getopt_long refers to by `code` as the user wrote it:
// long when the argument just read starts with "--".
void print_option_name(FILE* to, int code, const char* written)
{
    const int i = index_of(code);
    if (i >= 0 && (code >= LONG_ONLY || std::strncmp(written, "--", 2) == 0))
        std::fprintf(to, "--%s", option_table[i].name);
    else
        std::fprintf(to, "-%c", code);
}

int usage_error(FILE* err)
{
    options_print_usage(err);
    std::fflush(err);
    return OPTIONS_USAGE_STATUS;
}

// Fills getopt_long's two descriptions from the table: the long options
// (null-terminated) and the short ones, led by ':' so that a missing value
// is told apart from an unknown option.
void describe(option* longs, char* shorts)
{
    char* s = shorts;
    *s++ = ':';
    for (int i = 0; i < OPTION_COUNT; ++i) {
        const option_entry& e = option_table[i];
        longs[i] = {e.name, e.argument, nullptr, code_of(i)};
        if (e.short_name) {
            *s++ = e.short_name;
            if (e.argument != no_argument)
                *s++ = ':';
            if (e.argument == optional_argument)
                *s++ = ':';
        }
    }
    *s = '\0';
    longs[OPTION_COUNT] = {nullptr, 0, nullptr, 0};
}

// --w to --windo meant --window before --window-id came, and still do:
// the rest of the argument after the name, or null for another one.
const char* window_abbreviation(const char* arg)
{
    if (std::strncmp(arg, "--w", 3) != 0)
        return nullptr;
    const char* name = arg + 2;
    const size_t length = std::strcspn(name, "=");
    if (length > 5 || std::strncmp(name, "window", length) != 0)
        return nullptr;
    return name + length;
}

// Older screensaver hosts write their programs' window options with one
// dash.
int host_single_dash(const char* arg)
{
    return std::strcmp(arg, "-root") == 0 || std::strcmp(arg, "-window-id") == 0 ||
           std::strncmp(arg, "-window-id=", 11) == 0;
}

// What is wrong with the size options together with the others; null when
// nothing is.
const char* size_fault(const intro_options& o)
{
    if (o.width && (o.width < FRAME_WIDTH || o.width > FRAME_MAX_WIDTH || o.height < FRAME_HEIGHT ||
                    o.height > FRAME_MAX_HEIGHT))
        return "the resolution must be 320x200 to 7680x4320";
    if (o.width && o.record_scale_given)
        return "options '--scale' and '--resolution' exclude each other";
    if (o.native && o.width)
        return "options '--native' and '--resolution' exclude each other";
    if (o.native && !o.record.empty())
        return "option '--native' shows the intro on the display; give a recording '--resolution'";
    if (o.native && o.window)
        return "option '--native' is full screen; a window takes '--resolution'";
    if (o.width && o.window_scale)
        return "a window of '--resolution' takes no SCALE";
    if ((o.width || o.native) && (o.window_id || o.root))
        return "a host's window keeps its own size: no '--resolution' or '--native' there";
    return nullptr;
}

}  // namespace

int options_take_host_window(const intro_options& o, const char* xscreensaver_window, unsigned long* window,
                             FILE* err)
{
    if (o.window_id) {
        *window = o.window_id;
        return 1;
    }
    if (xscreensaver_window && *xscreensaver_window) {
        if (!parse_window_id(xscreensaver_window, window)) {
            std::fprintf(err, "%s: XSCREENSAVER_WINDOW is '%s', not a window id\n", PROGRAM, xscreensaver_window);
            std::fflush(err);
            return -1;
        }
        return 1;
    }
    *window = 0;
    return o.root ? 1 : 0;
}

void options_print_usage(FILE* to)
{
    std::fprintf(to,
                 "Usage: %s [OPTION]...\n"
                 "Shows the intro until Enter, Escape or Q is pressed or its window is closed.\n"
                 "\n",
                 PROGRAM);
    for (const option_entry& e : option_table) {
        char left[64];
        const char* open = e.argument == optional_argument ? "[=" : "=";
        const char* close = e.argument == optional_argument ? "]" : "";
        if (e.short_name)
            std::snprintf(left, sizeof left, "-%c, --%s", e.short_name, e.name);
        else if (e.value_name)
            std::snprintf(left, sizeof left, "    --%s%s%s%s", e.name, open, e.value_name, close);
        else
            std::snprintf(left, sizeof left, "    --%s", e.name);
        std::fprintf(to, "  %-22s ", left);
        for (const char* c = e.help; *c; ++c) {
            if (*c == '\n')
                std::fprintf(to, "\n  %-22s ", "");
            else
                std::fputc(*c, to);
        }
        std::fputc('\n', to);
    }
    std::fprintf(to,
                 "\n"
                 "Keys: Enter, Escape, Q quit; Alt+Enter toggles full screen; F flashes;\n"
                 "S saves the frame as screenshot.bmp in the working directory.\n");
}

int options_parse(int argc, char** argv, intro_options* options, FILE* out, FILE* err)
{
    *options = intro_options{};
    if (argc <= 1 || !argv)
        return OPTIONS_RUN;
    std::vector<std::string> renamed;
    renamed.reserve(static_cast<size_t>(argc));
    std::vector<char*> args(argv, argv + argc);
    args.push_back(nullptr);
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        std::string spelled;
        if (const char* rest = window_abbreviation(argv[i]))
            spelled = std::string("--window") + rest;
        else if (host_single_dash(argv[i]))
            spelled = std::string("-") + argv[i];
        if (spelled.empty())
            continue;
        renamed.push_back(spelled);
        args[static_cast<size_t>(i)] = &renamed.back()[0];
    }
    argv = args.data();
    option longs[OPTION_COUNT + 1];
    char shorts[3 * OPTION_COUNT + 2];
    describe(longs, shorts);

    // The messages are ours: one line that names the fault, then the usage.
    opterr = 0;
    optind = 0;  // a full restart of glibc's scanner, for a second parse
    for (;;) {
        const int code = getopt_long(argc, argv, shorts, longs, nullptr);
        if (code == -1)
            break;
        const char* written = argv[optind - 1];
        if (code == '?' || code == ':') {
            std::fprintf(err, "%s: ", PROGRAM);
            if (code == ':') {
                std::fputs("option '", err);
                print_option_name(err, optopt, written);
                std::fputs("' needs a value\n", err);
            } else if (optopt == 0 && long_options_matching(written) > 1) {
                std::fprintf(err, "ambiguous option '%s'\n", written);
            } else if (optopt == 0) {
                std::fprintf(err, "unknown option '%s'\n", written);
            } else if (index_of(optopt) >= 0) {
                std::fputs("option '", err);
                print_option_name(err, optopt, written);
                std::fputs("' takes no value\n", err);
            } else {
                std::fprintf(err, "unknown option '-%c'\n", optopt);
            }
            return usage_error(err);
        }
        const int i = index_of(code);
        if (i < 0 || !option_table[i].set(options, optarg)) {
            std::fprintf(err, "%s: bad value '%s' for option '", PROGRAM, optarg ? optarg : "");
            print_option_name(err, code, written);
            std::fputs("'\n", err);
            return usage_error(err);
        }
    }
    if (optind < argc) {
        std::fprintf(err, "%s: unexpected argument '%s'\n", PROGRAM, argv[optind]);
        return usage_error(err);
    }
    if (options->needs_record && options->record.empty()) {
        std::fprintf(err, "%s: option '%s' needs --record\n", PROGRAM, options->needs_record);
        return usage_error(err);
    }
    if (const char* fault = size_fault(*options)) {
        std::fprintf(err, "%s: %s\n", PROGRAM, fault);
        return usage_error(err);
    }
    if (options->help) {
        options_print_usage(out);
        std::fflush(out);
        return 0;
    }
    if (options->version) {
        std::fprintf(out,
                     "%s %s\n"
                     "Copyright (C) %s\n"
                     "License MIT: <https://opensource.org/licenses/MIT>\n"
                     "This is free software: you are free to change and redistribute it,\n"
                     "keeping its copyright and licence notice.\n"
                     "There is NO WARRANTY, to the extent permitted by law.\n",
                     INTRO_TITLE, SILENT_VERSION, SILENT_COPYRIGHT);
        std::fflush(out);
        return 0;
    }
    return OPTIONS_RUN;
}
