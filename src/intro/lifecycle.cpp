// lifecycle.cpp: the start-up and shutdown sequence.
#include "lifecycle.h"

#include "band_pool.h"
#include "display.h"
#include "fatal.h"
#include "frame_geometry.h"
#include "frames.h"
#include "intro.h"
#include "scene.h"
#include "sdlptc_console.h"
#include "textures.h"
#include "typewriter.h"

void intro_start_up(_kynPTC* console, int display_scale, music_output music, void (*open_display)(_kynPTC&),
                    int threads)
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
    const frame_geometry& g = frame_geometry_current();
    // A worker the system refuses costs speed only: the frame is the same
    // with the threads that did start.
    frame_pool().set_threads(threads > 0 ? threads : frame_threads_for(g.width, g.height));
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
    frame_pool().set_threads(1);  // the workers end with the frames they drew
    fatal_set_console(nullptr);
}
