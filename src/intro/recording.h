// recording.h: the intro rendered offline, frame for frame, into a video file
// or PNG frames and a WAV. The frame loop runs unchanged on a virtual clock
// (each frame's wait moves it to the deadline) and the music is decoded in
// lock-step with the frames; no display and no sound device are opened.
#pragma once

#include <cstdint>

// Samples of music each frame covers: 50 ms at 44100 Hz.
constexpr uint32_t RECORD_SAMPLES_PER_FRAME = 2205;
// Frames of the quit fade that ends every recording, as a live quit does.
constexpr int RECORD_FADE_FRAMES = 37;

struct record_request {
    const char* output = nullptr;  // .mkv, .mp4, .webm, or a folder
    int seconds = 0;               // before the quit fade; 0: the music's first pass
    int scale = 4;
    int width = 0;   // drawn at this screen size (scale unused); 0: 320x200 enlarged
    int height = 0;
    int fps = 20;
    int force = 0;                 // replace an existing output
    int threads = 0;               // that draw each frame; 0: as many as its size takes
};

// Records the intro; 0, or 1 after one line on standard error (nothing is
// left under the output's name then). An existing output is kept unless
// `force`. SIGINT, SIGTERM and SIGHUP stop it at the next frame: what was
// written is removed and the process ends by the same signal. A file size
// limit (SIGXFSZ) fails the write, with its reason. The caller has set the
// message streams and seeded the random generator.
int record_intro(const record_request& request);
