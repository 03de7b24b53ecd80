// raster_bilinear_test.cpp: bilinear texel sampling: a pixel on a texel's
// centre is that texel, between centres the weighted mean of the four
// around it, wrapping at 256 both ways, the same through the shade table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "raster_test_surface.h"

namespace {

// Texel (u, v) of both textures: red u, green v, blue 255 - u.
uint32_t texel_colour(int u, int v)
{
    return static_cast<uint32_t>(u) << 16 | static_cast<uint32_t>(v) << 8 | static_cast<uint32_t>(255 - u);
}

int strip_index(int u, int v) { return (u & 7) + 8 * v + 2048 * (u >> 3); }

// The whole 320x200 surface, with u = u0 + x / 4 and v = v0 + y / 4 at the
// pixel's sample point: every texel covers 4x4 pixels.
template <class Vertex>
std::vector<Vertex> magnified(double u0, double v0)
{
    auto corner = [&](double x, double y) {
        Vertex p{};
        p.x = fx(x);
        p.y = fx(y);
        p.u = fx(u0 + x / 4);
        p.v = fx(v0 + y / 4);
        return p;
    };
    return {corner(0, 0), corner(0, SURFACE_H), corner(SURFACE_W, SURFACE_H), corner(SURFACE_W, 0)};
}

// The value of one channel bilinearly between texel centres (t + 0.5),
// wrapped at 256, for a channel that is f(texel column or row).
template <class F>
double between(double coordinate, F f)
{
    const double s = coordinate - 0.5;
    const double t = std::floor(s);
    const double w = s - t;
    const int t0 = static_cast<int>(t) & 255, t1 = (t0 + 1) & 255;
    return f(t0) * (1 - w) + f(t1) * w;
}

struct bilinear_case {
    const char* name;
    double u0, v0;
};

void PrintTo(const bilinear_case& c, std::ostream* os) { *os << c.name; }

class Bilinear : public testing::TestWithParam<bilinear_case> {
protected:
    void SetUp() override { set_clip(0, 0, SURFACE_W, SURFACE_H); }
    // Every pixel against the four texels around its sample point: red,
    // green and blue within one level of the exact mean (the weights are
    // 1/256ths), exact on texel centres.
    void expect_bilinear(const GuardedSurface& surface, double u0, double v0)
    {
        for (int y = 0; y < SURFACE_H; ++y)
            for (int x = 0; x < SURFACE_W; ++x) {
                const double u = u0 + x / 4.0, v = v0 + y / 4.0;
                const uint32_t p = surface.at(x, y);
                const double want[3] = {between(u, [](int t) { return 255.0 - t; }),
                                        between(v, [](int t) { return double(t); }),
                                        between(u, [](int t) { return double(t); })};
                for (int c = 0; c < 3; ++c) {
                    const int got = static_cast<int>((p >> (8 * c)) & 0xFF);
                    ASSERT_NEAR(got, want[c], 1.0) << "channel " << c << " at (" << x << ", " << y << ")";
                }
                const bool on_centre = std::fabs(u - std::floor(u) - 0.5) < 1e-9 && std::fabs(v - std::floor(v) - 0.5) < 1e-9;
                if (on_centre) {
                    const uint32_t t = texel_colour(static_cast<int>(std::floor(u)) & 255, static_cast<int>(std::floor(v)) & 255);
                    ASSERT_EQ(p & 0xFFFFFF, t) << "on the texel's centre at (" << x << ", " << y << ")";
                }
            }
    }
};

TEST_P(Bilinear, StripTiledTexelsBlendAroundTheSamplePoint)
{
    const bilinear_case& c = GetParam();
    std::vector<uint32_t> texels(65536);
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u)
            texels[strip_index(u, v)] = texel_colour(u, v);
    GuardedSurface surface;
    const auto quad = magnified<spanVertexXYUV>(c.u0, c.v0);
    fill_texture_bilinear(quad.data(), 4, texels.data(), fx(0.25), 0);
    expect_bilinear(surface, c.u0, c.v0);
}

TEST_P(Bilinear, ShadedTexelsBlendTheirShadeTableColours)
{
    const bilinear_case& c = GetParam();
    // Index u in every row; level 20 of colour k is texel_colour(k, 0),
    // every other level a colour the check would see.
    std::vector<uint8_t> texture(65536 + 256 * 64 * 4);
    uint32_t* shade = reinterpret_cast<uint32_t*>(texture.data() + 65536);
    for (int k = 0; k < 256 * 64; ++k)
        shade[k] = 0x0000FF00;
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u)
            texture[v * 256 + u] = static_cast<uint8_t>(u);
    for (int k = 0; k < 256; ++k)
        shade[(k << 6) | 20] = texel_colour(k, 0);
    GuardedSurface surface;
    auto quad = magnified<spanVertexXYUVI>(c.u0, c.v0);
    for (auto& p : quad)
        p.i = fx(20.5);
    fill_texture_gouraud_bilinear(quad.data(), 4, texture.data(), fx(0.25), 0, 0);
    for (int y = 0; y < SURFACE_H; ++y)
        for (int x = 0; x < SURFACE_W; ++x) {
            const double u = c.u0 + x / 4.0;
            const uint32_t p = surface.at(x, y);
            ASSERT_NEAR(static_cast<int>(p >> 16 & 0xFF), between(u, [](int t) { return double(t); }), 1.0)
                << "(" << x << ", " << y << ")";
            ASSERT_NEAR(static_cast<int>(p & 0xFF), between(u, [](int t) { return 255.0 - t; }), 1.0)
                << "(" << x << ", " << y << ")";
            ASSERT_EQ(p >> 8 & 0xFF, 0u) << "level 20 only, at (" << x << ", " << y << ")";
        }
}

INSTANTIATE_TEST_SUITE_P(Placements, Bilinear,
                         testing::Values(bilinear_case{"FromTheOrigin", 0, 0},
                                         bilinear_case{"OnTexelCentres", 0.5, 0.5},
                                         bilinear_case{"AcrossTheWrap", 220.125, 230.375}),
                         [](const testing::TestParamInfo<bilinear_case>& i) { return i.param.name; });

}  // namespace
