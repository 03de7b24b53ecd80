// raster_bilinear_test.cpp: bilinear texel sampling: a pixel on a texel's
// centre is that texel, between centres the weighted mean of the four
// around it, wrapping at 256 both ways, the same through the shade table.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "raster_test_surface.h"
#include "scan.h"
#include "simd.h"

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

// --- Every pixel against a plain per-pixel blend ------------------------------
// Random triangles with random texture coordinates and gradients: each
// pixel the scan converter hands a span must hold the mean of its square's
// four texels with 1/256th weights, (256 - fu)(256 - fv) / 256 and the like
// rounded down, the (1, 1) texel taking what is left; alpha the first
// texel's. Pixels outside the spans keep the background.

// Channel c (0 blue .. 3 alpha) of a colour.
uint32_t channel(uint32_t colour, int c) { return colour >> (8 * c) & 0xFF; }

uint32_t plain_blend(const uint32_t (&texel)[4], uint32_t fu, uint32_t fv)
{
    const uint32_t w[4] = {(256 - fu) * (256 - fv) / 256, fu * (256 - fv) / 256, (256 - fu) * fv / 256, 0};
    const uint32_t w11 = 256 - w[0] - w[1] - w[2];
    uint32_t out = channel(texel[0], 3) << 24;
    for (int c = 0; c < 3; ++c) {
        const uint32_t sum = channel(texel[0], c) * w[0] + channel(texel[1], c) * w[1] +
                             channel(texel[2], c) * w[2] + channel(texel[3], c) * w11;
        out |= (sum / 256) << (8 * c);
    }
    return out;
}

// The square of the pixel whose coordinates are u, v (16.16): texel columns
// t, t + 1 and rows around the point half a texel back, wrapping at 256,
// and the point's place between them.
struct plain_square {
    int u[2], v[2];
    uint32_t fu, fv;
};

plain_square square_around(uint32_t u, uint32_t v)
{
    const uint32_t su = u - 0x8000, sv = v - 0x8000;
    plain_square s;
    s.u[0] = static_cast<int>(su >> 16 & 255);
    s.v[0] = static_cast<int>(sv >> 16 & 255);
    s.u[1] = (s.u[0] + 1) % 256;
    s.v[1] = (s.v[0] + 1) % 256;
    s.fu = su >> 8 & 255;
    s.fv = sv >> 8 & 255;
    return s;
}

struct gradient_case {
    const char* name;
    double largest;  // texels per pixel, either sign
    double down = 0;  // the same for v where not 0
};

void PrintTo(const gradient_case& c, std::ostream* os) { *os << c.name; }

class BilinearSpans : public testing::TestWithParam<gradient_case> {
protected:
    void SetUp() override { set_clip(0, 0, SURFACE_W, SURFACE_H); }

    int32_t gradient(double largest)
    {
        if (largest <= 0)  // any 32-bit step
            return static_cast<int32_t>(rng());
        return fx(std::uniform_real_distribution<double>(-largest, largest)(rng));
    }
    int32_t across() { return gradient(GetParam().largest); }
    int32_t down() { return gradient(GetParam().down > 0 ? GetParam().down : GetParam().largest); }
    int32_t anywhere() { return static_cast<int32_t>(rng()); }

    // The surface expected after drawing t with at_pixel(span start
    // attributes, k) for the k-th pixel of each span.
    template <class Vertex, size_t M, class Pixel>
    std::vector<uint32_t> expected(const std::array<Vertex, 3>& t, const std::array<int32_t, M>& steps, Pixel at_pixel)
    {
        GuardedSurface want;
        scan_convert(t.data(), 3, steps, [&](uint8_t* row, int32_t xs, int32_t n, const std::array<int32_t, M>& at) {
            uint32_t* dst = reinterpret_cast<uint32_t*>(row) + xs;
            for (int32_t k = 0; k < n; ++k)
                dst[k] = at_pixel(at, static_cast<uint32_t>(k));
        });
        return want.pixels;
    }

    static void expect_same(const GuardedSurface& surface, const std::vector<uint32_t>& want, int triangle,
                            const char* twin)
    {
        for (size_t j = 0; j < want.size(); ++j)
            ASSERT_EQ(surface.pixels[j], want[j]) << twin << " loops, triangle " << triangle << ", pixel "
                                                  << j % GuardedSurface::W << ", " << j / GuardedSurface::W
                                                  << " of the guarded surface";
    }

