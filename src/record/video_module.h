// video_module.h: the video writer, loaded with FFmpeg's libraries from its
// own module on the first video recording, so that a run that records none
// never maps them.
#pragma once

#include <memory>
#include <string>

#include "record_writer.h"

// Null with *error set when the module cannot be loaded, or when the file or
// an encoder cannot be opened.
std::unique_ptr<record_writer> video_writer_open(const char* path, record_kind kind,
                                                 const record_settings& settings, std::string* error);
