// frames.h: frame composition: the two frame surfaces, the black fade
// layer, the blend with the previous frame and the presentation.
#pragma once

class _kynPTC;
class _kynSurface;

extern _kynSurface* frame_current;
extern _kynSurface* frame_previous;

// Null: surfaces of no console, for composing frames that are not shown.
void frames_create(_kynPTC* console);
void blend_with_previous(_kynSurface* current, _kynSurface* previous);
void flash_fill();
void fade_layer(int level);
void present_and_swap();
void frames_clear();
void frames_destroy();
