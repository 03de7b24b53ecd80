// recording.cpp: the recording's source of time and sound behind the frame
// loop's seams, and the writer its frames and samples go to.
#include "recording.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "cue_mailbox.h"
#include "fatal.h"
#include "frame_geometry.h"
#include "frame_loop.h"
#include "frames.h"
#include "lifecycle.h"
#include "message_box.h"
#include "messages.h"
#include "music.h"
#include "progress.h"
#include "record_writer.h"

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
uint32_t last_frame = 0;     // the fade's last frame, once the quit is sent
int quit_sent = 0;
uint64_t frames_written = 0;
std::deque<decoded_cue> waiting;  // decoded, not yet due
int16_t block[RECORD_SAMPLES_PER_FRAME * 2];
std::vector<uint32_t> screen;  // outside the presented rectangle stays black
int screen_pitch = 0;

// The signals that end a recording, and the first one taken.
constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
volatile sig_atomic_t stop_signal = 0;
struct sigaction saved_actions[sizeof STOP_SIGNALS / sizeof STOP_SIGNALS[0]];
struct sigaction saved_size_action;

void take_stop_signal(int signal_number)
{
    if (!stop_signal)
        stop_signal = signal_number;
}

// Stop signals are taken at the next frame; a file size limit makes the
// write fail (EFBIG) instead of killing the process with the files left.
void catch_signals()
{
    stop_signal = 0;
    struct sigaction a {};
    a.sa_handler = take_stop_signal;
    sigemptyset(&a.sa_mask);
    // A signal the caller ignores (nohup's hangup) stays ignored.
    for (size_t i = 0; i < sizeof STOP_SIGNALS / sizeof STOP_SIGNALS[0]; ++i)
        if (sigaction(STOP_SIGNALS[i], nullptr, &saved_actions[i]) == 0 && saved_actions[i].sa_handler != SIG_IGN)
            sigaction(STOP_SIGNALS[i], &a, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &saved_size_action);
}

void restore_signals()
{
    for (size_t i = 0; i < sizeof STOP_SIGNALS / sizeof STOP_SIGNALS[0]; ++i)
        sigaction(STOP_SIGNALS[i], &saved_actions[i], nullptr);
    sigaction(SIGXFSZ, &saved_size_action, nullptr);
}

// What was written goes, then the process ends by the signal it was sent,
// so that its parent sees it (a shell: status 128 + the signal).
void stop_if_signalled()
{
    const int signal_number = stop_signal;
    if (!signal_number)
        return;
    writer.reset();
    progress.stop();
    restore_signals();
    signal(signal_number, SIG_DFL);
    raise(signal_number);
    _exit(128 + signal_number);  // the signal was blocked or ignored before us
}

[[noreturn]] void writer_failed()
{
    const std::string why = writer->error();
    writer.reset();
    progress.stop();
    fatal_failure("%s", why.c_str());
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
    last_frame = current_frame + RECORD_FADE_FRAMES - 1;
    progress.set_total(current_frame + RECORD_FADE_FRAMES);
    return KEY_ESCAPE;
}

void no_screenshot() {}

// The faded music still sounds in the last frame: its samples fall to
// silence over the frame, so the recording does not end on a cut.
void ramp_to_silence(int16_t* samples, uint32_t frames)
{
    for (uint32_t i = 0; i < frames; ++i) {
        const int32_t left = static_cast<int32_t>(frames - 1 - i);
        for (int c = 0; c < 2; ++c)
            samples[2 * i + c] = static_cast<int16_t>(samples[2 * i + c] * left / static_cast<int32_t>(frames));
    }
}

// The screen as the display would show it, and the frame's music.
void present()
{
    stop_if_signalled();
    if (quit_sent && current_frame == last_frame)
        ramp_to_silence(block, RECORD_SAMPLES_PER_FRAME);
    frames_copy_presented(screen.data(), screen_pitch);
    if (!writer->add_frame(screen.data(), screen_pitch) || !writer->add_audio(block, RECORD_SAMPLES_PER_FRAME))
        writer_failed();
    progress.update(++frames_written);
    present_and_swap();
}

// The recording's frames, fade included, when known before it runs.
uint32_t frames_to_record()
{
    if (quit_frame)
        return quit_frame + RECORD_FADE_FRAMES;
    const uint64_t pass = music_pass_length();
    if (pass == 0)
        return 0;
    const uint64_t frames = (pass + RECORD_SAMPLES_PER_FRAME - 1) / RECORD_SAMPLES_PER_FRAME;
    return static_cast<uint32_t>(frames < MAX_DEFAULT_FRAMES ? frames : MAX_DEFAULT_FRAMES) + RECORD_FADE_FRAMES;
}

}  // namespace

int record_intro(const record_request& request)
{
    quit_frame = request.seconds > 0 ? static_cast<uint32_t>(request.seconds) * 20 : 0;
    if (!request.force && record_output_taken(request.output)) {
        const int folder = record_kind_of(request.output) == RECORD_FOLDER;
        message_box((std::string(request.output) + (folder ? " is not empty" : " exists") +
                     " (--force replaces it)")
                        .c_str());
        return 1;
    }
    // A size of its own is drawn at that size; the 320x200 frame is enlarged.
    const int native = request.width > 0;
    if (native && !frame_geometry_set(request.width, request.height)) {
        message_box(("silent-orbit: cannot record at " + std::to_string(request.width) + "x" +
                     std::to_string(request.height))
                        .c_str());
        return 1;
    }
    const frame_geometry& geometry = frame_geometry_current();
    record_settings settings;
    settings.width = geometry.screen_width;
    settings.height = geometry.screen_height;
    settings.scale = native ? 1 : request.scale;
    settings.fps = request.fps;
    settings.frames = quit_frame ? quit_frame + RECORD_FADE_FRAMES : 0;
    settings.replace = request.force;
    catch_signals();
    std::string why;
    // First, so that a name that cannot be written costs nothing.
    writer = record_open(request.output, settings, &why);
    if (!writer) {
        restore_signals();
        message_box(why.c_str());
        return 1;
    }

    intro_prepare();
    screen.assign(static_cast<size_t>(settings.width) * settings.height, 0);
    screen_pitch = settings.width * 4;
    intro_start_up(nullptr, 0, MUSIC_DECODE, nullptr, request.threads);
    frame_loop_reset();
    virtual_ms = 0;
    next_frame = current_frame = 0;
    quit_sent = 0;
    last_frame = 0;
    frames_written = 0;
    waiting.clear();
    progress.start(stderr, frames_to_record(), 20);

    frame_loop_io io{};
    intro_frame_steps(&io);
    io.clock = virtual_clock;
    io.poll_key = quit_key;
    io.screenshot = no_screenshot;
    io.present = present;
    io.take_cues = take_cues;
    io.rest = skip_to_deadline;
    frame_loop_run(io);

    stop_if_signalled();
    if (!writer->finish())
        writer_failed();
    writer.reset();
    restore_signals();
    const double seconds = progress.stop();
    intro_shut_down(nullptr);
    screen.clear();
    screen.shrink_to_fit();

    const double length = static_cast<double>(frames_written) / 20;
    console_message("\n recorded %.2f s: %llu frames at %d fps, %dx%d, to %s in %.1f s (%.1fx real time)\n",
                    length, static_cast<unsigned long long>(frames_written * (request.fps / 20)), request.fps,
                    settings.width * settings.scale, settings.height * settings.scale, request.output, seconds,
                    seconds > 0 ? length / seconds : 0.0);
    return 0;
}
