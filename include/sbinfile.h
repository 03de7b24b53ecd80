// sbinfile.h: a byte stream over a file opened with descriptor-level I/O.
#pragma once

#include "binfile.h"

constexpr int OPEN_READ = 0;        // existing file, read only
constexpr int OPEN_UPDATE = 1;      // existing file, read and write
constexpr int OPEN_CREATE = 2;      // created or truncated, read and write
constexpr int OPEN_CREATE_NEW = 3;  // as OPEN_CREATE, fails if the file exists

class sbinfile : public binfile {
public:
    int32_t handle = -1;  // descriptor of the open file

    sbinfile() = default;
    // Closes the descriptor if the stream is still open.
    ~sbinfile() override;

    // Closes any open file first. 1 when the file is open in `mode`.
    int open(const char* name, int mode);

    void close() override;
    int32_t read(void* destination, int32_t count) override;
    // Stops at the end of the file unless the stream may resize.
    int32_t write(const void* source, int32_t count) override;
    // Clamped to [0, size]: a file stream cannot seek past its end.
    int32_t seek(int32_t offset) override;
    // Truncates or extends with zero bytes; a position beyond the new end
    // moves back to it.
    int32_t resize(int32_t length) override;
};
