// synth.h: the sample synthesiser of the music generator: additive loops,
// noise, simple filters and the conversion to tuned 16-bit module samples.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "asset_noise.h"
#include "xm_writer.h"

namespace synth {

constexpr double PI = 3.14159265358979323846;
// A sample played at C-4 with relative note 0 runs at 8363 Hz; one-shot
// sounds are rendered at four times that (relative note 24), or twice for
// low drums.
constexpr double BASE_RATE = 8363.0;
constexpr double C4 = 261.6255653005986;

using wave = std::vector<double>;

// Scales to the given peak (0..1 of full scale) and rounds to 16 bits.
inline std::vector<int16_t> to_pcm(const wave& w, double peak)
{
    double m = 1e-12;
    for (double v : w)
        m = std::fmax(m, std::fabs(v));
    std::vector<int16_t> out(w.size());
    for (size_t i = 0; i < w.size(); i++) {
        const double s = std::round(w[i] / m * peak * 32767.0);
        out[i] = static_cast<int16_t>(s > 32767 ? 32767 : (s < -32767 ? -32767 : s));
    }
    return out;
}

// A loop of `length` samples that holds a whole number of cycles of every
// voice, so it repeats without a seam. Each voice is (cycles in the loop,
// gain); harmonic h of a voice has amplitude amp(h), h = 1..harmonics.
struct voice {
    int cycles;
    double gain;
};

template <typename Amp>
wave additive_loop(int length, const std::vector<voice>& voices, int harmonics, Amp amp, uint64_t seed)
{
    wave w(length, 0.0);
    asset_rng rng(seed);
    for (const voice& v : voices)
        for (int h = 1; h <= harmonics; h++) {
            const double a = amp(h) * v.gain;
            if (a == 0.0)
                continue;
            const double phase = rng.uniform() * 2.0 * PI;
            const double step = 2.0 * PI * h * v.cycles / length;
            for (int i = 0; i < length; i++)
                w[i] += a * std::sin(step * i + phase);
        }
    return w;
}

// Tunes a looped sample whose loop of `length` samples holds `cycles`
// periods of the note it should sound at C-4.
inline void tune_loop(xm_instrument& ins, int length, int cycles)
{
    const double natural = cycles * BASE_RATE / length;
    const double semis = 12.0 * std::log2(C4 / natural);
    int rel = static_cast<int>(std::floor(semis + 0.5));
    int fine = static_cast<int>(std::floor((semis - rel) * 128.0 + 0.5));
    if (fine > 127) {
        fine -= 128;
        rel += 1;
    }
    ins.relative_note = static_cast<int8_t>(rel);
    ins.finetune = static_cast<int8_t>(fine);
}

// One-pole filters, state kept by the caller's loop.
struct one_pole {
    double a, z = 0.0;
    // cutoff in Hz at sample rate sr
    one_pole(double cutoff, double sr) : a(std::exp(-2.0 * PI * cutoff / sr)) {}
    double low(double x) { return z = x + a * (z - x); }
    double high(double x) { return x - low(x); }
};

// State-variable filter (two-pole), for band-passed noise.
struct svf {
    double f, q, low = 0.0, band = 0.0;
    svf(double cutoff, double resonance, double sr) : f(2.0 * std::sin(PI * cutoff / sr)), q(1.0 / resonance) {}
    double bandpass(double x)
    {
        low += f * band;
        const double high = x - low - q * band;
        band += f * high;
        return band;
    }
    double lowpass(double x)
    {
        bandpass(x);
        return low;
    }
};

inline double env_exp(double t, double decay) { return std::exp(-t / decay); }

// Short linear fade-in against clicks at the start of one-shots.
inline double attack(double t, double time) { return t < time ? t / time : 1.0; }

}  // namespace synth
