// intro.cpp: the intro's entry: start-up order, the frame loop, shutdown.
#include "intro.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "clock.h"
#include "display.h"
#include "frame_loop.h"
#include "host.h"
#include "lifecycle.h"
#include "messages.h"
#include "music.h"
#include "options.h"
#include "recording.h"
#include "screenshot.h"
#include "sdlptc_console.h"

namespace {

_kynPTC* running_console = nullptr;

int poll_console_key()
{
    return running_console->pollKey();
}

// --once: the end of the music's first pass acts as Escape, once, unless a
// quit is already under way (a second Escape would restart its fade).
int pass_end_answered = 0;

int poll_console_key_or_pass_end()
{
    if (!pass_end_answered && music_first_pass_over()) {
        pass_end_answered = 1;
        if (!quitting)
            return KEY_ESCAPE;
    }
    return running_console->pollKey();
}

// Keys and the pointer belong to the host.
int no_key()
{
    return 0;
}

// What display_open takes: 0 full screen, else the window's scale.
int display_scale(const intro_options& options)
{
    if (!options.window)
        return 0;
    return options.window_scale != 0 ? options.window_scale : DISPLAY_AUTO_SCALE;
}

// --native: the desktop's size; --resolution: its own, full screen or a
// window.
const intro_options* sized_options = nullptr;

void native_display_open(_kynPTC& console)
{
    const intro_options& o = *sized_options;
    display_open_native(console, o.window, o.native ? DISPLAY_NATIVE : o.width, o.height);
}

}  // namespace

int SDL_main(int argc, char** argv)
{
    // Before anything is opened: a bad command line opens nothing.
    intro_options options;
    const int parsed = options_parse(argc, argv, &options, stdout, stderr);
    if (parsed != OPTIONS_RUN)
        std::exit(parsed);  // SDL's start-up glue does not pass our result on

    message_out = stdout;
    message_err = stderr;
    if (!options.record.empty()) {
        std::srand(options.seed_given ? options.seed : OPTIONS_RECORD_SEED);
        record_request request;
        request.output = options.record.c_str();
        request.seconds = options.seconds;
        request.scale = options.record_scale;
        request.width = options.width;
        request.height = options.height;
        request.fps = options.fps;
        request.force = options.force;
        request.threads = options.threads;
        const int status = record_intro(request);
        if (status != 0)
            std::exit(status);
        return 0;
    }
    unsigned long host_window = 0;
    const int hosted = options_take_host_window(options, std::getenv("XSCREENSAVER_WINDOW"), &host_window, stderr);
    if (hosted < 0)
        std::exit(1);
    if (hosted)
        host_prepare(host_window);
    std::srand(options.seed_given ? options.seed : static_cast<unsigned>(std::time(nullptr)));
    intro_prepare();
    _kynPTC console;
    running_console = &console;
    sized_options = &options;
    intro_start_up(&console, display_scale(options),
                   options.mute || (hosted && !options.sound) ? MUSIC_MUTE : MUSIC_SPEAKERS,
                   hosted                             ? host_display_open
                   : options.native || options.width ? native_display_open
                                                      : nullptr,
                   options.threads);

    frame_loop_reset();
    const uint32_t start_ticks = clock_ms();
    frame_loop_io io{};
    intro_frame_steps(&io);
    io.clock = clock_ms;
    io.poll_key = poll_console_key;
    io.screenshot = screenshot_save;
    io.rest = frame_loop_rest;
    // A frame of the display's own size takes milliseconds to compose, and
    // more for some frames than for others: presented as soon as it is
    // ready, it would reach the screen at uneven intervals.
    if (!hosted && (options.native || options.width)) {
        io.rest_until = clock_sleep_until_ms;
        io.phase_moved = music_lead_to_phase;
    }
    if (options.once) {
        pass_end_answered = 0;
        io.poll_key = poll_console_key_or_pass_end;
    }
    if (hosted) {
        // Under SDL's dummy video no key comes anyway; --once still ends it.
        if (!options.once)
            io.poll_key = no_key;
        io.stop = host_stop_requested;
    }
    const uint32_t end_ticks = frame_loop_run(io);

    intro_shut_down(&console);
    frame_loop_print_statistics(start_ticks, end_ticks);
    running_console = nullptr;
    return 0;
}
