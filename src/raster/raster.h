// raster.h: the polygon rasterizer: shared render-target state, the span
// fillers and the clipping triangle drivers that feed them.
//
// Usage: store the locked 32-bit surface in raster_pixels / raster_pitch,
// set the clip rectangle once (it must lie inside the surface), then hand
// each screen-space triangle to the driver of its shading mode. Triangles
// must run counter-clockwise on screen (y down); the other winding draws
// nothing. No pixel outside the clip rectangle is ever written.
#pragma once

#include <cstdint>

// --- Shared state ---------------------------------------------------------

extern uint32_t* raster_pixels;  // locked 32-bit pixels of the render target
extern int32_t raster_pitch;     // bytes from one row to the next

// Clip rectangle in screen pixels; drawn columns are ceil(x_min) ..
// ceil(x_max) - 1, rows likewise. Defaults 0, 0, 320, 200.
extern float clip_x_min;
extern float clip_y_min;
extern float clip_x_max;
extern float clip_y_max;

// The band of rows the calling thread draws, for a frame shared out among
// threads: its drivers and dots write rows top .. end - 1 of the clip
// rectangle only, every pixel there exactly as without a band. The clip
// rectangle itself stays the frame's. Each thread has its own band; the
// whole rectangle until set, and again after raster_clear_band.
void raster_set_band(int32_t top, int32_t end);
void raster_clear_band();

// --- Span fillers ---------------------------------------------------------
// Vertices are 16.16 fixed point, in cyclic counter-clockwise order, and
// must lie inside the clip rectangle (the drivers guarantee it).

struct spanVertexXY {  // fill_flat8
    int32_t x, y;
};
struct spanVertexXYI {  // fill_gouraud
    int32_t x, y, i;
};
struct spanVertexXYUV {  // fill_texture_unlit, fill_texture, fill_texture8, fill_texture_linear
    int32_t x, y, u, v;
};
struct spanVertexXYUVI {  // fill_texture_gouraud
    int32_t x, y, u, v, i;
};

// Grey from bits 16..23 of i (0x00gggggg).
void fill_gouraud(const spanVertexXYI* vertices, int count, int32_t didx);
// 8-bit target (one byte per pixel): low 8 bits of colour.
void fill_flat8(const spanVertexXY* vertices, int count, int32_t colour);

// Indexed 256x256 texture at base, shade table (256 colours x 64 levels of
// 32-bit pixels) at base + 65536. Level is bits 16..21 of i.
void fill_texture_gouraud(const spanVertexXYUVI* vertices, int count, const uint8_t* base,
                          int32_t dudx, int32_t dvdx, int32_t didx);
// Same texture, always level 31.
void fill_texture_unlit(const spanVertexXYUV* vertices, int count, const uint8_t* base,
                        int32_t dudx, int32_t dvdx);

// Strip-tiled 256x256 texture: texel (u, v) is element
// (u & 7) + 8 * v + 2048 * (u >> 3). Wraps in both directions.
void fill_texture(const spanVertexXYUV* vertices, int count, const uint32_t* texels,
                  int32_t dudx, int32_t dvdx);
// 8-bit texels to an 8-bit target, same layout.
void fill_texture8(const spanVertexXYUV* vertices, int count, const uint8_t* texels,
                   int32_t dudx, int32_t dvdx);
// Row-major image of width texels per row, no wrapping: every sampled texel
// must lie inside the image.
void fill_texture_linear(const spanVertexXYUV* vertices, int count, const uint32_t* texels,
                         int32_t width, int32_t dudx, int32_t dvdx);

// The same two textures sampled bilinearly: each pixel the mean of the four
// texels around its sample point (texel t's centre at t + 0.5), weighted by
// 1/256ths; the top byte is the first texel's.
void fill_texture_gouraud_bilinear(const spanVertexXYUVI* vertices, int count, const uint8_t* base,
                                   int32_t dudx, int32_t dvdx, int32_t didx);
void fill_texture_bilinear(const spanVertexXYUV* vertices, int count, const uint32_t* texels, int32_t dudx,
                           int32_t dvdx);

// Non-zero: draw_triangle_texture_gouraud and draw_triangle_texture sample
// bilinearly. 0 (nearest texels) unless set.
extern int32_t raster_bilinear;

// --- Triangle drivers -----------------------------------------------------

// Outcode bits: the vertex lies strictly beyond that side.
constexpr uint32_t OUT_TOP = 1;     // y < clip_y_min
constexpr uint32_t OUT_BOTTOM = 2;  // y > clip_y_max
constexpr uint32_t OUT_LEFT = 4;    // x < clip_x_min
constexpr uint32_t OUT_RIGHT = 8;   // x > clip_x_max

// Screen-space vertex with two attributes (draw_triangle_gouraud uses u as
// its intensity and ignores v; draw_triangle_flat8 ignores both).
struct clipVertex {
    float x, y;
    float u, v;
    uint32_t outcode;
};
struct clipVertexUVI {
    float x, y;
    float u, v, i;
    uint32_t outcode;
};

// Room a clipping buffer needs: the triangle plus the vertices the clipper
// appends.
constexpr int CLIP_BUFFER_SIZE = 12;

// Clips the triangle in buffer[0..2] (outcodes set) against the clip
// rectangle, appending new vertices to the buffer (CLIP_BUFFER_SIZE records).
// Returns the clipped polygon as a list of pointers into the buffer, valid
// until the next call, and its vertex count in *count (0 when nothing is
// left).
clipVertex* const* clip_polygon(clipVertex* buffer, int* count);
clipVertexUVI* const* clip_polygon_uvi(clipVertexUVI* buffer, int* count);

// Each driver takes three consecutive records, writes their outcodes and
// draws the triangle clipped to the clip rectangle. Non-finite coordinates
// draw nothing.
void draw_triangle_gouraud(clipVertex* vertices);
void draw_triangle_texture_gouraud(clipVertexUVI* vertices, const uint8_t* texture);
void draw_triangle_texture_linear(clipVertex* vertices, const uint32_t* image, int32_t width);
void draw_triangle_texture(clipVertex* vertices, const uint8_t* texture);
void draw_triangle_texture_unlit(clipVertex* vertices, const uint8_t* texture);
void draw_triangle_flat8(clipVertex* vertices, int32_t colour);
