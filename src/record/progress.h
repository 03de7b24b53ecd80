// progress.h: the recording's progress line on a terminal, and its summary.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The progress line for `done` of `total` frames (total 0: not known) of
// `fps` frames per second, `elapsed` seconds after the start.
std::string progress_line(uint64_t done, uint64_t total, int fps, double elapsed);

class record_progress {
public:
    // Lines go to `out`, and only when it is a terminal.
    void start(FILE* out, uint64_t total_frames, int fps);
    void set_total(uint64_t total_frames) { total = total_frames; }
    // Redraws the line at most a few times a second.
    void update(uint64_t frames_done);
    // Clears the line; the seconds since start().
    double stop();

private:
    FILE* out = nullptr;
    bool terminal = false;
    bool drawn = false;
    uint64_t total = 0;
    int fps = 20;
    double started = 0;
    double last_drawn = 0;
};

// Seconds on a steady clock.
double progress_now();
