// streams_fuzz.cpp: a sequence of stream operations decoded from the input,
// applied to a fixed writable memory stream, a growable memory stream, a
// file stream and the SDL bridge, each checked against a plain model of
// what the stream must hold.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <SDL.h>

#include "mbinfile.h"
#include "sbinfile.h"
#include "sdlptc_rwops.h"

namespace {

enum Kind { FIXED, GROWABLE, FILE_STREAM };
constexpr int32_t FIXED_LENGTH = 64;
constexpr int32_t GROW_STEP = 16;

// The block holds at least size bytes and position stays within [0, size]; the operations below
// rely on that and keep it. The capacity matters for the growable kind and stays 0 for the other
// two.
struct Model {
    Kind kind;
    std::vector<uint8_t> block;  // growable: capacity bytes; file: size bytes
    int32_t size = 0;
    int32_t position = 0;
    int32_t capacity = 0;

    // Takes 64 bits so a caller can add an offset to position or size without overflow; the clamp
    // then brings the sum into range.
    int32_t seek(int64_t p)
    {
        position = static_cast<int32_t>(std::clamp<int64_t>(p, 0, size));
        return position;
    }

    int32_t resize(int32_t n)
    {
        if (kind == FIXED)
            return size;
        // The two resizable kinds treat a negative length differently, as their streams do: a file
        // keeps its length, a growable block becomes empty.
        if (kind == FILE_STREAM) {
            if (n >= 0) {
                block.resize(n, 0);
                size = n;
            }
        } else {
            if (n < 0)
                n = 0;
            // Growth past the capacity adds the step: from capacity 0, a resize to 10 allocates
            // 26. A later resize to 20 fits and leaves the capacity alone.
            if (n > capacity) {
                capacity = n + GROW_STEP;
                // Bytes between size and the old capacity may be left from before a shrink. They
                // are zeroed on reallocation only; a resize within the capacity brings them back
                // as they were.
                std::fill(block.begin() + size, block.end(), 0);
                block.resize(capacity, 0);
            }
            size = n;
        }
        position = std::min(position, size);
        return size;
    }

    std::vector<uint8_t> read(int32_t n)
    {
        if (n <= 0)
            return {};
        n = std::min(n, size - position);
        std::vector<uint8_t> out(block.begin() + position, block.begin() + position + n);
        position += n;
        return out;
    }

