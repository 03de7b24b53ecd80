// mbinfile.cpp: memory streams, fixed and growable.
#include "mbinfile.h"

#include <cstdlib>
#include <cstring>

mbinfile::~mbinfile()
{
    // The base destructor only resets fields, so the block must be trimmed or released here.
    if (flags)
        mbinfile::close();
}

int mbinfile::open(void* block, int32_t length, int mode)
{
    // Runs before the arguments are checked, so a refused open also leaves the stream closed.
    close();
    if (length < 0 || (!block && length > 0))
        return 0;
    data = static_cast<unsigned char*>(block);
    sizeVar = nullptr;
    bufferVar = nullptr;
    capacity = 0;
    growStep = 0;
    // Without STREAM_RESIZE, resize leaves the length alone and write stops at the end of the
    // block.
    flags = STREAM_READ | STREAM_SEEK | ((mode & MEM_WRITABLE) ? STREAM_WRITE : 0);
    position = 0;
    size = length;
    ownsData = (mode & MEM_OWNED) ? 1 : 0;
    return 1;
}

int mbinfile::open(void** block, int32_t* length, int32_t step)
{
    // Closing first matters when the same two variables are reused: *length and *block are then
    // read after the trim.
    close();
    if (!block || !length || *length < 0 || (!*block && *length > 0))
        return 0;
    bufferVar = block;
    sizeVar = length;
    capacity = *length;
    growStep = step > 0 ? step : 0;
    flags = STREAM_READ | STREAM_WRITE | STREAM_SEEK | STREAM_RESIZE;
    size = *length;
    data = static_cast<unsigned char*>(*block);
    position = 0;
    ownsData = 0;
    return 1;
}

void mbinfile::close()
{
    if (flags && bufferVar) {
        // Hand the caller a block of exactly the written length.
        if (*sizeVar == 0) {
            // realloc to 0 bytes has no portable result, so an empty block is freed and the
            // caller's pointer cleared.
            std::free(*bufferVar);
            *bufferVar = nullptr;
        } else if (void* trimmed = std::realloc(*bufferVar, static_cast<size_t>(*sizeVar))) {
            *bufferVar = trimmed;
        }
    } else if (flags && ownsData) {
        delete[] data;
    }
    data = nullptr;
    sizeVar = nullptr;
    bufferVar = nullptr;
    capacity = 0;
    growStep = 0;
    ownsData = 0;
    flags = 0;
    position = 0;
    size = 0;
}

int32_t mbinfile::read(void* destination, int32_t count)
{
    if (!(flags & STREAM_READ) || count <= 0 || !destination)
        return 0;
    // With position within [0, size] this difference cannot overflow, while position + count
    // could.
    if (count > size - position)
        count = size - position;
    if (count > 0)
        std::memcpy(destination, data + position, static_cast<size_t>(count));
    position += count;
    return count;
}

int32_t mbinfile::write(const void* source, int32_t count)
{
    if (!(flags & STREAM_WRITE) || count <= 0 || !source)
        return 0;
    if (count > size - position) {
        // The largest length a 32-bit stream can reach.
        int64_t wanted = static_cast<int64_t>(position) + count;
        resize(wanted > INT32_MAX ? INT32_MAX : static_cast<int32_t>(wanted));
    }
    // Still true when the block is fixed or could not grow: at position 60 of 64, a write of 10
    // stores 4.
    if (count > size - position)
        count = size - position;
    if (count > 0)
        std::memcpy(data + position, source, static_cast<size_t>(count));
    position += count;
    return count;
}

int32_t mbinfile::seek(int32_t offset)
{
    if (flags & STREAM_SEEK)
        position = clampOffset(offset);
    return position;
}

int32_t mbinfile::resize(int32_t length)
{
    if (!(flags & STREAM_RESIZE))
        return size;
    if (length < 0)
        length = 0;
    // Fits without reallocating, so the address stays. Bytes exposed by growing here keep their
    // old contents; only the branch below zeroes.
    if (length <= capacity) {
        *sizeVar = length;
        size = length;
    } else {
        int64_t wanted = static_cast<int64_t>(length) + growStep;
        if (wanted > INT32_MAX)
            wanted = INT32_MAX;
        void* grown = std::realloc(*bufferVar, static_cast<size_t>(wanted));
        // If realloc fails the old block stays valid and nothing changes; the returned size tells
        // the caller.
        if (grown) {
            unsigned char* bytes = static_cast<unsigned char*>(grown);
            // Clears from size rather than capacity, so leftovers of an earlier shrink go too:
            // with size 10, capacity 26 and step 16, a resize to 30 allocates 46 and clears bytes
            // 10 to 45.
            std::memset(bytes + size, 0, static_cast<size_t>(wanted - size));
            *bufferVar = grown;
            *sizeVar = length;
            capacity = static_cast<int32_t>(wanted);
            data = bytes;
            size = length;
        }
    }
    if (position > size)
        position = size;
    return size;
}
