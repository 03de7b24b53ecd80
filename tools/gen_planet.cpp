// gen_planet.cpp: writes the sky sphere texture, a deep-space panorama of
// stars and faint nebula, 256x256 RGB. u runs once around the Z axis, v from
// the bottom (row 0) to the top.
//
// usage: gen_planet OUTPUT.png
#include <cmath>
#include <cstdio>
#include <vector>

#include "asset_noise.h"
#include "asset_png.h"

namespace {

constexpr int SIZE = 256;
constexpr double PI = 3.14159265358979323846;

struct vec3 {
    double x, y, z;
};

vec3 direction_of(double u, double v)
{
    // Inverse of the sky mesh's mapping: u = frac(azimuth / 2pi + 0.75),
    // v = asin(z) / pi + 0.5.
    const double azimuth = 2.0 * PI * (u - 0.75);
    const double lat = (v - 0.5) * PI;
    return vec3{std::cos(lat) * std::cos(azimuth), std::cos(lat) * std::sin(azimuth), std::sin(lat)};
}

double texel_lat(int y) { return ((y + 0.5) / SIZE - 0.5) * PI; }

double smoothstep(double a, double b, double x)
{
    const double t = clamp01((x - a) / (b - a));
    return t * t * (3.0 - 2.0 * t);
}

// Gathered light per texel, linear, before the final clamp.
struct canvas {
    std::vector<double> rgb = std::vector<double>(SIZE * SIZE * 3, 0.0);
    void add(int x, int y, double r, double g, double b)
    {
        double* p = &rgb[(static_cast<size_t>(y) * SIZE + x) * 3];
        p[0] += r;
        p[1] += g;
        p[2] += b;
    }
};

// A tilted great circle along which stars and dust gather, like a galaxy's
// disc seen from inside.
const vec3 band_axis = {0.35, -0.52, 0.78};

double band_weight(const vec3& d)
{
    const double len = std::sqrt(band_axis.x * band_axis.x + band_axis.y * band_axis.y + band_axis.z * band_axis.z);
    const double t = (d.x * band_axis.x + d.y * band_axis.y + d.z * band_axis.z) / len;
    return std::exp(-t * t / (2.0 * 0.16 * 0.16));
}

void paint_nebula(canvas& c)
{
    for (int y = 0; y < SIZE; y++)
        for (int x = 0; x < SIZE; x++) {
            const vec3 d = direction_of((x + 0.5) / SIZE, (y + 0.5) / SIZE);
            // Noise sampled on the sphere itself: seamless in u, no pinch at
            // the poles.
            const double n = fbm3(d.x * 1.9, d.y * 1.9, d.z * 1.9, 6, 11);
            const double m = fbm3(d.x * 3.1 + 5.0, d.y * 3.1, d.z * 3.1, 5, 23);
            const double w = fbm3(d.x * 6.0, d.y * 6.0 - 2.0, d.z * 6.0, 4, 37);
            const double band = band_weight(d) * (0.55 + 0.45 * w);
            double cloud = clamp01((n + 0.05) * 1.7);
            cloud = cloud * cloud * (0.6 + 0.4 * m);
            const double dust = clamp01(band * (0.7 + 0.6 * n));
            const double teal = clamp01((m - 0.15) * 2.2) * cloud;
            double r = 0.008 + 0.16 * cloud + 0.09 * dust;
            double g = 0.010 + 0.04 * cloud + 0.10 * teal + 0.08 * dust;
            double b = 0.028 + 0.22 * cloud + 0.08 * teal + 0.12 * dust;
            c.add(x, y, r, g, b);
        }
}

// Adds one star as a small round spot on the sphere; near the poles the spot
// spreads over more columns, which the sphere turns back into a dot.
void paint_star(canvas& c, const vec3& s, double sigma, double r, double g, double b)
{
    const double lat0 = std::asin(s.z);
    const double reach = 3.0 * sigma;
    const double row_step = PI / SIZE;
    int y0 = static_cast<int>(std::floor((lat0 - reach) / row_step + SIZE / 2.0 - 0.5));
    int y1 = static_cast<int>(std::ceil((lat0 + reach) / row_step + SIZE / 2.0 - 0.5));
    if (y0 < 0)
        y0 = 0;
    if (y1 > SIZE - 1)
        y1 = SIZE - 1;
    const double u0 = std::atan2(s.y, s.x) / (2.0 * PI) + 0.75;
    for (int y = y0; y <= y1; y++) {
        const double cl = std::cos(texel_lat(y));
        double half = cl > 1e-6 ? reach / cl / (2.0 * PI) : 0.5;
        if (half > 0.5)
            half = 0.5;
        const int xc = static_cast<int>(std::floor((u0 - std::floor(u0)) * SIZE));
        const int span = static_cast<int>(std::ceil(half * SIZE)) + 1;
        for (int k = -span; k <= span; k++) {
            const int x = ((xc + k) % SIZE + SIZE) % SIZE;
            const vec3 d = direction_of((x + 0.5) / SIZE, (y + 0.5) / SIZE);
            const double dx = d.x - s.x, dy = d.y - s.y, dz = d.z - s.z;
            const double chord2 = dx * dx + dy * dy + dz * dz;
            if (chord2 > reach * reach)
                continue;
            const double f = std::exp(-chord2 / (2.0 * sigma * sigma));
            c.add(x, y, r * f, g * f, b * f);
        }
        if (span * 2 + 1 >= SIZE)
            break;
    }
}

void paint_stars(canvas& c)
{
    asset_rng rng(0x5EED0001);
    const int count = 3400;
    for (int i = 0; i < count; i++) {
        const double z = rng.signed_unit();
        const double az = rng.uniform() * 2.0 * PI;
        const double rxy = std::sqrt(1.0 - z * z);
        const vec3 s = {rxy * std::cos(az), rxy * std::sin(az), z};
        const double pick = rng.uniform();
        const double tint = rng.uniform();
        const double keep = rng.uniform();
        // Denser along the band, thinning out towards the poles where the
        // sphere's few large triangles would smear detail.
        const double density = 0.45 + 0.55 * band_weight(s);
        if (keep > density)
            continue;
        const double polar = 1.0 - smoothstep(0.80, 0.93, std::fabs(z));
        if (polar <= 0.0)
            continue;
        const double bright = (0.10 + 0.9 * std::pow(pick, 9.0)) * polar;
        double r = 1.0, g = 1.0, b = 1.0;
        if (tint < 0.18) {
            r = 0.70; g = 0.80; b = 1.0;  // hot blue-white
        } else if (tint < 0.30) {
            r = 1.0; g = 0.86; b = 0.62;  // yellow
        } else if (tint < 0.36) {
            r = 1.0; g = 0.62; b = 0.45;  // red giant
        } else {
            r = 0.92; g = 0.94; b = 1.0;
        }
        const double sigma = 0.0045 + 0.0045 * std::pow(pick, 4.0);
        const double peak = 0.35 + 1.1 * bright;
        paint_star(c, s, sigma, r * peak * bright * 2.0, g * peak * bright * 2.0, b * peak * bright * 2.0);
        if (pick > 0.985)  // a soft halo round the brightest few
            paint_star(c, s, sigma * 3.5, r * 0.10, g * 0.10, b * 0.12);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    canvas c;
    paint_nebula(c);
    paint_stars(c);
    std::vector<uint8_t> pixels(SIZE * SIZE * 3);
    for (size_t i = 0; i < pixels.size(); i++) {
        // Soft shoulder so bright stars saturate gently.
        const double v = c.rgb[i];
        pixels[i] = to_byte(v < 0.7 ? v : 0.7 + 0.3 * (1.0 - std::exp(-(v - 0.7) / 0.3)));
    }
    if (!png_save(argv[1], SIZE, SIZE, PNG_COLOR_TYPE_RGB, 8, pixels, {})) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
