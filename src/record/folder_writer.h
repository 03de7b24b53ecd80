// folder_writer.h: a recording as frame_000000.png, frame_000001.png, ... and
// music.wav in one folder. The folder is built under a temporary name beside
// it and put in place when complete, so it holds exactly one recording.
#pragma once

#include <memory>
#include <string>

#include "record_writer.h"

// Null with *error set when the folder cannot be written, or when the
// recording's length (settings.frames) is more than a WAV can hold.
std::unique_ptr<record_writer> folder_writer_open(const char* path, const record_settings& settings,
                                                  std::string* error);
