// binfile.h: the abstract byte stream. One interface over a readable,
// writable, seekable and resizable sequence of bytes; sbinfile.h and
// mbinfile.h implement it over a file descriptor and over a memory block.
//
// Sizes and positions are signed 32-bit byte counts. Nothing throws or
// prints: an operation the stream's flags do not allow does nothing and
// returns 0 bytes or the unchanged position or size. Multi-byte values are
// little-endian.
#pragma once

#include <cstdint>

constexpr int32_t STREAM_READ = 1;    // read
constexpr int32_t STREAM_WRITE = 2;   // write
constexpr int32_t STREAM_SEEK = 4;    // seek and the seeks built on it
constexpr int32_t STREAM_RESIZE = 8;  // resize; a file also writes past its end

class binfile {
public:
    int32_t flags = 0;     // capabilities of the open stream; 0 means closed
    int32_t position = 0;  // offset from the start
    int32_t size = 0;      // current length

    binfile() = default;
    binfile(const binfile&) = delete;
    binfile& operator=(const binfile&) = delete;

    // Implemented by each stream; the base class behaves as a closed stream.
    virtual ~binfile();
    virtual void close();
    virtual int32_t read(void* destination, int32_t count);
    virtual int32_t write(const void* source, int32_t count);
    virtual int32_t seek(int32_t offset);
    virtual int32_t resize(int32_t length);

    // Built on the five above.
    virtual int readAll(void* destination, int32_t count);
    virtual int writeAll(const void* source, int32_t count);
    virtual int32_t seekRelative(int32_t delta);
    virtual int32_t seekFromEnd(int32_t delta);
    virtual int32_t tell();
    virtual int32_t length();
    virtual int eof();

    // Unchecked reads: whatever could not be read stays 0.
    virtual uint8_t getByte();
    virtual uint32_t getWord();
    virtual uint32_t getDword();
    // Unchecked writes return the stream so calls chain.
    virtual binfile& putByte(uint32_t value);
    virtual binfile& putWord(uint32_t value);
    virtual binfile& putDword(uint32_t value);
    // Checked reads store 1 in *ok when every byte arrived, else 0.
    virtual uint8_t getByte(int* ok);
    virtual uint32_t getWord(int* ok);
    virtual uint32_t getDword(int* ok);
    // Checked writes answer 1 when every byte was written.
    virtual int writeByte(uint32_t value);
    virtual int writeWord(uint32_t value);
    virtual int writeDword(uint32_t value);

protected:
    // `offset` held to [0, size]: no stream seeks outside its bytes.
    int32_t clampOffset(int32_t offset) const;
};
