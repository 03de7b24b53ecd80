// yuv_upscale.cpp: the colour conversion at the intro's own resolution.
#include "yuv_upscale.h"

#include <cstring>

namespace {

// BT.709 with 219 luma and 224 chroma steps, as 16.16 fixed point; each
// chroma row sums to 0 so that greys have no colour.
constexpr int32_t YR = 11966, YG = 40254, YB = 4064;
constexpr int32_t UR = -6596, UG = -22188, UB = 28784;
constexpr int32_t VR = 28784, VG = -26145, VB = -2639;
constexpr int32_t HALF = 1 << 15;  // rounds the 16.16 product to nearest

inline int red(uint32_t p) { return (p >> 16) & 0xFF; }
inline int green(uint32_t p) { return (p >> 8) & 0xFF; }
inline int blue(uint32_t p) { return p & 0xFF; }

inline const uint32_t* source_row(const uint32_t* src, int pitch, int y)
{
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(src) + static_cast<long>(y) * pitch);
}

// dst gets every value of src `n` times.
void widen(const uint8_t* src, int count, int n, uint8_t* dst)
{
    if (n == 1) {
        std::memcpy(dst, src, static_cast<size_t>(count));
        return;
    }
    for (int x = 0; x < count; ++x, dst += n)
        std::memset(dst, src[x], static_cast<size_t>(n));
}

}  // namespace

uint8_t yuv_luma(uint32_t p)
{
    return static_cast<uint8_t>(16 + ((YR * red(p) + YG * green(p) + YB * blue(p) + HALF) >> 16));
}

uint8_t yuv_blue_difference(int r, int g, int b)
{
    // The 128 offset goes in before the shift: the sum is never negative.
    return static_cast<uint8_t>((UR * r + UG * g + UB * b + (128 << 16) + HALF) >> 16);
}

uint8_t yuv_red_difference(int r, int g, int b)
{
    return static_cast<uint8_t>((VR * r + VG * g + VB * b + (128 << 16) + HALF) >> 16);
}

yuv_upscaler::yuv_upscaler(int w, int h, int n)
    : width(w), height(h), scale(n), row(static_cast<size_t>(w) * n), row2(static_cast<size_t>(w) * n)
{
}

void yuv_upscaler::convert(const uint32_t* src, int pitch, const yuv_planes& out)
{
    const int out_width = width * scale;
    uint8_t* y_row = out.y;
    for (int sy = 0; sy < height; ++sy) {
        const uint32_t* s = source_row(src, pitch, sy);
        for (int x = 0; x < width; ++x)
            row[x] = yuv_luma(s[x]);
        widen(row.data(), width, scale, y_row);
        for (int i = 1; i < scale; ++i)
            std::memcpy(y_row + static_cast<long>(i) * out.y_pitch, y_row, static_cast<size_t>(out_width));
        y_row += static_cast<long>(scale) * out.y_pitch;
    }
    if (scale % 2 == 0)
        chroma_even(src, pitch, out);
    else
        chroma_odd(src, pitch, out);
}

// Every 2 x 2 block of the upscaled picture lies inside one intro pixel.
void yuv_upscaler::chroma_even(const uint32_t* src, int pitch, const yuv_planes& out)
{
    const int half = scale / 2;
    const int out_width = width * half;
    uint8_t* u_row = out.u;
    uint8_t* v_row = out.v;
    for (int sy = 0; sy < height; ++sy) {
        const uint32_t* s = source_row(src, pitch, sy);
        for (int x = 0; x < width; ++x) {
            row[x] = yuv_blue_difference(red(s[x]), green(s[x]), blue(s[x]));
            row2[x] = yuv_red_difference(red(s[x]), green(s[x]), blue(s[x]));
        }
        widen(row.data(), width, half, u_row);
        widen(row2.data(), width, half, v_row);
        for (int i = 1; i < half; ++i) {
            std::memcpy(u_row + static_cast<long>(i) * out.u_pitch, u_row, static_cast<size_t>(out_width));
            std::memcpy(v_row + static_cast<long>(i) * out.v_pitch, v_row, static_cast<size_t>(out_width));
        }
        u_row += static_cast<long>(half) * out.u_pitch;
        v_row += static_cast<long>(half) * out.v_pitch;
    }
}

// A 2 x 2 block may straddle intro pixels: average the four it covers.
void yuv_upscaler::chroma_odd(const uint32_t* src, int pitch, const yuv_planes& out)
{
    const int cw = width * scale / 2;
    const int ch = height * scale / 2;
    for (int cy = 0; cy < ch; ++cy) {
        const uint32_t* top = source_row(src, pitch, 2 * cy / scale);
        const uint32_t* bottom = source_row(src, pitch, (2 * cy + 1) / scale);
        uint8_t* u = out.u + static_cast<long>(cy) * out.u_pitch;
        uint8_t* v = out.v + static_cast<long>(cy) * out.v_pitch;
        for (int cx = 0; cx < cw; ++cx) {
            const int x0 = 2 * cx / scale;
            const int x1 = (2 * cx + 1) / scale;
            const uint32_t p[4] = {top[x0], top[x1], bottom[x0], bottom[x1]};
            int r = 0, g = 0, b = 0;
            for (uint32_t q : p) {
                r += red(q);
                g += green(q);
                b += blue(q);
            }
            // Sums of four, rounded back to 0..255.
            r = (r + 2) >> 2;
            g = (g + 2) >> 2;
            b = (b + 2) >> 2;
            u[cx] = yuv_blue_difference(r, g, b);
            v[cx] = yuv_red_difference(r, g, b);
        }
    }
}
