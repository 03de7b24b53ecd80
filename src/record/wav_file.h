// wav_file.h: a 44100 Hz stereo 16-bit WAV written as the samples come,
// under a temporary name until it is complete.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "temp_output.h"

// The stereo frames a WAV can hold: its RIFF sizes are 32-bit.
constexpr uint64_t WAV_MAX_FRAMES = (0xFFFFFFFFull - 36) / 4;

class wav_file {
public:
    wav_file() = default;
    ~wav_file();  // an unfinished file is removed
    wav_file(const wav_file&) = delete;
    wav_file& operator=(const wav_file&) = delete;

    // 1, or 0 with *error set.
    int open(const std::string& path, std::string* error);
    // `frames` stereo frames of interleaved samples.
    int write(const int16_t* samples, uint32_t frames, std::string* error);
    // Fills in the sizes and renames the file into place.
    int finish(std::string* error);
    // Closes and removes the unfinished file now.
    void discard();
    uint64_t frames_written() const { return frames; }

private:
    int write_header(uint32_t data_bytes);
    temp_output temp;
    FILE* file = nullptr;
    uint64_t frames = 0;
};
