// frame_loop.h: the paced frame loop with its keys, flash and fade counters
// and frame statistics.
#pragma once

#include <atomic>
#include <cstdint>

// Key codes the loop answers.
constexpr int KEY_ENTER = 13;
constexpr int KEY_ESCAPE = 27;  // also a window close
constexpr int KEY_Q = 113;
constexpr int KEY_F = 102;
constexpr int KEY_S = 115;

constexpr uint32_t FRAME_MS = 50;     // one frame's time budget
constexpr int FLASH_LENGTH = 10;      // frames of white after a flash
constexpr int FADE_IN_STEP = 3;       // fade level change per frame, in
constexpr int FADE_OUT_STEP = 10;     // and out (out also gets the in step)
constexpr uint32_t REST_SPIN_MS = 2;     // the live rest sleeps only with more left
constexpr uint32_t REST_WAKE_US = 1500;  // and wakes this long before the time left
constexpr uint32_t PRESENT_MARGIN_MS = 2;  // a presentation's phase over the composing before it
constexpr int PRESENT_SETTLE_FRAMES = 20;  // frames with time to spare before the phase comes earlier

// Frames of white still to show; set by F and by the music cue, which runs
// on the loop's own thread (take_cues).
extern std::atomic<int32_t> flash_frames;

extern int32_t fade_level;
extern int32_t quitting;
extern int32_t frames_rendered;
extern int32_t best_ticks;
extern int32_t worst_ticks;

// What the loop drives. Every member must be set, except those at the end
// marked optional (null: nothing happens); the intro's entry fills in the
// real steps, tests their own.
struct frame_loop_io {
    uint32_t (*clock)();          // 32-bit millisecond clock
    int (*poll_key)();            // last key since the previous poll, 0 for none
    void (*screenshot)();         // S
    void (*draw_scene)();         // animate, project and draw
    void (*blend)();              // blend with the previous frame
    void (*flash)();              // fill the frame white
    void (*draw_text)();          // the current text line
    void (*fade)(int32_t level);  // lay the black layer at this alpha
    void (*music_fade)();         // one step of the music volume fade
    void (*present)();            // present and swap the frame surfaces
    void (*take_cues)();          // optional: the music cues heard so far, first thing
    // Optional: called while the deadline is `ms_left` ms away; may return
    // early, the loop asks again. Null: spin.
    void (*rest)(uint32_t ms_left) = nullptr;
    // Optional: nonzero ends the loop before the next frame, without the
    // closing fade (a host stopping the intro).
    int (*stop)() = nullptr;
    // Optional: sleeps until the clock reads `tick`; may return early, the
    // loop asks again. Set, each frame is presented at one phase of its
    // period (present_phase_next) rather than as soon as it is composed, so
    // that frames reach the screen at even intervals however long each one
    // took to compose. Null: as soon as it is composed.
    void (*rest_until)(uint32_t tick) = nullptr;
    // Optional, with rest_until: called after a frame's presentation when
    // the phase moved; the next frames are presented `phase_ms` after their
    // start (the music's cues can be taken that much before they are heard).
    void (*phase_moved)(uint32_t phase_ms) = nullptr;
};

// Where in its period a frame is presented: ms after its start.
struct present_phase {
    uint32_t ms = 0;
    uint32_t over = 0;     // a recent frame's need above the phase, 0 for none
    int over_age = 0;      // frames since it
    int spare_frames = 0;  // frames in a row composed with time to spare
    uint32_t reported = 0; // the last phase told to phase_moved
};

// The phase to present a frame at, composed `composed_ms` after its start
// (a reading of the millisecond clock, so up to 1 ms short); a frame needs
// PRESENT_MARGIN_MS past that. Raised when two frames within
// PRESENT_SETTLE_FRAMES of each other need more, to the lesser need of the
// two: a lone slow frame (the first touch of every buffer, a preemption) is
// presented late, at once, and leaves the phase as it was. Lowered one
// millisecond for the next frames (phase->ms) after PRESENT_SETTLE_FRAMES
// frames in a row that would fit a phase at least 2 ms earlier; the loop
// then starts the next frame that much later, so that the presentations
// stay FRAME_MS apart. Never past FRAME_MS.
uint32_t present_phase_next(present_phase* phase, uint32_t composed_ms);

// The live rest: with more than REST_SPIN_MS left, sleeps all but
// REST_WAKE_US of `ms_left`. A millisecond reading is up to 1 ms old, so it
// wakes 0.5 to 1.5 ms before the deadline: the scheduler's lateness falls
// into that margin, which the loop spins.
void frame_loop_rest(uint32_t ms_left);

// Resets the counters and the fade to their start-up values.
void frame_loop_reset();

// Runs frames until the fade-out has passed 255; returns the clock reading
// taken at the end.
uint32_t frame_loop_run(const frame_loop_io& io);

// One frame of the loop without its wait, for a host that paces the frames
// itself: 0 once the fade-out has passed 255 (nothing was presented).
int frame_loop_step(const frame_loop_io& io);
// Counts a finished frame of `ticks` ms in the statistics.
void frame_loop_count_frame(int32_t ticks);

// Prints the seven statistics lines for a run from `start` to `end`.
void frame_loop_print_statistics(uint32_t start, uint32_t end);
