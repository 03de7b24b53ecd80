// frame_geometry.cpp: the 320x200 frame's quantities at any screen size.
#include "frame_geometry.h"

#include <cmath>

namespace {

frame_geometry current;
bool current_set = false;

int32_t nearest_whole(float value)
{
    const int32_t n = static_cast<int32_t>(std::lround(value));
    return n < 1 ? 1 : n;
}

}  // namespace

int32_t frame_edge(int32_t edge, float scale)
{
    // Pixel centres map onto pixel centres: classic x is frame
    // (x + 0.5) * scale - 0.5, so edge e (between pixels e - 1 and e) lands
    // at e * scale - 0.5; the first frame pixel right of it starts the block.
    return static_cast<int32_t>(std::ceil(static_cast<double>(edge) * scale - 0.5));
}

int frame_geometry_for(int width, int height, frame_geometry* out)
{
    if (!out || width < FRAME_WIDTH || height < FRAME_HEIGHT || width > FRAME_MAX_WIDTH ||
        height > FRAME_MAX_HEIGHT)
        return 0;
    frame_geometry g;
    g.screen_width = width;
    g.screen_height = height;
    // 16:10, as wide as the screen or as high, whichever is the tighter.
    if (static_cast<int64_t>(width) * FRAME_HEIGHT <= static_cast<int64_t>(height) * FRAME_WIDTH) {
        g.width = width;
        g.height = static_cast<int32_t>(static_cast<int64_t>(width) * FRAME_HEIGHT / FRAME_WIDTH);
    } else {
        g.height = height;
        g.width = static_cast<int32_t>(static_cast<int64_t>(height) * FRAME_WIDTH / FRAME_HEIGHT);
    }
    g.picture_x = (width - g.width) / 2;
    g.picture_y = (height - g.height) / 2;
    g.scale_x = static_cast<float>(g.width) / FRAME_WIDTH;
    g.scale_y = static_cast<float>(g.height) / FRAME_HEIGHT;
    g.present_x = frame_edge(PRESENT_X, g.scale_x);
    g.present_y = frame_edge(PRESENT_Y, g.scale_y);
    g.present_width = frame_edge(PRESENT_X + PRESENT_WIDTH, g.scale_x) - g.present_x;
    g.present_height = frame_edge(PRESENT_Y + PRESENT_HEIGHT, g.scale_y) - g.present_y;
    g.clip_x_min = static_cast<float>(frame_edge(static_cast<int32_t>(CLIP_X_MIN), g.scale_x));
    g.clip_y_min = static_cast<float>(frame_edge(static_cast<int32_t>(CLIP_Y_MIN), g.scale_y));
    g.clip_x_max = static_cast<float>(frame_edge(static_cast<int32_t>(CLIP_X_MAX), g.scale_x));
    g.clip_y_max = static_cast<float>(frame_edge(static_cast<int32_t>(CLIP_Y_MAX), g.scale_y));
    // The classic axis at pixel 160, 100, centre to centre.
    g.centre_x = (static_cast<float>(FRAME_WIDTH / 2) + 0.5f) * g.scale_x - 0.5f;
    g.centre_y = (static_cast<float>(FRAME_HEIGHT / 2) + 0.5f) * g.scale_y - 0.5f;
    g.glyph_scale = nearest_whole(g.scale_y);
    g.drift = nearest_whole(g.scale_x);
    *out = g;
    return 1;
}

const frame_geometry& frame_geometry_current()
{
    if (!current_set) {
        frame_geometry_for(FRAME_WIDTH, FRAME_HEIGHT, &current);
        current_set = true;
    }
    return current;
}

int frame_geometry_set(int width, int height)
{
    frame_geometry g;
    if (!frame_geometry_for(width, height, &g))
        return 0;
    current = g;
    current_set = true;
    return 1;
}
