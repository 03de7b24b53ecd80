// raster_strip_test.cpp: the strip-tiled nearest fillers (32- and 8-bit
// targets) against the plain definition of a pixel's texel, with every span
// loop this build and processor have: random triangles and one-row spans of
// every length from 1 to 40, coordinates anywhere in 32 bits.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "raster_test_surface.h"
#include "scan.h"

namespace {

// for_each_simd_twin, the AVX2 twin also with and without its packing by
// bit deposit where the processor has that.
template <class Draw>
void for_each_twin(Draw draw)
{
#if SILENT_AVX2
    const int32_t chosen = raster_simd_pdep;
    for (int32_t pdep : {int32_t(0), chosen}) {
        raster_simd_pdep = pdep;
        for_each_simd_twin([&](const char* twin) {
            if (!pdep || raster_simd_avx2)
                draw(std::string(twin) + (pdep ? " with pdep" : ""));
        });
        if (!chosen)
            break;
    }
    raster_simd_pdep = chosen;
#else
    for_each_simd_twin([&](const char* twin) { draw(std::string(twin)); });
#endif
}

// The texel of pixel k of a span starting at u, v (16.16): 15 fraction bits
// and 8 integer bits stepped modulo 2^23, so the column and row wrap at 256.
uint32_t texel_index(int32_t u, int32_t v, int32_t du, int32_t dv, uint32_t k)
{
    auto coordinate = [k](int32_t a, int32_t d) {
        const uint32_t value = (static_cast<uint32_t>(a) >> 1) + k * (static_cast<uint32_t>(d) >> 1);
        return (value & 0x7fffff) >> 15;
    };
    const uint32_t tu = coordinate(u, du), tv = coordinate(v, dv);
    return (tu & 7) + 8 * tv + 2048 * (tu >> 3);
}

struct step_case {
    const char* name;
    double largest;  // texels per pixel, either sign; 0: any 32-bit step
};

void PrintTo(const step_case& c, std::ostream* os) { *os << c.name; }

class StripSpans : public testing::TestWithParam<step_case> {
protected:
    void SetUp() override
    {
        set_clip(0, 0, SURFACE_W, SURFACE_H);
        texels32.resize(65536);
        texels8.resize(65536);
        for (size_t k = 0; k < texels32.size(); ++k) {
            texels32[k] = static_cast<uint32_t>(rng());
            texels8[k] = static_cast<uint8_t>(rng());
        }
    }

    int32_t gradient()
    {
        const double largest = GetParam().largest;
        if (largest <= 0)
            return static_cast<int32_t>(rng());
        return fx(std::uniform_real_distribution<double>(-largest, largest)(rng));
    }

    // Draws the polygon with both fillers and each loop twin, and compares
    // every pixel of the guarded surfaces with the plain definition applied
    // to the spans the scan converter hands out.
    void expect_plain(const std::vector<spanVertexXYUV>& polygon, const char* what)
    {
        const int count = static_cast<int>(polygon.size());
        const int32_t du = gradient(), dv = gradient();
        GuardedSurface want;
        GuardedSurface8 want8;
        scan_convert(polygon.data(), count, {du, dv},
                     [&](uint8_t* row, int32_t xs, int32_t n, const std::array<int32_t, 2>& at) {
                         const ptrdiff_t y = (row - reinterpret_cast<uint8_t*>(raster_pixels)) / raster_pitch;
                         for (int32_t k = 0; k < n; ++k) {
                             const uint32_t t = texel_index(at[0], at[1], du, dv, static_cast<uint32_t>(k));
                             want.pixels[static_cast<size_t>(y + GuardedSurface::GUARD) * GuardedSurface::W +
                                         static_cast<size_t>(xs + k + GuardedSurface::GUARD)] = texels32[t];
                             want8.bytes()[static_cast<size_t>(y + GuardedSurface8::GUARD) * GuardedSurface8::W +
                                           static_cast<size_t>(xs + k + GuardedSurface8::GUARD)] = texels8[t];
                         }
                     });
        for_each_twin([&](const std::string& twin) {
            GuardedSurface surface;
            fill_texture(polygon.data(), count, texels32.data(), du, dv);
            for (size_t j = 0; j < want.pixels.size(); ++j)
                ASSERT_EQ(surface.pixels[j], want.pixels[j])
                    << twin << " loops, 32-bit, " << what << ", pixel " << j % GuardedSurface::W << ", "
                    << j / GuardedSurface::W << " of the guarded surface";
            GuardedSurface8 surface8;
            fill_texture8(polygon.data(), count, texels8.data(), du, dv);
            for (size_t j = 0; j < static_cast<size_t>(GuardedSurface8::W) * GuardedSurface8::H; ++j)
                ASSERT_EQ(surface8.bytes()[j], want8.bytes()[j])
                    << twin << " loops, 8-bit, " << what << ", pixel " << j % GuardedSurface8::W << ", "
                    << j / GuardedSurface8::W << " of the guarded surface";
        });
    }

