// textures.h: the texture arena and the loaders that fill its slots with
// the renderer's two texture layouts.
//
// A slot is 256 KB, aligned on 256 KB. It holds either a 256 x 256 texture
// of 32-bit 0x00RRGGBB texels cut into 32 strips 8 texels wide (texel (x, y)
// at word (x / 8) * 2048 + y * 8 + x % 8), or a 256 x 256 byte texture
// (texel (x, y) at byte y * 256 + x) followed at byte 65536 by its shade
// table: 256 rows of 64 light levels, one 32-bit pixel each.
//
// Smaller images than 256 x 256 fill the top-left corner and leave the rest
// of the slot as it was. A larger one wraps in the strip-tiled layout (x and
// y modulo 256, later rows and columns over earlier ones) and is cut to its
// top-left 256 x 256 in the byte texture; neither writes outside the slot.
// The loaders end the program (status 1) with a message when an image
// cannot be used.
#pragma once

#include <cstdint>

class _kynSurface;

constexpr uint32_t TEXTURE_ARENA_BYTES = 0x140000;  // 1.25 MB: four aligned slots
constexpr uint32_t TEXTURE_SLOT_BYTES = 0x40000;    // one slot, and its alignment
constexpr int TEXTURE_SLOTS = 4;
constexpr int TEXTURE_SIZE = 256;                   // texels across and down
constexpr uint32_t SHADE_TABLE_OFFSET = 65536;      // after the byte texture
constexpr int SHADE_LEVELS = 64;

// Allocates the zeroed arena ("bigbuffer"); does nothing if it exists.
void texture_arena_allocate();
// Releases the arena; the slots are invalid afterwards.
void texture_arena_release();
// Start of slot k (0..3), or null when the arena is missing or k is out of range.
uint8_t* texture_slot(int k);

// The intro's textures: splink and planet strip-tiled in slots 0 and 1,
// splink shaded in slot 3. A failure ends the program.
void textures_load_intro();

// Strip-tiled word index of texel (x, y); the masks take x and y modulo 256.
inline uint32_t strip_texel_index(uint32_t x, uint32_t y)
{
    return ((x * 256) & 0xF800) | (x & 7) | ((y * 8) & 0x7F8);
}

// Decodes an embedded image; a missing or undecodable one ends the program.
// The caller releases the result with delete.
_kynSurface* texture_image_load(const char* name);

// Loads names[0..n-1] as strip-tiled textures into the slots at dst,
// dst + slot_size, ...; prints one line per texture when verbose.
void textures_load_rgb(int n, const char* const* names, uint8_t* dst, uint32_t slot_size,
                       int verbose);

// Copies a 32-bit 0x00RRGGBB surface into a strip-tiled texture at dst.
// Returns 0 (and writes nothing) for an empty or non-32-bit surface.
int texture_store_rgb(_kynSurface* surface, uint8_t* dst);

// Copies an 8-bit surface into a byte texture at dst and builds the shade
// table of its palette after it. Returns 0 (and writes nothing) for an empty
// or non-8-bit surface or one without a readable palette.
int texture_store_shaded(_kynSurface* surface, uint8_t* dst);

// Loads a 256-colour image as a byte texture with its shade table at dst.
// slot_size is not used: the layout always takes 128 KB.
void texture_load_shaded(const char* name, uint8_t* dst, uint32_t slot_size, int verbose);

// Writes the 64-level shade rows of 256 palette colours (0x00RRGGBB):
// levels 0..31 and 63 the colour itself, 32..62 brightening towards white.
void shade_table_build(const uint32_t* palette, uint32_t* table);
