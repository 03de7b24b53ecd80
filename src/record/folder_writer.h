// folder_writer.h: a recording as frame_000000.png, frame_000001.png, ... and
// music.wav in one folder.
#pragma once

#include <memory>
#include <string>

#include "record_writer.h"

// Creates the folder (its last part) when it does not exist. Null with
// *error set when it cannot be written.
std::unique_ptr<record_writer> folder_writer_open(const char* path, const record_settings& settings,
                                                  std::string* error);
