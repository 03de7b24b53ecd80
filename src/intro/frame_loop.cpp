// frame_loop.cpp: the frame loop paced to one frame per 50 ms.
#include "frame_loop.h"

#include <algorithm>

#include "clock.h"
#include "messages.h"

std::atomic<int32_t> flash_frames{0};
int32_t fade_level = 255;
int32_t quitting = 0;
int32_t frames_rendered = 0;
int32_t best_ticks = 10000000;
int32_t worst_ticks = 0;

namespace {

void answer_key(const frame_loop_io& io, int key)
{
    switch (key) {
    case KEY_ENTER:
    case KEY_ESCAPE:
    case KEY_Q:
        // Pressed again during the fade-out, the fade starts over.
        fade_level = 0;
        quitting = 1;
        break;
    case KEY_F:
        flash_frames.store(FLASH_LENGTH, std::memory_order_relaxed);
        break;
    case KEY_S:
        io.screenshot();
        break;
    default:
        break;
    }
}

// The frame's composition after the scene: the blend with the previous
// frame, the flash, the text line and the fades. 0 when the fade-out is
// complete and the frame must not be presented.
int compose_frame(const frame_loop_io& io)
{
    io.blend();
    const int32_t flash = flash_frames.load(std::memory_order_relaxed);
    if (flash != 0) {
        flash_frames.store(flash - 1, std::memory_order_relaxed);
        io.flash();
    }
    io.draw_text();
    if (fade_level > 0) {
        io.fade(fade_level);
        fade_level -= FADE_IN_STEP;
    }
    if (quitting) {
        if (fade_level > 255)
            return 0;
        io.fade(fade_level);
        fade_level += FADE_OUT_STEP;
        io.music_fade();
    }
    return 1;
}

// Ticks are compared by signed difference: the 32-bit clock wraps every
// 49.7 days, and a deadline past the wrap is still ahead of a reading before it.
void wait_for(const frame_loop_io& io, uint32_t deadline)
{
    for (;;) {
        const int32_t left = static_cast<int32_t>(deadline - io.clock());
        if (left <= 0)
            return;
        if (io.rest)
            io.rest(static_cast<uint32_t>(left));
    }
}

void record_frame_time(int32_t ticks)
{
    if (ticks < best_ticks)
        best_ticks = ticks;
    if (ticks > worst_ticks)
        worst_ticks = ticks;
}

}  // namespace

void frame_loop_rest(uint32_t ms_left)
{
    if (ms_left <= REST_SPIN_MS)
        return;
    clock_sleep_us(static_cast<uint64_t>(ms_left) * 1000 - REST_WAKE_US);
}

void frame_loop_reset()
{
    flash_frames.store(0, std::memory_order_relaxed);
    fade_level = 255;
    quitting = 0;
    frames_rendered = 0;
    best_ticks = 10000000;
    worst_ticks = 0;
}

uint32_t present_phase_next(present_phase* phase, uint32_t composed_ms)
{
    const uint32_t needed = composed_ms < FRAME_MS - PRESENT_MARGIN_MS ? composed_ms + PRESENT_MARGIN_MS : FRAME_MS;
    if (needed > phase->ms) {
        phase->spare_frames = 0;
        if (phase->over != 0 && phase->over_age < PRESENT_SETTLE_FRAMES) {
            phase->ms = std::max(phase->ms, std::min(phase->over, needed));
            phase->over = 0;
        } else {
            phase->over = needed;
            phase->over_age = 0;
        }
        return phase->ms;
    }
    if (phase->over_age < PRESENT_SETTLE_FRAMES)
        ++phase->over_age;
    const uint32_t now = phase->ms;
    if (needed + 1 >= phase->ms) {
        phase->spare_frames = 0;
    } else if (++phase->spare_frames >= PRESENT_SETTLE_FRAMES) {
        --phase->ms;
        phase->spare_frames = 0;
    }
    return now;
}

namespace {

// Everything of a frame before its presentation; 0 as compose_frame.
int compose_up_to_presentation(const frame_loop_io& io)
{
    if (io.take_cues)
        io.take_cues();
    answer_key(io, io.poll_key());
    io.draw_scene();
    return compose_frame(io);
}

// Sleeps, never spins, to the phase: a frame composed past it goes at once.
// Returns how much later than FRAME_MS after this frame's start the next
// one must start: a phase that came down keeps the presentations FRAME_MS
// apart.
uint32_t present_at_phase(const frame_loop_io& io, present_phase* phase, uint32_t frame_start)
{
    const uint32_t now = present_phase_next(phase, io.clock() - frame_start);
    const uint32_t at = frame_start + now;
    while (static_cast<int32_t>(at - io.clock()) > 0)
        io.rest_until(at);
    io.present();
    if (io.phase_moved && phase->ms != phase->reported) {
        phase->reported = phase->ms;
        io.phase_moved(phase->ms);
    }
    return now - phase->ms;
}

}  // namespace

int frame_loop_step(const frame_loop_io& io)
{
    if (!compose_up_to_presentation(io))
        return 0;
    io.present();
    return 1;
}

void frame_loop_count_frame(int32_t ticks)
{
    ++frames_rendered;
    record_frame_time(ticks);
}

uint32_t frame_loop_run(const frame_loop_io& io)
{
    present_phase phase;
    for (;;) {
        // The deadline counts from the iteration's very start: the event
        // pump's time (milliseconds on a large full-screen desktop) is part
        // of the frame, not added to it.
        if (io.stop && io.stop())
            break;
        const uint32_t frame_start = io.clock();
        uint32_t deadline = io.clock() + FRAME_MS;
        if (!compose_up_to_presentation(io))
            break;
        if (io.rest_until)
            deadline += present_at_phase(io, &phase, frame_start);
        else
            io.present();
        wait_for(io, deadline);
        frame_loop_count_frame(static_cast<int32_t>(io.clock() - frame_start));
    }
    return io.clock();
}

void frame_loop_print_statistics(uint32_t start, uint32_t end)
{
    const int32_t ticks = static_cast<int32_t>(end - start);
    const float seconds = static_cast<float>(ticks * 0.001);
    console_message("\n total time: %.3fs", static_cast<double>(seconds));
    console_message("\n total ticks: %d", ticks);
    console_message("\n frames rendered: %ld", static_cast<long>(frames_rendered));
    console_message("\n average fps: %.3f", static_cast<double>(frames_rendered / seconds));
    console_message("\n average ticks-per-frame: %.3f best: %d worst: %d",
                    static_cast<double>(static_cast<float>(ticks) / static_cast<float>(frames_rendered)),
                    best_ticks, worst_ticks);
    console_message("\n OK!");
    console_message("\n ...\n");
}
