// lifecycle.cpp: the start-up and shutdown sequence.
#include "lifecycle.h"

#include "display.h"
#include "fatal.h"
#include "frame_loop.h"
#include "frames.h"
#include "intro.h"
#include "messages.h"
#include "scene.h"
#include "sdlptc_console.h"
#include "textures.h"
#include "trig.h"
#include "typewriter.h"

void intro_prepare()
{
    trig_init();
    console_message("%s...init ok!", INTRO_TITLE);
    texture_arena_allocate();
}

void intro_start_up(_kynPTC* console, int display_scale, music_output music, void (*open_display)(_kynPTC&))
{
    fatal_set_console(console);
    textures_load_intro();
    if (console) {
        if (open_display)
            open_display(*console);
        else
            display_open(*console, display_scale);
        console->setCaption(INTRO_TITLE, nullptr);
    }
    frames_create(console);
    scene_set_up();
    text_start();
    music_start(music);
}

void intro_shut_down(_kynPTC* console)
{
    frames_clear();
    music_stop();
    text_stop();
    texture_arena_release();
    scene_release();
    if (console)
        console->close();
    music_destroy();
    frames_destroy();
    fatal_set_console(nullptr);
}

void intro_frame_steps(frame_loop_io* io)
{
    io->draw_scene = scene_animate_and_draw;
    io->blend = blend_frames;
    io->flash = flash_fill;
    io->draw_text = text_draw_current;
    io->fade = fade_layer;
    io->music_fade = music_fade_step;
    io->present = present_and_swap;
    io->take_cues = music_take_cues;
}
