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

// The conversions, inline here: the exported ones below may be interposed
// in a shared module, which keeps the compiler from inlining them.
inline uint8_t luma(uint32_t p)
{
    return static_cast<uint8_t>(16 + ((YR * red(p) + YG * green(p) + YB * blue(p) + HALF) >> 16));
}

// The 128 offset goes in before the shift: the sum is never negative.
inline uint8_t blue_difference(int r, int g, int b)
{
    return static_cast<uint8_t>((UR * r + UG * g + UB * b + (128 << 16) + HALF) >> 16);
}

inline uint8_t red_difference(int r, int g, int b)
{
    return static_cast<uint8_t>((VR * r + VG * g + VB * b + (128 << 16) + HALF) >> 16);
}

// The chroma of a 2 x 2 block: that of its four pixels' mean.
inline void chroma_of_four(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, uint8_t* u, uint8_t* v)
{
    // Red and blue summed side by side: four of 255 fit in 16 bits.
    const uint32_t rb = (p0 & 0xFF00FF) + (p1 & 0xFF00FF) + (p2 & 0xFF00FF) + (p3 & 0xFF00FF);
    const uint32_t gs = (p0 & 0xFF00) + (p1 & 0xFF00) + (p2 & 0xFF00) + (p3 & 0xFF00);
    // Sums of four, rounded back to 0..255.
    const int r = static_cast<int>(((rb >> 16) + 2) >> 2);
    const int g = static_cast<int>(((gs >> 8) + 2) >> 2);
    const int b = static_cast<int>(((rb & 0xFFFF) + 2) >> 2);
    *u = blue_difference(r, g, b);
    *v = red_difference(r, g, b);
}

// Rows of the frame at its own size, in loops the compiler vectorises (the
// outputs are bytes, which could otherwise alias anything).
void luma_row(const uint32_t* __restrict src, int count, uint8_t* __restrict dst)
{
    for (int x = 0; x < count; ++x)
        dst[x] = luma(src[x]);
}

void chroma_row(const uint32_t* __restrict top, const uint32_t* __restrict bottom, int count,
                uint8_t* __restrict u, uint8_t* __restrict v)
{
    for (int cx = 0; cx < count; ++cx)
        chroma_of_four(top[2 * cx], top[2 * cx + 1], bottom[2 * cx], bottom[2 * cx + 1], u + cx, v + cx);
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

uint8_t yuv_luma(uint32_t p) { return luma(p); }

uint8_t yuv_blue_difference(int r, int g, int b) { return blue_difference(r, g, b); }

uint8_t yuv_red_difference(int r, int g, int b) { return red_difference(r, g, b); }

yuv_upscaler::yuv_upscaler(int w, int h, int n)
    : width(w), height(h), scale(n), row(static_cast<size_t>(w) * n), row2(static_cast<size_t>(w) * n)
{
    // The two intro columns under each chroma column, for odd factors.
    if (n % 2 != 0)
        for (int cx = 0; cx < w * n / 2; ++cx) {
            columns.push_back(2 * cx / n);
            columns.push_back((2 * cx + 1) / n);
        }
}

void yuv_upscaler::convert(const uint32_t* src, int pitch, const yuv_planes& out)
{
    if (scale == 1) {
        convert_pairs(src, pitch, out);
        return;
    }
    const int out_width = width * scale;
    uint8_t* y_row = out.y;
    for (int sy = 0; sy < height; ++sy) {
        const uint32_t* s = source_row(src, pitch, sy);
        for (int x = 0; x < width; ++x)
            row[x] = luma(s[x]);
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

// At the frame's own size, two rows at a time: the chroma reads them again
// while they are still in the cache.
void yuv_upscaler::convert_pairs(const uint32_t* src, int pitch, const yuv_planes& out)
{
    const int w = width;
    for (int cy = 0; cy < height / 2; ++cy) {
        const uint32_t* top = source_row(src, pitch, 2 * cy);
        const uint32_t* bottom = source_row(src, pitch, 2 * cy + 1);
        uint8_t* y0 = out.y + static_cast<long>(2 * cy) * out.y_pitch;
        luma_row(top, w, y0);
        luma_row(bottom, w, y0 + out.y_pitch);
        chroma_row(top, bottom, w / 2, out.u + static_cast<long>(cy) * out.u_pitch,
                   out.v + static_cast<long>(cy) * out.v_pitch);
    }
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
            row[x] = blue_difference(red(s[x]), green(s[x]), blue(s[x]));
            row2[x] = red_difference(red(s[x]), green(s[x]), blue(s[x]));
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
            const int x0 = columns[2 * cx], x1 = columns[2 * cx + 1];
            chroma_of_four(top[x0], top[x1], bottom[x0], bottom[x1], u + cx, v + cx);
        }
    }
}