    std::mt19937 rng{20270103};
};

constexpr int TRIANGLES = 300;

TEST_P(BilinearSpans, StripTiledPixelsAreThePlainBlendOfTheirSquare)
{
    std::vector<uint32_t> texels(65536);
    for (uint32_t& t : texels)
        t = rng();
    auto texel = [&](int u, int v) { return texels[static_cast<size_t>(strip_index(u, v))]; };
    for (int k = 0; k < TRIANGLES; ++k) {
        auto t = random_triangle<spanVertexXYUV>(rng);
        for (auto& p : t) {
            p.u = anywhere();
            p.v = anywhere();
        }
        const int32_t du = across(), dv = down();
        const auto want = expected(t, std::array<int32_t, 2>{du, dv}, [&](const std::array<int32_t, 2>& at, uint32_t j) {
            const plain_square s = square_around(static_cast<uint32_t>(at[0]) + j * static_cast<uint32_t>(du),
                                                 static_cast<uint32_t>(at[1]) + j * static_cast<uint32_t>(dv));
            const uint32_t four[4] = {texel(s.u[0], s.v[0]), texel(s.u[1], s.v[0]), texel(s.u[0], s.v[1]),
                                      texel(s.u[1], s.v[1])};
            return plain_blend(four, s.fu, s.fv);
        });
        for_each_simd_twin([&](const char* twin) {
            GuardedSurface surface;
            fill_texture_bilinear(t.data(), 3, texels.data(), du, dv);
            expect_same(surface, want, k, twin);
        });
    }
}

TEST_P(BilinearSpans, ShadedPixelsAreThePlainBlendOfTheirSquaresColours)
{
    std::vector<uint8_t> texture(65536 + 256 * 64 * 4);
    for (uint8_t& b : texture)
        b = static_cast<uint8_t>(rng());
    const uint32_t* shade = reinterpret_cast<const uint32_t*>(texture.data() + 65536);
    for (int k = 0; k < TRIANGLES; ++k) {
        auto t = random_triangle<spanVertexXYUVI>(rng);
        for (auto& p : t) {
            p.u = anywhere();
            p.v = anywhere();
            p.i = anywhere();
        }
        const int32_t du = across(), dv = down(), di = anywhere() >> std::uniform_int_distribution<int>(0, 31)(rng);
        const auto want =
            expected(t, std::array<int32_t, 3>{du, dv, di}, [&](const std::array<int32_t, 3>& at, uint32_t j) {
                const plain_square s = square_around(static_cast<uint32_t>(at[0]) + j * static_cast<uint32_t>(du),
                                                     static_cast<uint32_t>(at[1]) + j * static_cast<uint32_t>(dv));
                // Level modulo 64.
                const uint32_t level = (static_cast<uint32_t>(at[2]) + j * static_cast<uint32_t>(di)) >> 16 & 63;
                auto colour = [&](int u, int v) { return shade[texture[static_cast<size_t>(v * 256 + u)] * 64u + level]; };
                const uint32_t four[4] = {colour(s.u[0], s.v[0]), colour(s.u[1], s.v[0]), colour(s.u[0], s.v[1]),
                                          colour(s.u[1], s.v[1])};
                return plain_blend(four, s.fu, s.fv);
            });
        for_each_simd_twin([&](const char* twin) {
            GuardedSurface surface;
            fill_texture_gouraud_bilinear(t.data(), 3, texture.data(), du, dv, di);
            expect_same(surface, want, k, twin);
        });
    }
}

INSTANTIATE_TEST_SUITE_P(Gradients, BilinearSpans,
                         testing::Values(gradient_case{"MagnifiedManyTimes", 0.15},
                                         gradient_case{"MagnifiedAFewTimes", 0.3},
                                         gradient_case{"AboutATexelAPixel", 1.5},
                                         gradient_case{"FarAcrossLittleDown", 2.5, 0.14},
                                         gradient_case{"Minified", 300},
                                         gradient_case{"AnyStep", 0}),
                         [](const testing::TestParamInfo<gradient_case>& i) { return i.param.name; });

}  // namespace
