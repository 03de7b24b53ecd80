// frames.cpp: frame composition (not built yet: the steps do nothing).
#include "frames.h"

_kynSurface* frame_current = nullptr;
_kynSurface* frame_previous = nullptr;

void frames_create(_kynPTC*) {}
void blend_with_previous(_kynSurface*, _kynSurface*) {}
void flash_fill() {}
void fade_layer(int) {}
void present_and_swap() {}
void frames_clear() {}
void frames_destroy() {}
