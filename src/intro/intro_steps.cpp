// intro_steps.cpp: the preparation and the frame steps every way of running
// the intro shares.
#include "intro_steps.h"

#include "frame_loop.h"
#include "frames.h"
#include "intro.h"
#include "messages.h"
#include "music.h"
#include "scene.h"
#include "textures.h"
#include "trig.h"
#include "typewriter.h"

void intro_prepare()
{
    trig_init();
    console_message("%s...init ok!", INTRO_TITLE);
    texture_arena_allocate();
}

namespace {

void blended_with_the_scene() {}

}  // namespace

void intro_frame_steps(frame_loop_io* io)
{
    // The blend goes with the scene, band by band, while each band's rows
    // are fresh in the cache.
    io->draw_scene = scene_animate_draw_and_blend;
    io->blend = blended_with_the_scene;
    io->flash = flash_fill;
    io->draw_text = text_draw_current;
    io->fade = fade_layer;
    io->music_fade = music_fade_step;
    io->present = present_and_swap;
    io->take_cues = music_take_cues;
}
