// video_writer.h: a video file with its music through FFmpeg's libraries:
// H.264 with AAC in .mp4, H.264 with FLAC in .mkv, VP9 with Opus in .webm.
#pragma once

#include <memory>
#include <string>

#include "record_writer.h"

// Null with *error set when the file or an encoder cannot be opened.
std::unique_ptr<record_writer> video_writer_open(const char* path, record_kind kind,
                                                 const record_settings& settings, std::string* error);
