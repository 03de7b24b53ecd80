// scene_golden_test.cpp: a rendered frame of the intro's scene against the
// committed reference image.
//
// The frame is the scene after a fixed number of animation steps from a
// fixed random seed, each step drawn into the same frame (as the intro does
// before its blend). The renderer and rasterizer are integer after the
// projection, so the frame is compared exactly.
//
// To regenerate the reference after a deliberate change of the picture:
//   SILENT_REGENERATE_GOLDEN=1 ./scene_golden_test
// then look at tests/golden/scene_frame.png before committing it.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frames.h"
#include "scene.h"
#include "sdlptc_surface.h"
#include "textures.h"
#include "trig.h"

namespace {

constexpr unsigned GOLDEN_SEED = 1999;
constexpr int GOLDEN_STEPS = 400;
constexpr int W = 320;
constexpr int H = 200;

const std::string golden_path = std::string(SILENT_SOURCE_DIR) + "/tests/golden/scene_frame.png";
const std::string actual_path = std::string(SILENT_BINARY_DIR) + "/scene_frame_actual.png";

// 0x00RRGGBB pixels to and from 8-bit RGB PNG files.
bool write_png(const std::string& path, const std::vector<uint32_t>& pixels)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = W;
    image.height = H;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(W * H * 3);
    for (size_t i = 0; i < pixels.size(); i++) {
        rgb[3 * i] = uint8_t(pixels[i] >> 16);
        rgb[3 * i + 1] = uint8_t(pixels[i] >> 8);
        rgb[3 * i + 2] = uint8_t(pixels[i]);
    }
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

bool read_png(const std::string& path, std::vector<uint32_t>& pixels)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    if (image.width != W || image.height != H) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(W * H * 3);
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        return false;
    pixels.resize(W * H);
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = (uint32_t(rgb[3 * i]) << 16) | (uint32_t(rgb[3 * i + 1]) << 8) | rgb[3 * i + 2];
    return true;
}

std::vector<uint32_t> render_golden_frame()
{
    trig_init();
    std::srand(GOLDEN_SEED);
    texture_arena_allocate();
    textures_load_intro();
    _kynSurface frame(W, H, _kynFormat(FORMAT_XRGB8888));
    frame_current = &frame;
    scene_set_up();
    for (int step = 0; step < GOLDEN_STEPS; step++) {
        scene_animate();
        scene_draw();
    }
    std::vector<uint32_t> pixels(W * H);
    const uint8_t* rows = static_cast<const uint8_t*>(frame.lock());
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            pixels[y * W + x] = reinterpret_cast<const uint32_t*>(rows + y * frame.pitch())[x] & 0xFFFFFF;
    frame.unlock();
    scene_release();
    texture_arena_release();
    frame_current = nullptr;
    return pixels;
}

TEST(SceneGolden, FrameEqualsTheReferenceImage)
{
    const std::vector<uint32_t> actual = render_golden_frame();
    const char* regenerate = std::getenv("SILENT_REGENERATE_GOLDEN");
    if (regenerate && std::strcmp(regenerate, "1") == 0) {
        ASSERT_TRUE(write_png(golden_path, actual)) << "cannot write " << golden_path;
        GTEST_SKIP() << "reference written to " << golden_path;
    }
    std::vector<uint32_t> expected;
    const bool have_reference = read_png(golden_path, expected);
    if (have_reference && actual == expected)
        return;
    write_png(actual_path, actual);
    ASSERT_TRUE(have_reference) << "cannot read a 320x200 image from " << golden_path
                                << "; the frame is in " << actual_path;
    int differing = 0;
    size_t first = 0;
    for (size_t i = actual.size(); i-- > 0;)
        if (actual[i] != expected[i]) {
            differing++;
            first = i;
        }
    ADD_FAILURE() << differing << " pixels differ, the first at (" << first % W << ", " << first / W
                  << "): expected 0x" << std::hex << expected[first] << ", got 0x" << actual[first]
                  << std::dec << "; the frame is in " << actual_path;
}

}  // namespace
