// asset_png.h: PNG writing for the asset generators, with fixed settings so
// the same pixels always give the same bytes.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <vector>

struct png_colour {
    uint8_t r, g, b;
};

// Writes a PNG. colour_type is PNG_COLOR_TYPE_RGB (rows of r, g, b bytes),
// PNG_COLOR_TYPE_RGBA (r, g, b, a) or PNG_COLOR_TYPE_PALETTE (one index byte per pixel, packed here to
// bit_depth). Returns 1 on success.
inline int png_save(const char* path, int width, int height, int colour_type, int bit_depth,
                    const std::vector<uint8_t>& pixels, const std::vector<png_colour>& palette)
{
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return 0;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(file);
        return 0;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 9);
    png_set_filter(png, 0, colour_type == PNG_COLOR_TYPE_PALETTE ? PNG_FILTER_NONE : PNG_ALL_FILTERS);
    png_set_IHDR(png, info, width, height, bit_depth, colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> plte;
    for (const png_colour& c : palette)
        plte.push_back(png_color{c.r, c.g, c.b});
    if (colour_type == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, plte.data(), static_cast<int>(plte.size()));
    png_write_info(png, info);

    const int channels = colour_type == PNG_COLOR_TYPE_RGB ? 3 : (colour_type == PNG_COLOR_TYPE_RGBA ? 4 : 1);
    const size_t row_bytes = (static_cast<size_t>(width) * channels * bit_depth + 7) / 8;
    std::vector<uint8_t> row(row_bytes);
    for (int y = 0; y < height; y++) {
        const uint8_t* src = &pixels[static_cast<size_t>(y) * width * channels];
        if (bit_depth == 8) {
            for (size_t i = 0; i < row_bytes; i++)
                row[i] = src[i];
        } else {
            // Sub-byte indices, most significant bits first.
            const int per_byte = 8 / bit_depth;
            for (size_t i = 0; i < row_bytes; i++)
                row[i] = 0;
            for (int x = 0; x < width; x++) {
                const int shift = 8 - bit_depth * (x % per_byte + 1);
                row[x / per_byte] |= static_cast<uint8_t>((src[x] & ((1 << bit_depth) - 1)) << shift);
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 ? 1 : 0;
}
