// asset_noise.h: a seeded random generator and smooth lattice noise for the
// asset generators. Everything is derived from the seed, so a generator gives
// the same output on every run.
#pragma once

#include <cmath>
#include <cstdint>

// splitmix64: small, fast and well mixed.
struct asset_rng {
    uint64_t state;
    explicit asset_rng(uint64_t seed) : state(seed) {}
    uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    // Uniform in [-1, 1).
    double signed_unit() { return 2.0 * uniform() - 1.0; }
};

inline uint32_t lattice_hash(int32_t x, int32_t y, int32_t z, uint32_t seed)
{
    uint32_t h = seed * 0x27D4EB2Du;
    h ^= static_cast<uint32_t>(x) * 0x85EBCA6Bu;
    h = (h << 13) | (h >> 19);
    h ^= static_cast<uint32_t>(y) * 0xC2B2AE35u;
    h = (h << 11) | (h >> 21);
    h ^= static_cast<uint32_t>(z) * 0x165667B1u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// Value in [-1, 1] at an integer lattice point.
inline double lattice_value(int32_t x, int32_t y, int32_t z, uint32_t seed)
{
    return static_cast<double>(lattice_hash(x, y, z, seed) & 0xFFFFFF) * (2.0 / 16777215.0) - 1.0;
}

inline double smooth_step5(double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }

// Smooth value noise in 3D, about -1 .. 1.
inline double noise3(double x, double y, double z, uint32_t seed)
{
    const double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    const int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy), iz = static_cast<int32_t>(fz);
    const double tx = smooth_step5(x - fx), ty = smooth_step5(y - fy), tz = smooth_step5(z - fz);
    double c[2][2];
    for (int dz = 0; dz < 2; dz++)
        for (int dy = 0; dy < 2; dy++) {
            const double a = lattice_value(ix, iy + dy, iz + dz, seed);
            const double b = lattice_value(ix + 1, iy + dy, iz + dz, seed);
            c[dz][dy] = a + (b - a) * tx;
        }
    const double y0 = c[0][0] + (c[0][1] - c[0][0]) * ty;
    const double y1 = c[1][0] + (c[1][1] - c[1][0]) * ty;
    return y0 + (y1 - y0) * tz;
}

// Fractal sum of octaves, normalised to about -1 .. 1.
inline double fbm3(double x, double y, double z, int octaves, uint32_t seed, double gain = 0.5)
{
    double sum = 0.0, amp = 1.0, norm = 0.0;
    for (int i = 0; i < octaves; i++) {
        sum += amp * noise3(x, y, z, seed + static_cast<uint32_t>(i) * 101u);
        norm += amp;
        amp *= gain;
        // Irrational-ish scale so octaves do not line up on the lattice.
        x = x * 2.03 + 17.1;
        y = y * 2.03 - 9.7;
        z = z * 2.03 + 3.3;
    }
    return sum / norm;
}

inline double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

inline uint8_t to_byte(double v)
{
    const double s = clamp01(v) * 255.0 + 0.5;
    return static_cast<uint8_t>(s);
}
