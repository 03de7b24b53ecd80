// gen_splink.cpp: writes the shaded texture of the planet and the logo,
// 256x256 with a 256-colour palette. Bands run in rings round the centre,
// which the planet's mapping turns into latitude bands; noise marbles them,
// and two storms swirl them. The palette is one smooth ramp, so neighbouring
// indices are neighbouring shades.
//
// usage: gen_splink OUTPUT.png
#include <cmath>
#include <cstdio>
#include <vector>

#include "asset_noise.h"
#include "asset_png.h"

namespace {

constexpr int SIZE = 256;
constexpr double PI = 3.14159265358979323846;

struct key_colour {
    int index;
    double r, g, b;
};

// Mid-range colours: the lit shade table brightens them towards white, so
// none starts out near white.
const key_colour ramp[] = {
    {0, 22, 16, 48},     {34, 40, 44, 110},   {66, 44, 104, 150},  {96, 90, 150, 156},
    {124, 170, 168, 136}, {150, 214, 184, 120}, {178, 208, 136, 72}, {206, 168, 84, 46},
    {232, 116, 46, 40},  {255, 70, 24, 36},
};

std::vector<png_colour> make_palette()
{
    std::vector<png_colour> palette(256);
    const int keys = static_cast<int>(sizeof ramp / sizeof ramp[0]);
    for (int i = 0; i < 256; i++) {
        int k = 0;
        while (k + 1 < keys - 1 && ramp[k + 1].index <= i)
            k++;
        const key_colour& a = ramp[k];
        const key_colour& b = ramp[k + 1];
        double t = static_cast<double>(i - a.index) / (b.index - a.index);
        t = t * t * (3.0 - 2.0 * t);
        palette[i] = png_colour{to_byte((a.r + (b.r - a.r) * t) / 255.0), to_byte((a.g + (b.g - a.g) * t) / 255.0),
                                to_byte((a.b + (b.b - a.b) * t) / 255.0)};
    }
    return palette;
}

struct storm {
    double x, y, radius, twist;
};

const storm storms[] = {
    {170.0, 96.0, 22.0, 2.6},
    {62.0, 176.0, 15.0, -2.2},
    {118.0, 210.0, 11.0, 1.8},
};

// Rotates the point about each storm's eye, more strongly near the eye.
void swirl(double& x, double& y)
{
    for (const storm& s : storms) {
        const double dx = x - s.x, dy = y - s.y;
        const double d = std::sqrt(dx * dx + dy * dy) / s.radius;
        if (d >= 1.6)
            continue;
        const double fall = 1.0 - d / 1.6;
        const double a = s.twist * fall * fall;
        const double c = std::cos(a), si = std::sin(a);
        x = s.x + dx * c - dy * si;
        y = s.y + dx * si + dy * c;
    }
}

double field(int px, int py)
{
    double x = px + 0.5, y = py + 0.5;
    swirl(x, y);
    const double warp_x = fbm3(x / 70.0, y / 70.0, 0.5, 5, 101);
    const double warp_y = fbm3(x / 70.0 + 7.3, y / 70.0 - 3.1, 0.5, 5, 131);
    const double wx = x + 14.0 * warp_x, wy = y + 14.0 * warp_y;
    const double dx = wx - 128.0, dy = wy - 128.0;
    const double r = std::sqrt(dx * dx + dy * dy) / 128.0;
    // Bands of uneven width: a slow wobble on the band phase.
    const double phase = r * 5.0 + 0.30 * std::sin(r * 9.0) + 0.22 * fbm3(wx / 24.0, wy / 24.0, 2.0, 4, 151);
    const double band = 0.5 + 0.5 * std::sin(2.0 * PI * phase);
    // Fine streaks along the bands.
    const double streak = 0.5 + 0.5 * std::sin(2.0 * PI * (phase * 3.0 + 0.8 * fbm3(wx / 16.0, wy / 16.0, 4.0, 3, 171)));
    const double grain = fbm3(wx / 3.0, wy / 3.0, 6.0, 2, 191);
    const double v = 0.78 * band + 0.14 * streak + 0.08 * (0.5 + 0.5 * grain);
    return clamp01(v);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    std::vector<uint8_t> pixels(SIZE * SIZE);
    for (int y = 0; y < SIZE; y++)
        for (int x = 0; x < SIZE; x++) {
            const double v = field(x, y);
            int index = static_cast<int>(v * 255.0 + 0.5);
            if (index > 255)
                index = 255;
            pixels[static_cast<size_t>(y) * SIZE + x] = static_cast<uint8_t>(index);
        }
    if (!png_save(argv[1], SIZE, SIZE, PNG_COLOR_TYPE_PALETTE, 8, pixels, make_palette())) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
