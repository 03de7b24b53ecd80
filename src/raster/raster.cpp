// raster.cpp: the rasterizer's shared state.
#include "raster.h"
#include "scan.h"

#include "frame_geometry.h"

uint32_t* raster_pixels = nullptr;
int32_t raster_pitch = 0;

float clip_x_min = 0.0f;
float clip_y_min = 0.0f;
float clip_x_max = FRAME_WIDTH;
float clip_y_max = FRAME_HEIGHT;

clip_bounds_cache raster_clip_bounds = {};
