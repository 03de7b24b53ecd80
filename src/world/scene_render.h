// scene_render.h: the painter's-algorithm scene renderer. Front faces and
// visible ring dots are sorted farthest first by their mean distance from
// the eye and drawn through the triangle driver of each object's shading
// mode; nearer entries overwrite farther ones (no depth buffer).
//
// Call scene_render after scene_project, while raster_pixels and
// raster_pitch describe the locked 32-bit render surface.
#pragma once

#include <cstdint>

#include "raster.h"
#include "world.h"

// Shading modes (worldObject::shading_mode); any other code draws nothing.
constexpr int32_t SHADE_NONE = 1;             // sorted, not drawn
constexpr int32_t SHADE_TEXTURE = 2;          // strip-tiled texture at u, v
constexpr int32_t SHADE_GOURAUD = 3;          // grey, 255 x light term
constexpr int32_t SHADE_TEXTURE_GOURAUD = 4;  // shaded texture, level 63 x light term
constexpr int32_t SHADE_ENVMAP_IMAGE = 5;     // environment_image from the normal
constexpr int32_t SHADE_ENVMAP = 6;           // strip-tiled texture from the normal

// The point light of modes 3 and 4: only its world position is used.
extern worldVertex light_position;

// Row-major 32-bit image of ENVIRONMENT_IMAGE_WIDTH x ENVIRONMENT_IMAGE_HEIGHT
// texels for mode 5; faces of that mode are skipped while it is null.
extern const uint32_t* environment_image;
constexpr int32_t ENVIRONMENT_IMAGE_WIDTH = 320;
constexpr int32_t ENVIRONMENT_IMAGE_HEIGHT = 200;

// The triangle handed to the drivers, the face's vertices in reverse order
// (slot 0 holds i2): clockwise faces reach the drivers counter-clockwise.
// Each drawing thread fills its own.
inline thread_local clipVertex triangle_slots[3] = {};
inline thread_local clipVertexUVI triangle_slots_uvi[3] = {};

// The depth order as a qsort comparison of two sortEntry records:
// -(a.depth - b.depth) rounded to the nearest integer (halves to even), so
// the farther entry comes first. The renderer's own sort (by exact depth,
// farthest first) yields an order this comparison accepts.
int sort_entry_compare(const void* a, const void* b);

// A vertex's diffuse term towards light_position: the cosine between its
// normal and the direction to the light, 0 when negative or at the light.
float light_term(const worldVertex& vertex);

// Draws the scene (objects and drawn_ring's dots); a scene without objects,
// observer or sort table draws nothing. scene_render_prepare, then the
// drawing, in bands of rows over frame_pool's threads when it has more than
// one: the same pixels for every thread count.
void scene_render(worldScene* scene);

// The halves of scene_render. The preparation, on one thread: the scene's
// sort table filled and sorted farthest first, and the trail of every dot
// in it moved on; answers the entries to draw (0: nothing). The drawing
// then only reads the scene: all of the table in the calling thread's band
// (scene_render_draw), or in rows top .. end - 1 of the clip rectangle
// (scene_render_rows, which sets and clears the calling thread's band), so
// that threads can draw disjoint bands of one frame at once.
int scene_render_prepare(worldScene* scene);
void scene_render_draw(const worldScene* scene, int count);
void scene_render_rows(const worldScene* scene, int count, int32_t top, int32_t end);
