// intro.cpp: the intro's entry: start-up order, the frame loop, shutdown.
#include "intro.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "clock.h"
#include "fatal.h"
#include "frame_loop.h"
#include "frames.h"
#include "messages.h"
#include "music.h"
#include "scene.h"
#include "screenshot.h"
#include "sdlptc_console.h"
#include "textures.h"
#include "trig.h"
#include "typewriter.h"

namespace {

_kynPTC* running_console = nullptr;

int poll_console_key()
{
    return running_console->pollKey();
}

void draw_scene()
{
    scene_animate();
    scene_draw();
}

void blend_frames()
{
    blend_with_previous(frame_current, frame_previous);
}

void open_display(_kynPTC& console)
{
    if (!console.open(320, 200, MODE_32BPP, WINDOW_FULLSCREEN) &&
        !console.open(320, 200, MODE_16BPP, WINDOW_FULLSCREEN))
        fatal_failure("could not initialize %dx%d 320x200 32/16bpp mode!", 320, 200);
}

}  // namespace

int SDL_main(int, char**)
{
    message_out = stdout;
    message_err = stderr;
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    trig_init();
    console_message("%s...init ok!", INTRO_TITLE);
    texture_arena_allocate();

    _kynPTC console;
    running_console = &console;
    fatal_set_console(&console);
    textures_load_intro();
    open_display(console);
    console.setCaption(INTRO_TITLE, nullptr);
    frames_create(&console);
    scene_set_up();
    text_start();
    music_start();

    frame_loop_reset();
    const uint32_t start_ticks = clock_ms();
    const frame_loop_io io = {
        clock_ms, poll_console_key, screenshot_save, draw_scene, blend_frames,
        flash_fill, text_draw_current, fade_layer, music_fade_step, present_and_swap,
        music_take_cues,
    };
    const uint32_t end_ticks = frame_loop_run(io);

    frames_clear();
    music_stop();
    text_stop();
    texture_arena_release();
    scene_release();
    console.close();
    frame_loop_print_statistics(start_ticks, end_ticks);

    music_destroy();
    frames_destroy();
    fatal_set_console(nullptr);
    running_console = nullptr;
    return 0;
}
