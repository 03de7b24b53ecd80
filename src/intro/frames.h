// frames.h: frame composition: the two frame surfaces, the black fade
// layer, the blend with the previous frame and the presentation.
#pragma once

#include <cstdint>

class _kynPTC;
class _kynSurface;

extern _kynSurface* frame_current;
extern _kynSurface* frame_previous;

// Surfaces of frame_geometry_current's frame size; null console: surfaces
// of no console, for composing frames that are not shown.
void frames_create(_kynPTC* console);
// The average of each pixel with the previous frame's pixel `drift` to its
// right.
void blend_with_previous(_kynSurface* current, _kynSurface* previous, int drift = 1);
// The frame loop's blend step: frame_current with frame_previous.
void blend_frames();
// The same, each band of rows drawn by draw(context, top, end) first (the
// scene), so that it is blended while it is fresh in the cache: the pixels
// of drawing every band, then blending. 0, and nothing drawn, when the
// frames cannot be blended.
using frame_rows_step = void (*)(void* context, int top, int end);
int blend_frames_after(frame_rows_step draw, void* context);
void flash_fill();
void fade_layer(int level);
void present_and_swap();
// What present_and_swap would put on the screen: the presented rectangle of
// frame_current copied to its place in a picture of the geometry's screen
// size, 32 bits (rows `pitch` bytes apart); the rest of it is left as it is.
void frames_copy_presented(uint32_t* screen, int pitch);
void frames_clear();
void frames_destroy();
