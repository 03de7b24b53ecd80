// web_checks.cpp: the scene's reference frame, rendered in the browser for
// the page tests to hold against tests/golden (as scene_golden_test does
// natively). Called before the intro starts, never during it.
#include <emscripten.h>

#include <cstdint>
#include <cstdlib>

#include "frame_geometry.h"
#include "frames.h"
#include "scene.h"
#include "sdlptc_surface.h"
#include "textures.h"
#include "trig.h"

namespace {
uint32_t pixels[FRAME_WIDTH * FRAME_HEIGHT];
}

// The scene after `steps` animation steps from `seed`, each drawn into the
// same frame; 0x00RRGGBB pixels, row after row.
extern "C" EMSCRIPTEN_KEEPALIVE const uint32_t* web_scene_frame(unsigned seed, int steps)
{
    trig_init();
    std::srand(seed);
    texture_arena_allocate();
    textures_load_intro();
    _kynSurface frame(FRAME_WIDTH, FRAME_HEIGHT, _kynFormat(FORMAT_XRGB8888));
    frame_current = &frame;
    scene_set_up();
    for (int step = 0; step < steps; step++) {
        scene_animate();
        scene_draw();
    }
    const uint8_t* rows = static_cast<const uint8_t*>(frame.lock());
    for (int y = 0; y < FRAME_HEIGHT; y++)
        for (int x = 0; x < FRAME_WIDTH; x++)
            pixels[y * FRAME_WIDTH + x] = reinterpret_cast<const uint32_t*>(rows + y * frame.pitch())[x] & 0xFFFFFF;
    frame.unlock();
    scene_release();
    texture_arena_release();
    frame_current = nullptr;
    return pixels;
}
