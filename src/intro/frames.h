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
// With more than one thread: gathers the frame, to be drawn in one pass of
// bands by frames_finish, each band of rows first drawn by draw(context,
// top, end) (the scene), then blended, then given the flash, text and fades
// asked for after this, in their order, while its rows are fresh in the
// cache: the pixels of doing each step on the whole frame in turn. 0, and
// nothing gathered, for one thread or frames that cannot be blended.
using frame_rows_step = void (*)(void* context, int top, int end);
int frames_gather(frame_rows_step draw, void* context);
// Draws the gathered frame, if any; the presentation, the copy of the
// presented picture and the end of the frames do it first. Whoever reads
// frame_current's pixels in between must call it.
void frames_finish();
void flash_fill();
// `line` (keyed on black) blitted at x, y onto frame_current at `alpha`.
void frames_lay_text(_kynSurface* line, int32_t x, int32_t y, int alpha);
void fade_layer(int level);
void present_and_swap();
// What present_and_swap would put on the screen: the presented rectangle of
// frame_current copied to its place in a picture of the geometry's screen
// size, 32 bits (rows `pitch` bytes apart); the rest of it is left as it is.
void frames_copy_presented(uint32_t* screen, int pitch);
void frames_clear();
void frames_destroy();
