// surface_fuzz.cpp: a decoded image through the surface operations the intro
// and its loaders use: conversion to every catalogue format, crop, scale,
// colour key and the two texture stores. The first bytes choose the
// operations' arguments, the rest is the image (PNG, BMP or TGA).
//
// Besides the sanitizers' checks, each operation that answers 1 must leave
// what it promises: the target layout, the cropped or scaled size, texels
// where the texture layouts put them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <SDL.h>

#include "mbinfile.h"
#include "sdlptc_surface.h"
#include "textures.h"

namespace {

constexpr size_t ARGUMENT_BYTES = 8;
// Larger images only cost time; the texture wrap needs more than 256 a side.
constexpr int MAX_SIDE = 1024;
constexpr long long MAX_PIXELS = 1 << 18;

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// Reads every byte the surface claims to hold.
void touch_pixels(_kynSurface& s)
{
    const uint8_t* p = static_cast<const uint8_t*>(s.lock());
    require(p != nullptr);
    const long long rowBytes = static_cast<long long>(s.width()) * s.bytesPerPixel();
    require(rowBytes <= s.pitch());
    volatile uint8_t sink = 0;
    for (int y = 0; y < s.height(); ++y)
        for (long long x = 0; x < rowBytes; ++x)
            sink = sink ^ p[y * static_cast<long long>(s.pitch()) + x];
    s.unlock();
}

// What a surface reports about its pixels agrees with itself.
void check_surface(_kynSurface& s)
{
    require(s.isValid());
    const _kynFormat f = s.format();
    require(f.bits == s.bitsPerPixel());
    require(f.bytes() == s.bytesPerPixel());
    touch_pixels(s);
}

uint32_t pixel_at(const uint8_t* pixels, int pitch, int bytes, int x, int y)
{
    uint32_t v = 0;
    std::memcpy(&v, pixels + static_cast<long long>(y) * pitch + static_cast<long long>(x) * bytes,
                bytes);
    return v;
}

void convert_to(const _kynSurface& image, int id)
{
    _kynSurface s(image);
    if (!s.isValid())
        return;
    const int sourceBits = s.bitsPerPixel();
    const _kynFormat target(id);
    if (!s.convert(target))
        return;
    check_surface(s);
    if (target.bits == 8 && sourceBits != 8)
        require(s.bitsPerPixel() == 8);
    else if (target.bits != 8)
        require(s.format().sameLayout(target));
}

void crop_to(const _kynSurface& image, const uint8_t* a)
{
    _kynSurface s(image);
    const _kynRect area(static_cast<int8_t>(a[2]), static_cast<int8_t>(a[3]), a[4] % 80,
                        a[5] % 80);
    if (!s.isValid() || !s.crop(area))
        return;
    check_surface(s);
    require(s.width() == area.w && s.height() == area.h);
    require(s.format().sameLayout(image.format()));
}

void scale_to(const _kynSurface& image, const uint8_t* a)
{
    _kynSurface s(image);
    const int w = 1 + a[6] % 96;
    const int h = 1 + a[7] % 96;
    if (!s.isValid() || !s.scale(w, h))
        return;
    check_surface(s);
    require(s.width() == w && s.height() == h);
    require(s.format().sameLayout(image.format()));
}

// A keyed copy blitted onto a 32-bit surface, as the typewriter uses the font.
void key_and_blit(const _kynSurface& image, const uint8_t* a)
{
    _kynSurface s(image);
    if (!s.isValid() || !s.convert(_kynFormat(FORMAT_XRGB8888)))
        return;
    uint32_t key = 0;
    std::memcpy(&key, a + 2, 3);
    require(s.setColorKey(key, a[1] & 1) == 1);
    _kynSurface frame(40, 30, _kynFormat(FORMAT_XRGB8888));
    s.blit(&frame, static_cast<int8_t>(a[4]) / 4, static_cast<int8_t>(a[5]) / 4);
    _kynSurface copy(s);
    check_surface(copy);
}

// Texel (x, y) of the slot holds the last image pixel written there: the
// lowest row and column that are congruent to it modulo 256.
void store_rgb(const _kynSurface& image, std::vector<uint8_t>& slot)
{
    _kynSurface s(image);
    if (!s.isValid() || !s.convert(_kynFormat(FORMAT_XRGB8888)))
        return;
    std::memset(slot.data(), 0xA5, slot.size());
    require(texture_store_rgb(&s, slot.data()) == 1);
    const uint8_t* pixels = static_cast<const uint8_t*>(s.lock());
    require(pixels != nullptr);
    const uint32_t* texels = reinterpret_cast<const uint32_t*>(slot.data());
    const int w = s.width();
    const int h = s.height();
    for (int ty = 0; ty < TEXTURE_SIZE; ++ty) {
        const int y = ty + (h - 1 - ty) / TEXTURE_SIZE * TEXTURE_SIZE;
        for (int tx = 0; tx < TEXTURE_SIZE; ++tx) {
            const int x = tx + (w - 1 - tx) / TEXTURE_SIZE * TEXTURE_SIZE;
            const uint32_t texel = texels[strip_texel_index(tx, ty)];
            if (tx < w && ty < h)
                require(texel == pixel_at(pixels, s.pitch(), 4, x, y));
            else
                require(texel == 0xA5A5A5A5u);  // beyond the image: left as it was
        }
    }
    s.unlock();
}

// The byte texture keeps the top-left 256 x 256 in rows 256 bytes apart.
void store_shaded(const _kynSurface& image, std::vector<uint8_t>& slot)
{
    _kynSurface s(image);
    if (!s.isValid() || s.bitsPerPixel() != 8)
        return;
    require(texture_store_shaded(&s, slot.data()) == 1);
    const uint8_t* pixels = static_cast<const uint8_t*>(s.lock());
    require(pixels != nullptr);
    for (int y = 0; y < TEXTURE_SIZE && y < s.height(); ++y)
        for (int x = 0; x < TEXTURE_SIZE && x < s.width(); ++x)
            require(slot[y * TEXTURE_SIZE + x] == pixels[y * s.pitch() + x]);
    s.unlock();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < ARGUMENT_BYTES || size > (1u << 16))
        return 0;
    static bool started = SDL_Init(0) == 0;
    (void)started;
    const uint8_t* arguments = data;
    mbinfile stream;
    stream.open(const_cast<uint8_t*>(data + ARGUMENT_BYTES),
                static_cast<int32_t>(size - ARGUMENT_BYTES), 0);
    _kynSurface image;
    const int loaded = image.loadStream(stream, SYSTEM_MEMORY);
    stream.close();
    if (!loaded)
        return 0;
    check_surface(image);
    if (image.width() > MAX_SIDE || image.height() > MAX_SIDE ||
        static_cast<long long>(image.width()) * image.height() > MAX_PIXELS)
        return 0;

    // Exactly one slot, so a store that strays outside it is caught.
    static std::vector<uint8_t> slot(TEXTURE_SLOT_BYTES);
    convert_to(image, FORMAT_XRGB8888 + arguments[0] % 20);
    convert_to(image, FORMAT_XRGB8888 + arguments[1] % 20);
    crop_to(image, arguments);
    scale_to(image, arguments);
    key_and_blit(image, arguments);
    store_rgb(image, slot);
    store_shaded(image, slot);
    return 0;
}
