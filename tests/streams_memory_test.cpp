// Memory streams, the operations every stream shares, and the SDL bridge.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "binfile.h"
#include "mbinfile.h"
#include "sdlptc_rwops.h"

namespace {

// Drives a stream over a block of memory, opened either on a fixed block given by pointer, size
// and flags, or on a growable block reached through the caller's own pointer and length variables.
// Seeks, reads and writes share one position, so the order of calls within a test decides each
// expected value. A growable block passes back to the caller on close, while an owned one goes
// with the stream. The last tests cover the base class, which answers like a closed stream, and
// the SDL_RWops table that forwards SDL's calls to a stream.
unsigned char sample[8] = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xAA, 0xBB};

TEST(MemoryStream, SeeksClampToBothEnds)
{
    mbinfile s;
    ASSERT_EQ(1, s.open(sample, 8, 0));
    EXPECT_EQ(0, s.seek(-5));
    EXPECT_EQ(8, s.seek(18));
    EXPECT_EQ(3, s.seekFromEnd(-5));
    EXPECT_EQ(0, s.eof());
    EXPECT_EQ(8, s.seekFromEnd(0));
    EXPECT_EQ(1, s.eof());
    // From position 8 a plain 32-bit sum with INT32_MAX would overflow, so the move has to stop at
    // the length; INT32_MIN then has to stop at 0.
    EXPECT_EQ(8, s.seekRelative(INT32_MAX));
    EXPECT_EQ(0, s.seekRelative(INT32_MIN));
    s.close();
}

TEST(MemoryStream, ShortReadsGiveWhatIsLeft)
{
    mbinfile s;
    ASSERT_EQ(1, s.open(sample, 8, 0));
    unsigned char out[10];
    s.seek(4);
    // Only 8 - 4 = 4 of the 10 bytes exist. read returns that count, while readAll below turns the
    // same shortage into 0.
    EXPECT_EQ(4, s.read(out, 10));
    EXPECT_EQ(8, s.tell());
    s.seek(4);
    EXPECT_EQ(0, s.readAll(out, 10));
    EXPECT_EQ(0, s.read(out, -1));
    s.close();
}

TEST(MemoryStream, WordsAreLittleEndian)
{
    mbinfile s;
    ASSERT_EQ(1, s.open(sample, 8, 0));
    EXPECT_EQ(0x1234u, s.getWord());
    EXPECT_EQ(0x12345678u, s.getDword());
    // Starting at -1 shows that each call really stores its 1 or 0.
    int ok = -1;
    EXPECT_EQ(0xBBAAu, s.getWord(&ok));
    EXPECT_EQ(1, ok);
    EXPECT_EQ(0u, s.getByte(&ok));
    EXPECT_EQ(0, ok);
    // One byte left: it lands in the low 8 bits, the rest stays 0.
    s.seek(7);
    EXPECT_EQ(0xBBu, s.getWord());
    s.seek(7);
    // The value alone looks valid here; only the flag tells that three of the four bytes were
    // absent.
    EXPECT_EQ(0xBBu, s.getDword(&ok));
    EXPECT_EQ(0, ok);
    s.close();
}

TEST(MemoryStream, ReadOnlyBlockRefusesWriteAndResize)
{
    unsigned char block[8] = {};
    mbinfile s;
    ASSERT_EQ(1, s.open(block, 8, 0));
    EXPECT_EQ(STREAM_READ | STREAM_SEEK, s.flags);
    EXPECT_EQ(0, s.write("abcd", 4));
    EXPECT_EQ(0, s.writeByte(1));
    // resize returns the length now in force, so a refusal shows as the old 8.
    EXPECT_EQ(8, s.resize(100));
    EXPECT_EQ(0, s.tell());
    s.close();
}

TEST(MemoryStream, FixedWritableBlockTruncatesAtItsEnd)
{
    unsigned char block[8] = {};
    mbinfile s;
    ASSERT_EQ(1, s.open(block, 8, MEM_WRITABLE));
    EXPECT_EQ(STREAM_READ | STREAM_WRITE | STREAM_SEEK, s.flags);
    s.seek(6);
    EXPECT_EQ(2, s.write("wxyz", 4));
    EXPECT_EQ(8, s.length());
    EXPECT_EQ('w', block[6]);
    EXPECT_EQ('x', block[7]);
    s.seek(0);
    // Low bytes go first: 01 02, then 03 04 05 06. This leaves the position at 6, two bytes before
    // the end.
    s.putWord(0x0201).putDword(0x06050403);
    EXPECT_EQ(0, std::memcmp(block, "\x01\x02\x03\x04\x05\x06", 6));
    EXPECT_EQ(0, s.writeDword(7));  // only 2 of 4 bytes fit
    s.close();
}

TEST(MemoryStream, OwnedBlockIsReleasedOnClose)
{
    // Leak checking in the sanitizer build is what verifies the release.
    mbinfile s;
    ASSERT_EQ(1, s.open(new unsigned char[16], 16, MEM_OWNED | MEM_WRITABLE));
    EXPECT_EQ(16, s.write("0123456789abcdef", 16));
    s.close();
    EXPECT_EQ(0, s.flags);
    EXPECT_EQ(nullptr, s.data);
}

