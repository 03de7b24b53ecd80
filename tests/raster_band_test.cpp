// raster_band_test.cpp: a frame drawn band by band (raster_set_band) is the
// frame drawn whole, pixel for pixel, for every driver and every way of
// cutting it into bands, and each band writes its own rows only. Triangles
// with vertices on a band's edge, a hair above it and between rows are
// among them.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "raster.h"

namespace {

constexpr uint32_t BACKGROUND = 0xDEADBEEF;
constexpr int W = 1280, H = 720;
// Off pixel edges, as a scaled frame's border may be.
constexpr float CLIP[4] = {40.5f, 36.25f, 1239.75f, 684.5f};
constexpr int ROW_MIN = 37, ROW_END = 685;  // ceil of the clip's y sides

struct frame {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(static_cast<size_t>(W) * H, BACKGROUND);
    void bind()
    {
        raster_pixels = pixels.data();
        raster_pitch = W * 4;
    }
    const uint32_t* row(int y) const { return &pixels[static_cast<size_t>(y) * W]; }
};

struct textures {
    std::vector<uint8_t> storage = std::vector<uint8_t>(3 * 65536);
    std::vector<uint32_t> strip = std::vector<uint32_t>(65536);
    std::vector<uint32_t> image = std::vector<uint32_t>(320 * 200);
    const uint8_t* indexed;
    textures()
    {
        for (size_t k = 0; k < storage.size(); ++k)
            storage[k] = static_cast<uint8_t>(k * 2654435761u >> 13);
        for (size_t k = 0; k < strip.size(); ++k)
            strip[k] = static_cast<uint32_t>(k * 40503u) & 0xFFFFFF;
        for (size_t k = 0; k < image.size(); ++k)
            image[k] = static_cast<uint32_t>(k * 2246822519u) & 0xFFFFFF;
        indexed = reinterpret_cast<const uint8_t*>((reinterpret_cast<uintptr_t>(storage.data()) + 0xffff) &
                                                   ~uintptr_t(0xffff));
    }
};

struct triangle {
    float x[3], y[3];
    float u[3], v[3], i[3];
};

// Random triangles over the frame and past it, then those whose vertices
// sit on the band edges of the cuts below (row 100 and 101) or just off
// them.
std::vector<triangle> triangles()
{
    std::mt19937 rng(2160);
    auto in = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    std::vector<triangle> out;
    for (int n = 0; n < 300; ++n) {
        triangle t;
        const float cx = in(-100, W + 100), cy = in(-100, H + 100), size = n % 3 ? in(2, 40) : in(40, 900);
        const float lu = in(0, 300), lv = in(0, 180);
        for (int k = 0; k < 3; ++k) {
            t.x[k] = cx + in(-size, size);
            t.y[k] = cy + in(-size, size);
            t.u[k] = n % 4 == 0 ? lu + in(0, 9) : in(-300, 600);
            t.v[k] = n % 4 == 0 ? lv + in(0, 9) : in(-300, 600);
            t.i[k] = in(0, 63);
        }
        out.push_back(t);
    }
    const float edges[] = {100.0f, 101.0f, 100.0f - 1.0f / 65536, 100.0f + 1.0f / 65536, 100.5f, 37.0f, 685.0f};
    for (float a : edges)
        for (float b : edges) {
            const float x = 200 + 7 * a - 3 * b;
            out.push_back({{x, x + 300, x - 50}, {a, b, 140.0f}, {5, 200, 90}, {3, 30, 170}, {0, 40, 63}});
            out.push_back({{x, x - 90, x + 400}, {a, 60.0f, b}, {250, 20, 5}, {9, 170, 60}, {63, 10, 30}});
        }
    return out;
}

using driver = void (*)(const triangle&, const textures&);

void gouraud(const triangle& t, const textures&)
{
    clipVertex v[3];
    for (int k = 0; k < 3; ++k)
        v[k] = {t.x[k], t.y[k], 4 * t.i[k], 0, 0};
    draw_triangle_gouraud(v);
}
void texture_gouraud(const triangle& t, const textures& tex)
{
    clipVertexUVI v[3];
    for (int k = 0; k < 3; ++k)
        v[k] = {t.x[k], t.y[k], t.u[k], t.v[k], t.i[k], 0};
    draw_triangle_texture_gouraud(v, tex.indexed);
}
void texture(const triangle& t, const textures& tex)
{
    clipVertex v[3];
    for (int k = 0; k < 3; ++k)
        v[k] = {t.x[k], t.y[k], t.u[k], t.v[k], 0};
    draw_triangle_texture(v, reinterpret_cast<const uint8_t*>(tex.strip.data()));
}
void texture_unlit(const triangle& t, const textures& tex)
{
    clipVertex v[3];
    for (int k = 0; k < 3; ++k)
        v[k] = {t.x[k], t.y[k], t.u[k], t.v[k], 0};
    draw_triangle_texture_unlit(v, tex.indexed);
}
// The image has no wrap: coordinates inside it.
void texture_linear(const triangle& t, const textures& tex)
{
    clipVertex v[3];
    for (int k = 0; k < 3; ++k) {
        const float u = t.u[k] < 1 ? 1 : t.u[k] > 318 ? 318 : t.u[k];
        const float w = t.v[k] < 1 ? 1 : t.v[k] > 198 ? 198 : t.v[k];
        v[k] = {t.x[k], t.y[k], u, w, 0};
    }
    draw_triangle_texture_linear(v, tex.image.data(), 320);
}

struct band_case {
    const char* name;
    driver draw;
    int bilinear;
    std::vector<int32_t> cuts;  // band edges between ROW_MIN and ROW_END
};

class RasterBand : public ::testing::TestWithParam<band_case> {};

TEST_P(RasterBand, BandByBandIsTheWholeFrameAndEachBandKeepsToItsRows)
{
    const band_case& c = GetParam();
    const textures tex;
    const std::vector<triangle> all = triangles();
    clip_x_min = CLIP[0];
    clip_y_min = CLIP[1];
    clip_x_max = CLIP[2];
    clip_y_max = CLIP[3];
    raster_bilinear = c.bilinear;

    frame whole;
    whole.bind();
    for (const triangle& t : all)
        c.draw(t, tex);

    // Bands below the clip's first row and past its last are empty, and the
    // outer ones reach beyond the rectangle.
    std::vector<int32_t> edges = {INT32_MIN};
    edges.insert(edges.end(), c.cuts.begin(), c.cuts.end());
    edges.push_back(INT32_MAX);
    frame banded;
    for (size_t b = edges.size() - 1; b-- > 0;) {  // last band first: the order is free
        frame one;
        one.bind();
        raster_set_band(edges[b], edges[b + 1]);
        for (const triangle& t : all)
            c.draw(t, tex);
        raster_clear_band();
        for (int y = 0; y < H; ++y) {
            const bool inside = y >= edges[b] && y < edges[b + 1];
            const uint32_t* from = one.row(y);
            for (int x = 0; x < W; ++x) {
                if (inside)
                    banded.pixels[static_cast<size_t>(y) * W + x] = from[x];
                else
                    ASSERT_EQ(from[x], BACKGROUND) << "band " << edges[b] << ".." << edges[b + 1] << " wrote " << x
                                                   << ", " << y;
            }
        }
    }
    raster_bilinear = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(banded.row(y)[x], whole.row(y)[x]) << "at " << x << ", " << y;
    // The triangles drew: most rows of the rectangle hold pixels.
    int rows_drawn = 0;
    for (int y = ROW_MIN; y < ROW_END; ++y)
        rows_drawn += whole.row(y)[W / 2] != BACKGROUND || whole.row(y)[W / 3] != BACKGROUND;
    EXPECT_GT(rows_drawn, (ROW_END - ROW_MIN) / 2);
}

std::vector<int32_t> every(int32_t step)
{
    std::vector<int32_t> cuts;
    for (int32_t y = ROW_MIN + step; y < ROW_END; y += step)
        cuts.push_back(y);
    return cuts;
}

// Edges on the special triangles' rows, single-row bands about them.
const std::vector<int32_t> ON_VERTICES = {99, 100, 101, 102, 140, 141};
const std::vector<int32_t> SEVENS = every(7);
const std::vector<int32_t> HALVES = {361};

INSTANTIATE_TEST_SUITE_P(
    Drivers, RasterBand,
    ::testing::Values(band_case{"GouraudOnVertices", gouraud, 0, ON_VERTICES},
                      band_case{"GouraudSevens", gouraud, 0, SEVENS},
                      band_case{"TextureGouraudOnVertices", texture_gouraud, 0, ON_VERTICES},
                      band_case{"TextureGouraudBilinearSevens", texture_gouraud, 1, SEVENS},
                      band_case{"TextureGouraudBilinearOnVertices", texture_gouraud, 1, ON_VERTICES},
                      band_case{"TextureHalves", texture, 0, HALVES},
                      band_case{"TextureBilinearOnVertices", texture, 1, ON_VERTICES},
                      band_case{"TextureBilinearSevens", texture, 1, SEVENS},
                      band_case{"TextureUnlitSevens", texture_unlit, 0, SEVENS},
                      band_case{"TextureLinearOnVertices", texture_linear, 0, ON_VERTICES}),
    [](const ::testing::TestParamInfo<band_case>& i) { return std::string(i.param.name); });

}  // namespace