    int32_t write(const uint8_t* bytes, int32_t n)
    {
        if (n <= 0)
            return 0;
        if (kind == FILE_STREAM) {
            if (position + n > size) {
                size = position + n;
                block.resize(size, 0);
            }
        } else {
            // A growable block is extended to position + n, so the limit below cuts nothing; a
            // fixed one keeps its size and the write is shortened to what fits.
            if (n > size - position && kind == GROWABLE)
                resize(position + n);
            n = std::min(n, size - position);
        }
        std::copy(bytes, bytes + n, block.begin() + position);
        position += n;
        return n;
    }
};

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    // Exhausted input yields zeros, so a step can finish decoding its arguments however few bytes
    // remain.
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    int16_t word() { return static_cast<int16_t>(byte() | byte() << 8); }
    // Lowers the caller's n to the bytes that remain, so the stream and the model are given the
    // same count and neither reads past the input.
    const uint8_t* take(int32_t& n)
    {
        n = static_cast<int32_t>(std::min<size_t>(n, size_ - std::min(at_, size_)));
        const uint8_t* p = data_ + std::min(at_, size_);
        at_ += n;
        return p;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

void expect(bool condition)
{
    if (!condition)
        std::abort();
}

// Takes at most 4 bytes. Those a short read did not deliver count as 0, as in the stream's
// getters: 34 12 gives 0x1234, 34 alone gives 0x34.
uint32_t le(const std::vector<uint8_t>& bytes)
{
    uint32_t value = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    return value;
}

void step(Input& in, binfile& s, Model& m)
{
    // One byte selects both the operation and the width: 0x16 is 22, so 22 % 14 picks case 8 and
    // (22 >> 4) % 3 = 1 picks width 2, a putWord.
    const uint8_t op = in.byte();
    const int widths[] = {1, 2, 4};
    const int width = widths[(op >> 4) % 3];
    switch (op % 14) {
    case 0: {
        // The remainder keeps the sign, so n runs from -199 to 199: it fits the buffer and also
        // covers counts below zero, which must read nothing.
        int32_t n = in.word() % 200;
        uint8_t out[200];
        std::vector<uint8_t> want = m.read(n);
        expect(s.read(out, n) == static_cast<int32_t>(want.size()));
        expect(std::equal(want.begin(), want.end(), out));
        break;
    }
    case 1: {
        int32_t n = in.byte();
        const uint8_t* bytes = in.take(n);
        expect(s.write(bytes, n) == m.write(bytes, n));
        break;
    }
    case 2: {
        int16_t p = in.word();
        expect(s.seek(p) == m.seek(p));
        break;
    }
    case 3: {
        int16_t d = in.word();
        expect(s.seekRelative(d) == m.seek(static_cast<int64_t>(m.position) + d));
        break;
    }
    case 4: {
        int16_t d = in.word();
        expect(s.seekFromEnd(d) == m.seek(static_cast<int64_t>(m.size) + d));
        break;
    }
    case 5: {
        int32_t n = in.word() % 1024;
        expect(s.resize(n) == m.resize(n));
        break;
    }
    case 6: {
        uint32_t want = le(m.read(width));
        uint32_t got = width == 1 ? s.getByte() : width == 2 ? s.getWord() : s.getDword();
        expect(got == want);
        break;
    }
    case 7: {
        std::vector<uint8_t> bytes = m.read(width);
        int ok = -1;
        uint32_t got = width == 1 ? s.getByte(&ok) : width == 2 ? s.getWord(&ok) : s.getDword(&ok);
        expect(got == le(bytes));
        expect(ok == (static_cast<int>(bytes.size()) == width ? 1 : 0));
        break;
    }
    case 8:
    case 9: {
        uint32_t value = static_cast<uint16_t>(in.word()) | static_cast<uint32_t>(in.byte()) << 24;
        uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
        // A write may be partial: with 3 bytes left in the fixed block, a width of 4 stores 3 and
        // must answer 0.
        int32_t written = m.write(bytes, width);
        if (op % 14 == 8) {
            binfile& self = width == 1 ? s.putByte(value) : width == 2 ? s.putWord(value) : s.putDword(value);
            expect(&self == &s);
        } else {
            int ok = width == 1 ? s.writeByte(value) : width == 2 ? s.writeWord(value) : s.writeDword(value);
            expect(ok == (written == width ? 1 : 0));
        }
        break;
    }
    case 10: {
        int32_t n = in.byte();
        uint8_t out[256];
        std::vector<uint8_t> want = m.read(n);
        expect(s.readAll(out, n) == (static_cast<int32_t>(want.size()) == n ? 1 : 0));
        break;
    }
    case 11:
        expect(s.tell() == m.position && s.length() == m.size);
        expect(s.eof() == (m.position == m.size ? 1 : 0));
        break;
    case 12: {
        SDL_RWops ops;
        sdlptc_rwops_init(&ops, &s);
        int size = static_cast<int8_t>(in.byte());
        int count = static_cast<int8_t>(in.byte());
        uint8_t out[128 * 128];
        int want = -1;
        if (size >= 0 && count >= 0) {
            int32_t n = size * count;
            const int32_t got = static_cast<int32_t>(m.read(n).size());
            // A complete read answers the item count, an empty one 0 and a partial one -1, though
            // its bytes are consumed: with 10 bytes left, 3 items of 4 give -1 and move position
            // by 10.
            want = got == n ? count : got == 0 ? 0 : -1;
        }
        expect(ops.read(&ops, out, size, count) == want);
        break;
    }
    case 13: {
        SDL_RWops ops;
        sdlptc_rwops_init(&ops, &s);
        int16_t offset = in.word();
        int whence = in.byte() % 4;
        // 1 and 2 are SDL's current and end origins; 0 and the undefined value 3 both count from
        // the start.
        int64_t base = whence == 1 ? m.position : whence == 2 ? m.size : 0;
        expect(ops.seek(&ops, offset, whence) == m.seek(base + offset));
        break;
    }
    }
    expect(s.position == m.position && s.size == m.size);
    expect(0 <= s.position && s.position <= s.size);
}

std::string scratch_file()
{
    char path[] = "/tmp/streams_fuzz_XXXXXX";
    int fd = mkstemp(path);
    if (fd >= 0)
        close(fd);
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = scratch_file();
    Input in(data, size);
    const Kind kind = static_cast<Kind>(in.byte() % 3);
    Model m{kind, {}, 0, 0, 0};

    if (kind == FIXED) {
        uint8_t block[FIXED_LENGTH] = {};
        m.block.assign(FIXED_LENGTH, 0);
        m.size = FIXED_LENGTH;
        mbinfile s;
        expect(s.open(block, FIXED_LENGTH, MEM_WRITABLE) == 1);
        for (int ops = 0; !in.empty() && ops < 256; ++ops)
            step(in, s, m);
        expect(std::equal(m.block.begin(), m.block.end(), block));
        s.close();
    } else if (kind == GROWABLE) {
        void* block = nullptr;
        int32_t length = 0;
        mbinfile s;
        expect(s.open(&block, &length, GROW_STEP) == 1);
        for (int ops = 0; !in.empty() && ops < 256; ++ops) {
            step(in, s, m);
            // The caller's variables must follow each reallocation at once, not just at close.
            expect(length == m.size && s.data == block && s.capacity == m.capacity);
        }
        s.close();
        expect(length == m.size);
        // After close an empty stream leaves a null block, which memcmp must not be given; free
        // accepts it.
        expect(length == 0 || std::memcmp(block, m.block.data(), static_cast<size_t>(length)) == 0);
        std::free(block);
    } else {
        sbinfile s;
        expect(s.open(path.c_str(), OPEN_CREATE) == 1);
        for (int ops = 0; !in.empty() && ops < 64; ++ops)
            step(in, s, m);
        s.close();
        expect(s.open(path.c_str(), OPEN_READ) == 1 && s.length() == m.size);
        // One byte more than expected: the read must still return m.size, which shows that the
        // file ends there.
        std::vector<uint8_t> back(static_cast<size_t>(m.size) + 1);
        expect(s.read(back.data(), m.size + 1) == m.size);
        expect(std::equal(m.block.begin(), m.block.end(), back.begin()));
        s.close();
    }
    return 0;
}