    int32_t anywhere() { return static_cast<int32_t>(rng()); }

    std::mt19937 rng{20270103};
    std::vector<uint32_t> texels32;
    std::vector<uint8_t> texels8;
};

// The whole surface, then a smaller clip rectangle: of the polygons inside
// its rows, many cross its columns.
template <class Draw>
void for_each_clip(Draw draw)
{
    const int clips[][4] = {{0, 0, SURFACE_W, SURFACE_H}, {37, 21, SURFACE_W - 45, SURFACE_H - 30}};
    for (const auto& c : clips) {
        set_clip(c[0], c[1], c[2], c[3]);
        draw("clip from " + std::to_string(c[0]) + ", ");
    }
}

TEST_P(StripSpans, TrianglePixelsAreTheirPlainTexel)
{
    for_each_clip([&](const std::string& clip) {
        for (int k = 0; k < 200; ++k) {
            auto t = random_triangle<spanVertexXYUV>(rng);
            for (auto& p : t) {
                p.u = anywhere();
                p.v = anywhere();
            }
            expect_plain({t.begin(), t.end()}, (clip + "triangle " + std::to_string(k)).c_str());
        }
    });
}

TEST_P(StripSpans, ConvexPolygonPixelsAreTheirPlainTexel)
{
    // Corners at rising angles round an ellipse anywhere on the surface,
    // counter-clockwise on the screen as the scan converter takes them.
    std::uniform_real_distribution<double> centre_x(0, SURFACE_W), centre_y(0, SURFACE_H), radius(2, 150),
        turn(0.2, 1.2);
    for_each_clip([&](const std::string& clip) {
        for (int corners = 4; corners <= 6; ++corners)
            for (int k = 0; k < 60; ++k) {
                const double cx = centre_x(rng), cy = centre_y(rng), rx = radius(rng), ry = radius(rng);
                std::vector<spanVertexXYUV> polygon;
                double angle = turn(rng);
                for (int j = 0; j < corners; ++j, angle -= 6.28318 / corners)
                    polygon.push_back({fx(cx + rx * std::cos(angle)), fx(cy + ry * std::sin(angle)), anywhere(),
                                       anywhere()});
                expect_plain(polygon, (clip + std::to_string(corners) + " corners, polygon " + std::to_string(k)).c_str());
            }
    });
}

TEST_P(StripSpans, SpansOfEveryLengthAreTheirPlainTexels)
{
    // Rectangles one to three rows tall at any column, so that each length
    // starts at every phase of the loops' groups.
    std::uniform_int_distribution<int> column(0, SURFACE_W - 40), row(0, SURFACE_H - 3), rows(1, 3);
    for (int n = 1; n <= 40; ++n)
        for (int k = 0; k < 4; ++k) {
            const int x = column(rng), y = row(rng), h = rows(rng);
            const int32_t u = anywhere(), v = anywhere();
            const std::vector<spanVertexXYUV> quad = {
                {fx(x), fx(y), u, v}, {fx(x), fx(y + h), u, v}, {fx(x + n), fx(y + h), u, v}, {fx(x + n), fx(y), u, v}};
            expect_plain(quad, ("length " + std::to_string(n)).c_str());
        }
}

INSTANTIATE_TEST_SUITE_P(Gradients, StripSpans,
                         testing::Values(step_case{"MagnifiedManyTimes", 0.15},
                                         step_case{"AboutATexelAPixel", 1.5},
                                         step_case{"Minified", 300},
                                         step_case{"AnyStep", 0}),
                         [](const testing::TestParamInfo<step_case>& i) { return i.param.name; });

}  // namespace
