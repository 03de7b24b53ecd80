// web_main.cpp: the intro's entry in a browser. main sets the intro up and
// returns with the runtime kept alive; the page then calls web_frame once for
// each frame whose start its clock (the music as heard, or the page's own
// clock when muted) has reached, and web_key for each key. A frame is the
// frame loop's own step, and frame n takes the cues heard by n * 50 ms: the
// frames and their cues are those of a recording, whatever the page's pace.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "cue_mailbox.h"
#include "fatal.h"
#include "frame_geometry.h"
#include "frame_loop.h"
#include "frames.h"
#include "intro.h"
#include "intro_steps.h"
#include "messages.h"
#include "music.h"
#include "options.h"
#include "recording.h"
#include "scene.h"
#include "screenshot.h"
#include "textures.h"
#include "typewriter.h"
#include "web_music.h"
#include "web_presenter.h"

EM_JS(uint32_t, web_clock_ms, (), { return Module.introClock() >>> 0; });
EM_JS(void, web_intro_ended, (), { Module.introEnded(); });
EM_JS(void, web_cue_taken, (double position, int frame), { Module.introCue(position, frame); });
EM_JS(void, web_offer_file, (const char* name), { Module.introDownload(UTF8ToString(name)); });

namespace {

presenter* screen = nullptr;
frame_loop_io io{};
int running = 0;
int once = 0;
int pass_end_answered = 0;
int last_key = 0;
uint32_t start_ticks = 0;
uint32_t next_frame = 0;
uint32_t frame_start = 0;

int poll_key()
{
    if (once && !pass_end_answered && music_first_pass_over()) {
        pass_end_answered = 1;
        if (!quitting)
            return KEY_ESCAPE;
    }
    const int key = last_key;
    last_key = 0;
    return key;
}

void take_cues()
{
    const uint32_t frame = next_frame++;
    const uint64_t start = static_cast<uint64_t>(frame) * RECORD_SAMPLES_PER_FRAME;
    uint32_t handle = 0, data = 0;
    uint64_t position = 0;
    while (web_music_take_cue(start, &handle, &data, &position)) {
        cue_mailbox_post(handle, data);
        if (handle == music_cue_sync())
            web_cue_taken(static_cast<double>(position), static_cast<int>(frame));
    }
    music_take_cues();
}

void save_screenshot()
{
    screenshot_save();
    web_offer_file("screenshot.bmp");
}

// The presented rectangle of the frame onto the screen, and that rectangle
// to the page.
void present()
{
    SDL_Surface* s = screen->surface();
    frames_copy_presented(static_cast<uint32_t*>(s->pixels), s->pitch);
    screen->update(PRESENT_X, PRESENT_Y, PRESENT_WIDTH, PRESENT_HEIGHT);
    present_and_swap();
}

void finish(uint32_t end_ticks)
{
    running = 0;
    frames_clear();
    music_stop();
    text_stop();
    texture_arena_release();
    scene_release();
    frame_loop_print_statistics(start_ticks, end_ticks);
    music_destroy();
    frames_destroy();
    delete screen;
    screen = nullptr;
    web_intro_ended();
}

}  // namespace

extern "C" {

// One frame; 0 once the intro has ended (its statistics printed).
EMSCRIPTEN_KEEPALIVE int web_frame()
{
    if (!running)
        return 0;
    const uint32_t now = web_clock_ms();
    if (next_frame > 0)
        frame_loop_count_frame(static_cast<int32_t>(now - frame_start));
    frame_start = now;
    if (!frame_loop_step(io)) {
        finish(web_clock_ms());
        return 0;
    }
    return 1;
}

// The last key wins until the next frame polls, as on the console.
EMSCRIPTEN_KEEPALIVE void web_key(int code)
{
    last_key = code;
}

}  // extern "C"

int main(int argc, char** argv)
{
    intro_options options;
    const int parsed = options_parse(argc, argv, &options, stdout, stderr);
    if (parsed != OPTIONS_RUN) {
        web_intro_ended();  // the page's query was refused, as a command line would be
        return parsed;
    }
    message_out = stdout;
    message_err = stderr;
    std::srand(options.seed_given ? options.seed : static_cast<unsigned>(std::time(nullptr)));
    intro_prepare();
    fatal_set_console(nullptr);
    textures_load_intro();
    screen = web_presenter_open(FRAME_WIDTH, FRAME_HEIGHT);
    if (!screen)
        fatal_failure("could not initialize %dx%d 320x200 32/16bpp mode!", FRAME_WIDTH, FRAME_HEIGHT);
    screen->update_all();
    frames_create(nullptr);
    scene_set_up();
    text_start();
    music_start(options.mute ? MUSIC_MUTE : MUSIC_SPEAKERS);

    frame_loop_reset();
    io.clock = web_clock_ms;
    io.poll_key = poll_key;
    io.screenshot = save_screenshot;
    intro_frame_steps(&io);
    io.present = present;
    io.take_cues = take_cues;
    once = options.once;
    pass_end_answered = 0;
    last_key = 0;
    next_frame = 0;
    start_ticks = web_clock_ms();
    running = 1;
    return 0;
}
