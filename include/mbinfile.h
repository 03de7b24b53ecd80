// mbinfile.h: a byte stream over a memory block, either a fixed block or a
// block of the caller's that grows as it is written.
#pragma once

#include "binfile.h"

constexpr int MEM_WRITABLE = 1;  // fixed block: writes allowed
constexpr int MEM_OWNED = 2;     // fixed block: close releases it with delete[]

class mbinfile : public binfile {
public:
    unsigned char* data = nullptr;  // start of the block
    int32_t* sizeVar = nullptr;     // growable: the caller's length variable
    void** bufferVar = nullptr;     // growable: the caller's block pointer
    int32_t capacity = 0;           // growable: bytes allocated
    int32_t growStep = 0;           // growable: extra bytes on every growth
    int32_t ownsData = 0;           // fixed: close releases the block

    mbinfile() = default;
    // Closes the stream if it is still open, which trims a growable block:
    // the caller's variables must outlive the stream.
    ~mbinfile() override;

    // Fixed block of `length` bytes; `mode` holds MEM_WRITABLE, MEM_OWNED.
    // An owned block comes from new unsigned char[]. A negative length, or a
    // null block with a positive length, is refused (0).
    int open(void* block, int32_t length, int mode);
    // Growable block: *block is a heap block (malloc/realloc, may be null)
    // of *length bytes. The stream publishes every new address and length
    // through the two pointers. Null pointers or a negative length are
    // refused (0).
    int open(void** block, int32_t* length, int32_t step);

    void close() override;
    int32_t read(void* destination, int32_t count) override;
    // Grows a growable block first; a fixed block truncates at its end.
    int32_t write(const void* source, int32_t count) override;
    int32_t seek(int32_t offset) override;
    int32_t resize(int32_t length) override;
};
