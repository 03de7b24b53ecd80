// frames.h: frame composition: the two frame surfaces, the black fade
// layer, the blend with the previous frame and the presentation.
#pragma once

#include <cstdint>

class _kynPTC;
class _kynSurface;

extern _kynSurface* frame_current;
extern _kynSurface* frame_previous;

// Null: surfaces of no console, for composing frames that are not shown.
void frames_create(_kynPTC* console);
void blend_with_previous(_kynSurface* current, _kynSurface* previous);
// The frame loop's blend step: frame_current with frame_previous.
void blend_frames();
void flash_fill();
void fade_layer(int level);
void present_and_swap();
// What present_and_swap would put on the screen: the presented rectangle of
// frame_current copied to the same place in a 320x200 32-bit picture (rows
// `pitch` bytes apart); the rest of it is left as it is.
void frames_copy_presented(uint32_t* screen, int pitch);
void frames_clear();
void frames_destroy();
