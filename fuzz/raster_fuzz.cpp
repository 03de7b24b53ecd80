// raster_fuzz.cpp: arbitrary triangles through every triangle driver into a
// surface with a guard band; any pixel written outside the clip rectangle
// aborts.
//
// Input: driver byte, clip-rectangle byte, then per vertex a mode byte and
// x, y, u, v, i encoded as the mode says (missing bytes read as 0). Driver
// values 6, 7 and 8 instead hand a polygon of 3 to 12 raw 16.16 vertices
// (any shape, any winding, anywhere) straight to a span filler, which must
// still keep to the clip rectangle; 8 reaches the 8-bit texture filler,
// which no driver calls.
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../tests/raster_test_surface.h"

namespace {

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint32_t word()
    {
        uint32_t w = byte();
        w |= static_cast<uint32_t>(byte()) << 8;
        w |= static_cast<uint32_t>(byte()) << 16;
        return w | static_cast<uint32_t>(byte()) << 24;
    }
    int16_t half()
    {
        uint16_t h = byte();
        return static_cast<int16_t>(h | static_cast<uint16_t>(byte()) << 8);
    }
    float raw_float()
    {
        uint32_t w = word();
        float f;
        std::memcpy(&f, &w, sizeof f);
        return f;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Position: mode 0 and 3 in 1/64 pixel steps, 1 as raw 16.16, 2 as any float
// bit pattern (NaN, infinities, denormals).
float position(Reader& in, int mode)
{
    switch (mode & 3) {
    case 1: return static_cast<float>(static_cast<int32_t>(in.word()) / 65536.0);
    case 2: return in.raw_float();
    default: return in.half() / 64.0f;
    }
}

float attribute(Reader& in, bool raw) { return raw ? in.raw_float() : in.half() / 64.0f; }

struct Targets {
    GuardedSurface surface;
    GuardedSurface8 surface8;
    std::vector<uint8_t> storage = std::vector<uint8_t>(3 * 65536, 0x3c);
    std::vector<uint32_t> strip = std::vector<uint32_t>(65536, 0x00112233);
    std::vector<uint8_t> strip8 = std::vector<uint8_t>(65536, 0x77);
    std::vector<uint32_t> image = std::vector<uint32_t>(320 * 200, 0x00445566);
    uint8_t* indexed() { return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(storage.data()) + 0xffff) & ~uintptr_t(0xffff)); }
};

template <class Surface, class Pixel>
void check_guard(Surface& s, Pixel background)
{
    int x, y;
    if (find_stray_pixel(s, background, &x, &y)) {
        std::fprintf(stderr, "pixel (%d, %d) outside the clip rectangle was written\n", x, y);
        std::abort();
    }
    restore_inside(s, background);
}

// A texel inside the row-major image, which is not wrapped.
float inside(float value, float size)
{
    if (!std::isfinite(value))
        return 0;
    float m = std::fmod(std::fabs(value), size - 1);
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Targets targets;
    static const float rects[][4] = {
        {10, 10, 310, 190}, {0, 0, 320, 200}, {10.5f, 9.25f, 300.75f, 190.5f}, {100, 50, 101, 51.5f}};
    Reader in(data, size);
    const int driver = in.byte() % 9;
    const float* r = rects[in.byte() % 4];
    set_clip(r[0], r[1], r[2], r[3]);

    if (driver >= 6) {
        spanVertexXYUVI poly[CLIP_BUFFER_SIZE];
        spanVertexXY flat[CLIP_BUFFER_SIZE];
        const int count = 3 + in.byte() % (CLIP_BUFFER_SIZE - 2);
        const int32_t dudx = static_cast<int32_t>(in.word()), dvdx = static_cast<int32_t>(in.word());
        const int32_t didx = static_cast<int32_t>(in.word());
        for (int k = 0; k < count; ++k) {
            poly[k].x = static_cast<int32_t>(in.word());
            poly[k].y = static_cast<int32_t>(in.word());
            poly[k].u = static_cast<int32_t>(in.word());
            poly[k].v = static_cast<int32_t>(in.word());
            poly[k].i = static_cast<int32_t>(in.word());
            flat[k] = {poly[k].x, poly[k].y};
        }
        if (driver == 6) {
            targets.surface.bind();
            fill_texture_gouraud(poly, count, targets.indexed(), dudx, dvdx, didx);
            check_guard(targets.surface, BACKGROUND);
        } else if (driver == 7) {
            targets.surface8.bind();
            fill_flat8(flat, count, 0x99);
            check_guard(targets.surface8, GuardedSurface8::BACKGROUND8);
        } else {
            spanVertexXYUV textured[CLIP_BUFFER_SIZE];
            for (int k = 0; k < count; ++k)
                textured[k] = {poly[k].x, poly[k].y, poly[k].u, poly[k].v};
            targets.surface8.bind();
            fill_texture8(textured, count, targets.strip8.data(), dudx, dvdx);
            check_guard(targets.surface8, GuardedSurface8::BACKGROUND8);
        }
        return 0;
    }

    clipVertex s[3];
    clipVertexUVI suvi[3];
    for (int k = 0; k < 3; ++k) {
        const int mode = in.byte();
        const float x = position(in, mode);
        const float y = position(in, mode >> 2);
        const bool raw = (mode & 0x10) != 0;
        const float u = attribute(in, raw), v = attribute(in, raw), i = attribute(in, raw);
        s[k] = {x, y, u, v, 0};
        suvi[k] = {x, y, u, v, i, 0};
    }

    if (driver == 5) {
        targets.surface8.bind();
        draw_triangle_flat8(s, 0x99);
        check_guard(targets.surface8, GuardedSurface8::BACKGROUND8);
        return 0;
    }
    targets.surface.bind();
    switch (driver) {
    case 0: draw_triangle_gouraud(s); break;
    case 1: draw_triangle_texture_gouraud(suvi, targets.indexed()); break;
    case 2: {
        const float u = inside(s[0].u, 320), v = inside(s[0].v, 200);
        for (clipVertex& p : s) {
            p.u = u;
            p.v = v;
        }
        draw_triangle_texture_linear(s, targets.image.data(), 320);
        break;
    }
    case 3: draw_triangle_texture(s, reinterpret_cast<const uint8_t*>(targets.strip.data())); break;
    case 4: draw_triangle_texture_unlit(s, targets.indexed()); break;
    }
    check_guard(targets.surface, BACKGROUND);
    return 0;
}
