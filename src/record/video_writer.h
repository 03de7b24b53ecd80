// video_writer.h: a video file with its music through FFmpeg's libraries:
// H.264 with AAC in .mp4, H.264 with FLAC in .mkv, VP9 with Opus in .webm.
// Built as a module of its own (see video_module.h); this is its entry.
#pragma once

#include <cstdint>
#include <string>

#include "leftovers.h"
#include "record_writer.h"

// The contract between the program and its module: the entry below, the
// record_writer class and record_settings. A change to any of them takes a
// new number, and the loader calls no module whose number differs.
constexpr uint32_t VIDEO_MODULE_INTERFACE = 2;

// The names the loader looks the interface number and the entry up by.
constexpr const char* VIDEO_INTERFACE_SYMBOL = "silent_video_interface";
constexpr const char* VIDEO_WRITER_ENTRY = "silent_video_writer_open";

// The module's interface number: data, so that a module of another
// contract is found out before any of its code runs.
extern "C" __attribute__((visibility("default"))) const uint32_t silent_video_interface;

// A new writer the caller owns, or null with *error set when the file or an
// encoder cannot be opened. The file being written is registered with the
// program's leftovers (`program`), which also end the process on a refused
// allocation in the module.
extern "C" __attribute__((visibility("default"))) record_writer*
silent_video_writer_open(const char* path, record_kind kind, const record_settings& settings, std::string* error,
                         const leftover_calls* program);
