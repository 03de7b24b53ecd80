// raster.cpp: the rasterizer's shared state.
#include "raster.h"

uint32_t* raster_pixels = nullptr;
int32_t raster_pitch = 0;
