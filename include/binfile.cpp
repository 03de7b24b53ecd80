// binfile.cpp: the stream operations shared by every stream, written in
// terms of read, write, seek and resize.
#include "binfile.h"

namespace {

// Saturating sum, so seeks far past either end clamp instead of wrapping.
int32_t add_clamped(int32_t a, int32_t b)
{
    // The 64-bit sum is exact: position 10 plus INT32_MAX gives 2147483657, returned as INT32_MAX,
    // which seek then clamps to size.
    int64_t sum = static_cast<int64_t>(a) + b;
    if (sum > INT32_MAX)
        return INT32_MAX;
    if (sum < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(sum);
}

void store_le(uint8_t* bytes, uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t load_le(const uint8_t* bytes, int count)
{
    uint32_t value = 0;
    // Widening before the shift matters: a byte of 0x80 or more shifted by 24 would overflow int.
    for (int i = 0; i < count; ++i)
        value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    return value;
}

}  // namespace

// Virtual calls no longer reach a derived close from here, so a stream that holds a resource must
// release it in its own destructor.
binfile::~binfile()
{
    flags = 0;
    position = 0;
    size = 0;
}

void binfile::close()
{
    flags = 0;
    position = 0;
    size = 0;
}

int32_t binfile::read(void*, int32_t) { return 0; }
int32_t binfile::write(const void*, int32_t) { return 0; }
int32_t binfile::seek(int32_t) { return position; }
int32_t binfile::resize(int32_t) { return size; }

// A short read answers 0, yet the bytes that did arrive are stored and position has moved past
// them. A count of 0 answers 1.
int binfile::readAll(void* destination, int32_t count)
{
    return read(destination, count) == count ? 1 : 0;
}

int binfile::writeAll(const void* source, int32_t count)
{
    return write(source, count) == count ? 1 : 0;
}

int32_t binfile::seekRelative(int32_t delta) { return seek(add_clamped(position, delta)); }
int32_t binfile::seekFromEnd(int32_t delta) { return seek(add_clamped(size, delta)); }
int32_t binfile::tell() { return position; }
int32_t binfile::length() { return size; }
// True as soon as position reaches the end, before any read falls short; a closed stream, with
// both at 0, also answers 1.
int binfile::eof() { return position == size ? 1 : 0; }

int32_t binfile::clampOffset(int32_t offset) const
{
    if (offset < 0)
        return 0;
    return offset > size ? size : offset;
}

uint8_t binfile::getByte()
{
    uint8_t bytes[1] = {0};
    read(bytes, 1);
    return bytes[0];
}

uint32_t binfile::getWord()
{
    uint8_t bytes[2] = {0, 0};
    read(bytes, 2);
    return load_le(bytes, 2);
}

// A short read fills the low bytes only: with just 34 12 left the result is 0x1234.
uint32_t binfile::getDword()
{
    uint8_t bytes[4] = {0, 0, 0, 0};
    read(bytes, 4);
    return load_le(bytes, 4);
}

// The result of the write is dropped, so a short write in a chain shows only in position.
binfile& binfile::putByte(uint32_t value)
{
    writeByte(value);
    return *this;
}

binfile& binfile::putWord(uint32_t value)
{
    writeWord(value);
    return *this;
}

binfile& binfile::putDword(uint32_t value)
{
    writeDword(value);
    return *this;
}

uint8_t binfile::getByte(int* ok)
{
    uint8_t bytes[1] = {0};
    int done = readAll(bytes, 1);
    if (ok)
        *ok = done;
    return bytes[0];
}

uint32_t binfile::getWord(int* ok)
{
    uint8_t bytes[2] = {0, 0};
    int done = readAll(bytes, 2);
    if (ok)
        *ok = done;
    return load_le(bytes, 2);
}

uint32_t binfile::getDword(int* ok)
{
    uint8_t bytes[4] = {0, 0, 0, 0};
    int done = readAll(bytes, 4);
    if (ok)
        *ok = done;
    return load_le(bytes, 4);
}

int binfile::writeByte(uint32_t value)
{
    uint8_t bytes[1];
    store_le(bytes, value, 1);
    return writeAll(bytes, 1);
}

// Bits above the low 16 are dropped. With one byte of room in a fixed block the low byte is still
// written and the answer is 0.
int binfile::writeWord(uint32_t value)
{
    uint8_t bytes[2];
    store_le(bytes, value, 2);
    return writeAll(bytes, 2);
}

int binfile::writeDword(uint32_t value)
{
    uint8_t bytes[4];
    store_le(bytes, value, 4);
    return writeAll(bytes, 4);
}
