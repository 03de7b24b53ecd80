// raster.cpp: the rasterizer's shared state.
#include "raster.h"
#include "scan.h"

uint32_t* raster_pixels = nullptr;
int32_t raster_pitch = 0;

float clip_x_min = 0.0f;
float clip_y_min = 0.0f;
float clip_x_max = 320.0f;
float clip_y_max = 200.0f;

clip_bounds_cache raster_clip_bounds = {};
