// imageloader_fixtures.h: small encoded images made in memory for the
// decoder and storage tests (PNG through libpng's writer, TGA by hand), and
// the test fixtures those tests share.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mbinfile.h"

namespace fixtures {

using bytes = std::vector<uint8_t>;

// The loaders run with SDL started.
class sdl_test : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, SDL_Init(0)); }
    void TearDown() override { SDL_Quit(); }
};

// SDL started and a fresh folder under /tmp, removed afterwards.
class temp_dir_test : public sdl_test {
protected:
    void SetUp() override
    {
        sdl_test::SetUp();
        if (HasFatalFailure())
            return;
        char pattern[] = "/tmp/imageloader_test_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
    }

    void TearDown() override
    {
        if (!dir_.empty()) {
            EXPECT_EQ(0, std::system(("rm -rf '" + dir_ + "'").c_str())) << "cannot remove " << dir_;
        }
        sdl_test::TearDown();
    }

    std::string path(const char* name) const { return dir_ + "/" + name; }

    std::string dir_;
};

// Opens `stream` read-only over `data`, which must outlive it.
inline int open_memory(mbinfile& stream, const bytes& data)
{
    return stream.open(const_cast<uint8_t*>(data.data()), static_cast<int32_t>(data.size()), 0);
}

struct png_image {
    int width = 1;
    int height = 1;
    int depth = 8;
    int colourType = PNG_COLOR_TYPE_RGB;
    int interlace = PNG_INTERLACE_NONE;
    std::vector<png_color> palette;  // PLTE entries, when not empty
    bytes rows;                      // packed rows as libpng takes them
};

inline void append(png_structp png, png_bytep data, png_size_t length)
{
    bytes* out = static_cast<bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

inline bytes encode_png(const png_image& image)
{
    bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return bytes();
    }
    png_set_write_fn(png, &out, append, nullptr);
    png_set_IHDR(png, info, image.width, image.height, image.depth, image.colourType,
                 image.interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!image.palette.empty())
        png_set_PLTE(png, info, image.palette.data(), static_cast<int>(image.palette.size()));
    png_write_info(png, info);
    const size_t stride = image.rows.size() / image.height;
    std::vector<png_bytep> rows;
    for (int y = 0; y < image.height; ++y)
        rows.push_back(const_cast<png_bytep>(image.rows.data()) + y * stride);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

inline uint32_t crc32(const uint8_t* data, size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

inline void put_be32(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

// Rewrites the IHDR size of an encoded PNG, with a valid CRC, so the header
// claims what the data does not hold.
inline bytes with_png_size(bytes png, uint32_t width, uint32_t height)
{
    // Signature (8), IHDR length (4) and type (4), then width and height.
    put_be32(png.data() + 16, width);
    put_be32(png.data() + 20, height);
    put_be32(png.data() + 29, crc32(png.data() + 12, 17));
    return png;
}

struct tga_image {
    uint8_t idLength = 0;
    uint8_t mapType = 0;
    uint8_t imageType = 2;
    uint16_t mapLength = 0;
    uint8_t entryBits = 0;
    uint16_t width = 1;
    uint16_t height = 1;
    uint8_t depth = 24;
    uint8_t descriptor = 0;
    bytes id;     // written as the ID field (idLength bytes, padded with 0)
    bytes map;    // colour map bytes as stored
    bytes pixels; // rows as stored
};

inline bytes encode_tga(const tga_image& t)
{
    bytes out = {t.idLength, t.mapType, t.imageType, 0, 0,
                 static_cast<uint8_t>(t.mapLength), static_cast<uint8_t>(t.mapLength >> 8),
                 t.entryBits, 0, 0, 0, 0,
                 static_cast<uint8_t>(t.width), static_cast<uint8_t>(t.width >> 8),
                 static_cast<uint8_t>(t.height), static_cast<uint8_t>(t.height >> 8),
                 t.depth, t.descriptor};
    bytes id = t.id;
    id.resize(t.idLength, 0);
    out.insert(out.end(), id.begin(), id.end());
    out.insert(out.end(), t.map.begin(), t.map.end());
    out.insert(out.end(), t.pixels.begin(), t.pixels.end());
    return out;
}

inline bool write_file(const std::string& path, const bytes& data)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

inline bytes read_file(const std::string& path)
{
    bytes data;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF)
            data.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return data;
}

}  // namespace fixtures
