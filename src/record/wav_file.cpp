// wav_file.cpp: the WAV layout, little-endian field by field.
#include "wav_file.h"

#include <cerrno>

#include "record_writer.h"

namespace {

constexpr uint32_t BYTES_PER_FRAME = RECORD_CHANNELS * 2;
constexpr uint64_t MAX_DATA_BYTES = WAV_MAX_FRAMES * BYTES_PER_FRAME;
static_assert(BYTES_PER_FRAME == 4, "WAV_MAX_FRAMES counts 16-bit stereo frames");

uint8_t* put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    return p + 2;
}

uint8_t* put32(uint8_t* p, uint32_t v)
{
    p = put16(p, static_cast<uint16_t>(v));
    return put16(p, static_cast<uint16_t>(v >> 16));
}

uint8_t* put_tag(uint8_t* p, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        *p++ = static_cast<uint8_t>(tag[i]);
    return p;
}

}  // namespace

wav_file::~wav_file()
{
    discard();
}

void wav_file::discard()
{
    if (file)
        std::fclose(file);
    file = nullptr;
    temp.discard();
}

int wav_file::write_header(uint32_t data_bytes)
{
    uint8_t h[44];
    uint8_t* p = put_tag(h, "RIFF");
    p = put32(p, 36 + data_bytes);
    p = put_tag(p, "WAVE");
    p = put_tag(p, "fmt ");
    p = put32(p, 16);
    p = put16(p, 1);  // PCM
    p = put16(p, RECORD_CHANNELS);
    p = put32(p, RECORD_SAMPLE_RATE);
    p = put32(p, RECORD_SAMPLE_RATE * BYTES_PER_FRAME);
    p = put16(p, BYTES_PER_FRAME);
    p = put16(p, 16);
    p = put_tag(p, "data");
    put32(p, data_bytes);
    return std::fwrite(h, 1, sizeof h, file) == sizeof h;
}

int wav_file::open(const std::string& path, std::string* error)
{
    if (!temp.create(path, 0, error))
        return 0;
    file = fdopen(temp.take_fd(), "wb");
    if (!file) {
        *error = system_failure("cannot write", path);
        temp.discard();
        return 0;
    }
    frames = 0;
    // Sizes are filled in by finish().
    if (!write_header(0)) {
        *error = system_failure("cannot write", path);
        return 0;
    }
    return 1;
}

int wav_file::write(const int16_t* samples, uint32_t count, std::string* error)
{
    if (!file)
        return 0;
    if ((frames + count) * BYTES_PER_FRAME > MAX_DATA_BYTES) {
        *error = "the music is too long for a WAV file: " + temp.final_name();
        return 0;
    }
    uint8_t chunk[4096];
    const uint32_t total = count * RECORD_CHANNELS;
    for (uint32_t i = 0; i < total;) {
        uint8_t* p = chunk;
        for (; i < total && p < chunk + sizeof chunk; ++i)
            p = put16(p, static_cast<uint16_t>(samples[i]));
        const size_t n = static_cast<size_t>(p - chunk);
        if (std::fwrite(chunk, 1, n, file) != n) {
            *error = system_failure("cannot write", temp.final_name());
            return 0;
        }
    }
    frames += count;
    return 1;
}

int wav_file::finish(std::string* error)
{
    if (!file)
        return 0;
    const uint32_t data_bytes = static_cast<uint32_t>(frames * BYTES_PER_FRAME);
    int ok = std::fflush(file) == 0 && std::fseek(file, 0, SEEK_SET) == 0 && write_header(data_bytes);
    if (!ok)
        *error = system_failure("cannot write", temp.final_name());
    if (std::fclose(file) != 0 && ok) {
        *error = system_failure("cannot write", temp.final_name());
        ok = 0;
    }
    file = nullptr;
    if (!ok) {
        temp.discard();
        return 0;
    }
    return temp.commit(error);
}
