// raster_property_test.cpp: random triangles of every kind through every
// driver never write a pixel outside the clip rectangle.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "raster_test_surface.h"

namespace {

class TriangleSource {
public:
    explicit TriangleSource(uint32_t seed) : rng_(seed) {}

    float coordinate(float centre, float extent)
    {
        switch (pick(12)) {
        case 0: return huge();
        case 1: return std::numeric_limits<float>::quiet_NaN() * (pick(2) ? 1 : -1);
        case 2: return pick(2) ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        case 3: return (pick(2) ? 1 : -1) * uniform(extent, 1e5f);  // far off-screen
        case 4: return static_cast<float>(std::round(uniform(-extent, 2 * extent)));  // on pixel centres
        default: return centre + uniform(-extent, extent);
        }
    }

    // Three vertices of one of several shapes: anywhere, tiny, sliver, or
    // flat across a row boundary (long edges of a tiny height).
    void triangle(float xy[3][2])
    {
        const int shape = pick(5);
        for (int k = 0; k < 3; ++k) {
            xy[k][0] = coordinate(160, 260);
            xy[k][1] = coordinate(100, 200);
        }
        if (shape == 1) {  // tiny: within a pixel or two of the first vertex
            for (int k = 1; k < 3; ++k) {
                xy[k][0] = xy[0][0] + uniform(-2, 2) * std::pow(10.0f, -uniform(0, 6));
                xy[k][1] = xy[0][1] + uniform(-2, 2) * std::pow(10.0f, -uniform(0, 6));
            }
        } else if (shape == 2) {  // sliver: third vertex nearly on the first edge
            float t = uniform(-0.5f, 1.5f);
            float off = uniform(-1, 1) * std::pow(10.0f, -uniform(0, 7));
            xy[2][0] = xy[0][0] + t * (xy[1][0] - xy[0][0]) + off;
            xy[2][1] = xy[0][1] + t * (xy[1][1] - xy[0][1]) - off;
        } else if (shape == 3) {
            const float row = static_cast<float>(pick(220) - 10);
            for (int k = 0; k < 3; ++k)
                xy[k][1] = row + uniform(-1, 1) * std::pow(10.0f, -uniform(2, 5));
        }
    }

    float attribute()
    {
        switch (pick(6)) {
        case 0: return huge();
        case 1: return uniform(-1e6f, 1e6f);
        default: return uniform(-300, 600);
        }
    }

    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

private:
    float huge()
    {
        const float values[] = {FLT_MAX, -FLT_MAX, 1e38f, -3e37f, 1e20f, 65536.0f * 32768.0f, -2147483648.0f,
                                FLT_MIN, -FLT_MIN, 1e-40f, 0.0f, -0.0f, 32767.99f, -32768.5f};
        return values[pick(static_cast<int>(sizeof values / sizeof values[0]))];
    }
    std::mt19937 rng_;
};

struct ClipRect {
    float x0, y0, x1, y1;
};

TEST(RasterProperty, NoPixelOutsideTheClipRectangleEverChanges)
{
    const ClipRect rects[] = {{10, 10, 310, 190}, {10.5f, 9.25f, 300.75f, 190.5f}, {0, 0, 320, 200}};
    std::vector<uint8_t> storage(3 * 65536, 0x5a);
    uint8_t* indexed =
        reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(storage.data()) + 0xffff) & ~uintptr_t(0xffff));
    std::vector<uint32_t> strip(65536, 0x00123456);
    std::vector<uint32_t> image(320 * 200, 0x00654321);

    GuardedSurface surface;
    GuardedSurface8 surface8;
    TriangleSource source(20261222);
    bool drew_some = false;
    for (const ClipRect& r : rects) {
        set_clip(r.x0, r.y0, r.x1, r.y1);
        for (int driver = 0; driver < 6; ++driver) {
            for (int n = 0; n < 2500; ++n) {
                float xy[3][2];
                source.triangle(xy);
                clipVertex s[3];
                clipVertexUVI suvi[3];
                // The row-major image is not wrapped: give its driver one
                // texel inside it, as its caller must.
                const float lu = source.uniform(0, 319), lv = source.uniform(0, 199);
                for (int k = 0; k < 3; ++k) {
                    float u = driver == 2 ? lu : source.attribute();
                    float v = driver == 2 ? lv : source.attribute();
                    s[k] = {xy[k][0], xy[k][1], u, v, 0};
                    suvi[k] = {xy[k][0], xy[k][1], u, v, source.attribute(), 0};
                }
                std::ostringstream what;
                what.precision(9);
                what << "driver " << driver << " clip " << r.x0 << "," << r.y0 << "," << r.x1 << "," << r.y1
                     << " triangle";
                for (int k = 0; k < 3; ++k)
                    what << " (" << xy[k][0] << ", " << xy[k][1] << ", " << s[k].u << ", " << s[k].v << ")";

                if (driver == 5) {
                    surface8.bind();
                    draw_triangle_flat8(s, 0x99);
                    int x, y;
                    ASSERT_FALSE(find_stray_pixel(surface8, GuardedSurface8::BACKGROUND8, &x, &y))
                        << "wrote (" << x << ", " << y << ") with " << what.str();
                    drew_some |= surface8.at(160, 100) != GuardedSurface8::BACKGROUND8;
                    restore_inside(surface8, GuardedSurface8::BACKGROUND8);
                    continue;
                }
                surface.bind();
                switch (driver) {
                case 0: draw_triangle_gouraud(s); break;
                case 1: draw_triangle_texture_gouraud(suvi, indexed); break;
                case 2: draw_triangle_texture_linear(s, image.data(), 320); break;
                case 3: draw_triangle_texture(s, reinterpret_cast<const uint8_t*>(strip.data())); break;
                case 4: draw_triangle_texture_unlit(s, indexed); break;
                }
                int x, y;
                ASSERT_FALSE(find_stray_pixel(surface, BACKGROUND, &x, &y))
                    << "wrote (" << x << ", " << y << ") with " << what.str();
                drew_some |= surface.at(160, 100) != BACKGROUND;
                restore_inside(surface, BACKGROUND);
            }
        }
    }
    EXPECT_TRUE(drew_some) << "the random triangles should reach the clip rectangle now and then";
}

}  // namespace
