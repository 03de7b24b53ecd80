// record_writer.h: where a recording goes: a video file with its music, or a
// folder of PNG frames and a WAV. Writers keep a one-line reason on failure
// and never print; the caller decides what to say.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

constexpr int RECORD_SAMPLE_RATE = 44100;  // the player's rate, stereo S16
constexpr int RECORD_CHANNELS = 2;

struct record_settings {
    int width = 320;   // the composed frame, before scaling
    int height = 200;
    int scale = 4;     // nearest-neighbour factor, 1 ..
    int fps = 20;      // output rate: 20, or 60 with every frame shown three times
    uint64_t frames = 0;  // composed frames to come, when known (0: not known)
    int replace = 0;   // 1: an existing output is replaced; 0: it is kept, and finish() fails
};

class record_writer {
public:
    virtual ~record_writer() = default;
    // One composed frame of width x height pixels 0x00RRGGBB, rows `pitch`
    // bytes apart. 1, or 0 with error() set.
    virtual int add_frame(const uint32_t* pixels, int pitch) = 0;
    // `frames` stereo frames of interleaved S16 at RECORD_SAMPLE_RATE.
    virtual int add_audio(const int16_t* samples, uint32_t frames) = 0;
    // Flushes and moves the output under its requested name. A writer that is
    // destroyed without a successful finish leaves nothing behind.
    virtual int finish() = 0;
    // The first failure's reason, empty while all is well.
    std::string error() const
    {
        std::lock_guard<std::mutex> hold(reason_lock);
        return reason;
    }

protected:
    // Keeps the first reason; safe from the writers' worker threads.
    int fail(const std::string& why)
    {
        std::lock_guard<std::mutex> hold(reason_lock);
        if (reason.empty())
            reason = why;
        return 0;
    }

private:
    mutable std::mutex reason_lock;
    std::string reason;
};

// What `path` asks for.
enum record_kind { RECORD_UNKNOWN, RECORD_FOLDER, RECORD_MKV, RECORD_MP4, RECORD_WEBM };
// A trailing slash or an existing folder is a folder; otherwise the
// extension (case-insensitive) decides.
record_kind record_kind_of(const char* path);

// Opens the writer for `path`; null with *error set when the path, the
// settings or the encoders are not usable. Nothing is left on disk then.
std::unique_ptr<record_writer> record_open(const char* path, const record_settings& settings,
                                           std::string* error);

// 1 when `path` names something a recording would replace: an existing
// file (or link), or a folder that is not empty.
int record_output_taken(const char* path);

// The frame rates a recording can have.
inline int record_fps_valid(int fps) { return fps == 20 || fps == 60; }