TEST(MemoryStream, GrowableBlockGrowsByStepAndTrimsOnClose)
{
    void* block = nullptr;
    int32_t length = 0;
    mbinfile s;
    ASSERT_EQ(1, s.open(&block, &length, 256));
    EXPECT_EQ(15, s.flags);
    EXPECT_EQ(10, s.write("0123456789", 10));
    EXPECT_EQ(10, length);
    // Growing to 10 bytes reserves the step of 256 on top: 10 + 256 = 266. The caller's length
    // counts only the bytes written.
    EXPECT_EQ(266, s.capacity);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(block, static_cast<void*>(s.data));
    const unsigned char* bytes = static_cast<const unsigned char*>(block);
    for (int i = 10; i < 266; ++i)
        ASSERT_EQ(0, bytes[i]) << "byte " << i << " of the grown block";
    // Within the margin no reallocation is needed.
    void* before = block;
    EXPECT_EQ(5, s.write("abcde", 5));
    EXPECT_EQ(before, block);
    EXPECT_EQ(15, length);
    s.close();
    EXPECT_EQ(15, length);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(0, std::memcmp(block, "0123456789abcde", 15));
    std::free(block);
}

TEST(MemoryStream, GrowableResizeShrinksAndClampsPosition)
{
    void* block = nullptr;
    int32_t length = 0;
    mbinfile s;
    ASSERT_EQ(1, s.open(&block, &length, 4));
    EXPECT_EQ(100, s.resize(100));
    EXPECT_EQ(100, s.seek(100));
    EXPECT_EQ(20, s.resize(20));
    EXPECT_EQ(20, length);
    EXPECT_EQ(20, s.tell());
    // The capacity is still the 100 + 4 from the first resize; shrinking changes the length and
    // position only.
    EXPECT_EQ(104, s.capacity);
    EXPECT_EQ(0, s.resize(-3));
    EXPECT_EQ(0, s.tell());
    s.close();
    // Closing at length 0 leaves no block, so the caller has nothing to free.
    EXPECT_EQ(nullptr, block);
    EXPECT_EQ(0, length);
}

TEST(MemoryStream, RefusesBlocksItCannotHold)
{
    mbinfile s;
    EXPECT_EQ(0, s.open(nullptr, 4, 0));
    EXPECT_EQ(0, s.open(sample, -1, 0));
    int32_t length = 4;
    void* block = nullptr;
    EXPECT_EQ(0, s.open(&block, &length, 16));
    EXPECT_EQ(0, s.open(nullptr, &length, 16));
    EXPECT_EQ(0, s.flags);
    EXPECT_EQ(1, s.open(nullptr, 0, 0));
    EXPECT_EQ(0, s.getByte());
}

TEST(BaseStream, BehavesAsClosed)
{
    binfile s;
    unsigned char out[4];
    EXPECT_EQ(0, s.read(out, 4));
    EXPECT_EQ(0, s.write(out, 4));
    EXPECT_EQ(0, s.seek(3));
    EXPECT_EQ(0, s.resize(3));
    EXPECT_EQ(1, s.eof());
}

TEST(RWopsBridge, ShortReadIsAnError)
{
    mbinfile s;
    ASSERT_EQ(1, s.open(sample, 8, 0));
    SDL_RWops ops;
    sdlptc_rwops_init(&ops, &s);
    EXPECT_EQ(nullptr, ops.write);
    EXPECT_EQ(nullptr, ops.close);
    unsigned char out[8];
    EXPECT_EQ(2, ops.seek(&ops, 2, 0));
    EXPECT_EQ(-1, ops.read(&ops, out, 4, 2));  // 6 bytes left of 8 asked
    EXPECT_EQ(0, ops.seek(&ops, 0, 0));
    EXPECT_EQ(2, ops.read(&ops, out, 4, 2));
    EXPECT_EQ(0, std::memcmp(out, sample, 8));
    // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits and would pass for an empty read.
    EXPECT_EQ(-1, ops.read(&ops, out, 1 << 16, 1 << 16));
    // At the end nothing arrives: zero items, so SDL's readers see the end.
    EXPECT_EQ(0, ops.read(&ops, out, 1, 1));
    s.close();
}

TEST(RWopsBridge, SeekWhence)
{
    mbinfile s;
    ASSERT_EQ(1, s.open(sample, 8, 0));
    SDL_RWops ops;
    sdlptc_rwops_init(&ops, &s);
    EXPECT_EQ(3, ops.seek(&ops, 3, SEEK_SET));
    EXPECT_EQ(5, ops.seek(&ops, 2, SEEK_CUR));
    EXPECT_EQ(6, ops.seek(&ops, -2, SEEK_END));
    // An unknown whence counts from the start: the position was 6, yet the result is 1.
    EXPECT_EQ(1, ops.seek(&ops, 1, 7));
    sdlptc_rwops_init(&ops, nullptr);
    EXPECT_EQ(-1, ops.seek(&ops, 0, 0));
    EXPECT_EQ(0, ops.read(&ops, nullptr, 1, 1));
    s.close();
}

}  // namespace
