// yuv_upscale.h: 32-bit frames to upscaled 8-bit YUV 4:2:0 (BT.709, limited
// range) in one pass. Each intro pixel is converted once and its values
// repeated over its N x N block, which costs a fraction of converting the
// upscaled picture and gives the same result for even factors.
#pragma once

#include <cstdint>
#include <vector>

struct yuv_planes {
    uint8_t* y;
    int y_pitch;
    uint8_t* u;
    int u_pitch;
    uint8_t* v;
    int v_pitch;
};

// BT.709 limited range of one 0x00RRGGBB pixel (16.16 fixed point, rounded).
uint8_t yuv_luma(uint32_t rgb);
uint8_t yuv_blue_difference(int r, int g, int b);
uint8_t yuv_red_difference(int r, int g, int b);

class yuv_upscaler {
public:
    // For frames of width x height upscaled by `scale` (both products even).
    yuv_upscaler(int width, int height, int scale);
    // Rows of `src` are `pitch` bytes apart.
    void convert(const uint32_t* src, int pitch, const yuv_planes& out);

private:
    void convert_pairs(const uint32_t* src, int pitch, const yuv_planes& out);
    void chroma_even(const uint32_t* src, int pitch, const yuv_planes& out);
    void chroma_odd(const uint32_t* src, int pitch, const yuv_planes& out);

    int width;
    int height;
    int scale;
    std::vector<uint8_t> row;  // one source row's values
    std::vector<uint8_t> row2;
    std::vector<int> columns;  // odd factors: the two source columns of each chroma column
};
