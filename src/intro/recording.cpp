// recording.cpp: the recording's source of time and sound behind the frame
// loop's seams, and the writer its frames and samples go to.
#include "recording.h"

#include <xmp.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>

#include "cue_mailbox.h"
#include "fatal.h"
#include "frame_geometry.h"
#include "frame_loop.h"
#include "frames.h"
#include "intro.h"
#include "message_box.h"
#include "messages.h"
#include "music.h"
#include "progress.h"
#include "record_writer.h"
#include "resources.h"
#include "scene.h"
#include "textures.h"
#include "trig.h"
#include "typewriter.h"

namespace {

// A module that never reports the end of its first pass still ends: an
// hour is past any intro's music.
constexpr uint32_t MAX_DEFAULT_FRAMES = 20 * 3600;

struct decoded_cue {
    uint32_t handle;
    uint32_t data;
    uint64_t position;
};

// A namespace-scope owner: a fatal exit destroys it, and an unfinished
// writer removes what it wrote.
std::unique_ptr<record_writer> writer;
record_progress progress;
uint32_t virtual_ms = 0;
uint32_t next_frame = 0;     // index of the frame the loop starts next
uint32_t current_frame = 0;  // the frame being composed
uint32_t quit_frame = 0;     // frame whose start begins the quit fade; 0: at the first pass's end
int quit_sent = 0;
uint64_t frames_written = 0;
std::deque<decoded_cue> waiting;  // decoded, not yet due
int16_t block[RECORD_SAMPLES_PER_FRAME * 2];
uint32_t screen[FRAME_WIDTH * FRAME_HEIGHT];  // outside the presented rectangle stays black

[[noreturn]] void writer_failed()
{
    const std::string why = writer->error();
    writer.reset();
    progress.stop();
    fatal_failure("silent-orbit: %s", why.c_str());
}

uint32_t virtual_clock()
{
    return virtual_ms;
}

// Nothing is paced: the wait for the deadline is over at once.
void skip_to_deadline(uint32_t ms_left)
{
    virtual_ms += ms_left;
}

// First in every iteration: the frame's music is rendered at its start (so a
// volume step of this frame's fade is heard from the next one), and every
// cue that starts at or before the frame's first sample is handed to the
// frame loop, exactly as live cues heard before a frame began.
void take_cues()
{
    current_frame = next_frame++;
    const uint64_t start = static_cast<uint64_t>(current_frame) * RECORD_SAMPLES_PER_FRAME;
    music_render(block, RECORD_SAMPLES_PER_FRAME);
    decoded_cue c;
    while (music_take_decoded_cue(&c.handle, &c.data, &c.position))
        waiting.push_back(c);
    while (!waiting.empty() && waiting.front().position <= start) {
        cue_mailbox_post(waiting.front().handle, waiting.front().data);
        waiting.pop_front();
    }
    music_take_cues();
}

// The only key of a recording: the quit that starts its closing fade.
int quit_key()
{
    if (quit_sent)
        return 0;
    const int due = quit_frame ? current_frame >= quit_frame
                               : music_first_pass_over() || current_frame >= MAX_DEFAULT_FRAMES;
    if (!due)
        return 0;
    quit_sent = 1;
    progress.set_total(current_frame + RECORD_FADE_FRAMES);
    return KEY_ESCAPE;
}

void no_screenshot() {}

// The screen as the display would show it, and the frame's music.
void present()
{
    frames_copy_presented(screen, FRAME_WIDTH * 4);
    if (!writer->add_frame(screen, FRAME_WIDTH * 4) || !writer->add_audio(block, RECORD_SAMPLES_PER_FRAME))
        writer_failed();
    progress.update(++frames_written);
    present_and_swap();
}

// libxmp's own estimate of the first pass, for the progress line only; the
// end sync decides where the recording really ends.
uint32_t estimated_frames()
{
    const unsigned char* data = nullptr;
    uint32_t size = 0;
    if (!resource_find("RT_RCDATA", MUSIC_RESOURCE, &data, &size))
        return 0;
    xmp_context ctx = xmp_create_context();
    uint32_t frames = 0;
    if (ctx && xmp_load_module_from_memory(ctx, data, static_cast<long>(size)) == 0) {
        if (xmp_start_player(ctx, 44100, 0) == 0) {
            xmp_frame_info info;
            xmp_get_frame_info(ctx, &info);
            frames = static_cast<uint32_t>(info.total_time / 50);
            xmp_end_player(ctx);
        }
        xmp_release_module(ctx);
    }
    if (ctx)
        xmp_free_context(ctx);
    return frames;
}

}  // namespace

int record_intro(const record_request& request)
{
    record_settings settings;
    settings.width = FRAME_WIDTH;
    settings.height = FRAME_HEIGHT;
    settings.scale = request.scale;
    settings.fps = request.fps;
    std::string why;
    // First, so that a name that cannot be written costs nothing.
    writer = record_open(request.output, settings, &why);
    if (!writer) {
        message_box(("silent-orbit: " + why).c_str());
        return 1;
    }

    trig_init();
    console_message("%s...init ok!", INTRO_TITLE);
    texture_arena_allocate();
    fatal_set_console(nullptr);
    textures_load_intro();
    frames_create(nullptr);
    scene_set_up();
    text_start();
    music_start(MUSIC_DECODE);

    frame_loop_reset();
    virtual_ms = 0;
    next_frame = current_frame = 0;
    quit_frame = request.seconds > 0 ? static_cast<uint32_t>(request.seconds) * 20 : 0;
    quit_sent = 0;
    frames_written = 0;
    waiting.clear();
    const uint32_t total = quit_frame ? quit_frame : estimated_frames();
    progress.start(stderr, total ? total + RECORD_FADE_FRAMES : 0, 20);

    frame_loop_io io{};
    io.clock = virtual_clock;
    io.poll_key = quit_key;
    io.screenshot = no_screenshot;
    io.draw_scene = scene_animate_and_draw;
    io.blend = blend_frames;
    io.flash = flash_fill;
    io.draw_text = text_draw_current;
    io.fade = fade_layer;
    io.music_fade = music_fade_step;
    io.present = present;
    io.take_cues = take_cues;
    io.rest = skip_to_deadline;
    frame_loop_run(io);

    if (!writer->finish())
        writer_failed();
    writer.reset();
    const double seconds = progress.stop();

    frames_clear();
    music_stop();
    text_stop();
    texture_arena_release();
    scene_release();
    music_destroy();
    frames_destroy();

    const double length = static_cast<double>(frames_written) / 20;
    console_message("\n recorded %.2f s: %llu frames at %d fps, %dx%d, to %s in %.1f s (%.1fx real time)\n",
                    length, static_cast<unsigned long long>(frames_written * (request.fps / 20)), request.fps,
                    FRAME_WIDTH * request.scale, FRAME_HEIGHT * request.scale, request.output, seconds,
                    seconds > 0 ? length / seconds : 0.0);
    return 0;
}
