// lifecycle.cpp: the start-up and shutdown sequence.
#include "lifecycle.h"

#include "display.h"
#include "fatal.h"
#include "frames.h"
#include "intro.h"
#include "scene.h"
#include "sdlptc_console.h"
#include "textures.h"
#include "typewriter.h"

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
