// textures.cpp: the texture arena, the strip-tiled and shaded texture
// loaders and the shade table.
#include "textures.h"

#include <cstdlib>

#include "checked_alloc.h"
#include "messages.h"
#include "sdlptc_palette.h"
#include "sdlptc_surface.h"

namespace {

uint8_t* arena_raw = nullptr;      // as allocated, for the release
uint8_t* arena_aligned = nullptr;  // rounded up to the slot alignment

[[noreturn]] void texture_failure(const char* format, const char* name)
{
    console_message(format, name);
    std::exit(1);
}

int clipped(int extent)
{
    return extent < TEXTURE_SIZE ? extent : TEXTURE_SIZE;
}

void release_image(_kynSurface* s)
{
    s->free();
    delete s;
}

// A valid surface of `bits` per pixel, and somewhere to store it.
bool storable(const _kynSurface* surface, const uint8_t* dst, int bits)
{
    return surface && dst && surface->isValid() && surface->bitsPerPixel() == bits;
}

// The locked pixels of a surface, read at its pitch; pixels is null when the
// lock fails.
struct texture_source {
    const uint8_t* pixels;
    int width, height, pitch;
};

texture_source lock_source(_kynSurface* surface)
{
    return {static_cast<const uint8_t*>(surface->lock()), surface->width(), surface->height(),
            surface->pitch()};
}

}  // namespace

void texture_arena_allocate()
{
    if (arena_raw)
        return;
    arena_raw = new (__FILE__, __LINE__, "bigbuffer") uint8_t[TEXTURE_ARENA_BYTES]();
    const uintptr_t start = reinterpret_cast<uintptr_t>(arena_raw);
    const uintptr_t aligned = (start + TEXTURE_SLOT_BYTES - 1) & ~uintptr_t(TEXTURE_SLOT_BYTES - 1);
    arena_aligned = arena_raw + (aligned - start);
}

void texture_arena_release()
{
    delete[] arena_raw;
    arena_raw = nullptr;
    arena_aligned = nullptr;
}

uint8_t* texture_slot(int k)
{
    if (!arena_aligned || k < 0 || k >= TEXTURE_SLOTS)
        return nullptr;
    return arena_aligned + static_cast<uint32_t>(k) * TEXTURE_SLOT_BYTES;
}

_kynSurface* texture_image_load(const char* name)
{
    _kynSurface* s = new _kynSurface;
    s->loadResource(name, SYSTEM_MEMORY, 0);
    if (!s->isValid()) {
        console_message("\n error reading file '%s'...", name);
        texture_failure("\n %s", loadFailureReason());
    }
    return s;
}

int texture_store_rgb(_kynSurface* surface, uint8_t* dst)
{
    if (!storable(surface, dst, 32))
        return 0;
    const texture_source src = lock_source(surface);
    if (!src.pixels)
        return 0;
    // The index masks wrap a larger image onto the slot, later rows and
    // columns over earlier ones.
    uint32_t* texels = reinterpret_cast<uint32_t*>(dst);
    for (int y = 0; y < src.height; y++) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(src.pixels + y * src.pitch);
        for (int x = 0; x < src.width; x++)
            texels[strip_texel_index(x, y)] = row[x];
    }
    surface->unlock();
    return 1;
}

void textures_load_rgb(int n, const char* const* names, uint8_t* dst, uint32_t slot_size,
                       int verbose)
{
    for (int i = 0; i < n; i++) {
        _kynSurface* s = texture_image_load(names[i]);
        s->convert(_kynFormat(FORMAT_XRGB8888));
        if (!texture_store_rgb(s, dst))
            texture_failure("\nTexture '%s' can't be converted to 32 bits!", names[i]);
        release_image(s);
        dst += slot_size;
        if (verbose)
            console_message("\nTexture no.%d '%s' loaded...ok!", i + 1, names[i]);
    }
}

void textures_load_intro()
{
    static const char* const rgb_names[] = {"data\\splink.png", "data\\planet.png"};
    textures_load_rgb(2, rgb_names, texture_slot(0), TEXTURE_SLOT_BYTES, 0);
    texture_load_shaded("data\\splink.png", texture_slot(3), TEXTURE_SLOT_BYTES, 0);
}

void shade_table_build(const uint32_t* palette, uint32_t* table)
{
    for (int p = 0; p < 256; p++) {
        const uint32_t colour = palette[p] & 0xFFFFFF;
        const int channel[3] = {int(colour >> 16) & 255, int(colour >> 8) & 255, int(colour) & 255};
        uint32_t* row = table + p * SHADE_LEVELS;
        for (int level = 0; level < 32; level++)
            row[level] = colour;
        for (int i = 0; i < 32; i++) {
            uint32_t shaded = 0;
            for (int c : channel) {
                const float step = (255 - c) * 0.03125f;
                shaded = (shaded << 8) | static_cast<uint32_t>(static_cast<int>(c + i * step));
            }
            row[32 + i] = shaded;
        }
        // The top level shows the plain colour, not the next ramp step.
        row[63] = colour;
    }
}

int texture_store_shaded(_kynSurface* surface, uint8_t* dst)
{
    if (!storable(surface, dst, 8))
        return 0;
    _kynPalette palette;
    if (!surface->getPalette(palette))
        return 0;
    const texture_source src = lock_source(surface);
    if (!src.pixels)
        return 0;
    // Texture rows of 256 bytes, the layout the filler reads; the clipped
    // source never reaches the shade table.
    const int width = clipped(src.width);
    const int height = clipped(src.height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            dst[y * TEXTURE_SIZE + x] = src.pixels[y * src.pitch + x];
    surface->unlock();

    const uint32_t* entries = palette.lock();
    shade_table_build(entries, reinterpret_cast<uint32_t*>(dst + SHADE_TABLE_OFFSET));
    palette.unlock();
    return 1;
}

void texture_load_shaded(const char* name, uint8_t* dst, uint32_t, int verbose)
{
    _kynSurface* s = texture_image_load(name);
    if (s->bitsPerPixel() != 8)
        texture_failure("\nTexture '%s' in gouraud shading should have only 256 colors!", name);
    _kynPalette palette;
    if (!s->getPalette(palette))
        texture_failure("\nCan't get palette from '%s'!", name);
    if (!texture_store_shaded(s, dst))
        texture_failure("\n error reading file '%s'...", name);
    release_image(s);
    if (verbose)
        console_message("\nTexture '%s' loaded and initialized...ok!", name);
}
