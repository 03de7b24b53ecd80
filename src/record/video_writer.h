// video_writer.h: a video file with its music through FFmpeg's libraries:
// H.264 with AAC in .mp4, H.264 with FLAC in .mkv, VP9 with Opus in .webm.
// Built as a module of its own (see video_module.h); this is its entry.
#pragma once

#include <string>

#include "record_writer.h"

// The name the loader looks the entry up by.
constexpr const char* VIDEO_WRITER_ENTRY = "silent_video_writer_open";

// A new writer the caller owns, or null with *error set when the file or an
// encoder cannot be opened.
extern "C" __attribute__((visibility("default"))) record_writer*
silent_video_writer_open(const char* path, record_kind kind, const record_settings& settings, std::string* error);
