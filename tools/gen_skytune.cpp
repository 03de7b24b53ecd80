// gen_skytune.cpp: composes and writes the intro's soundtrack, an XM module
// of 18 channels with 32 synthesised instruments. A minor, 147 bpm at speed 3:
// one row is a 32nd note, a pattern is two bars. Instrument 15, the crash
// cymbal, marks the accents the picture reacts to.
//
// usage: gen_skytune OUTPUT.xm
#include <cmath>
#include <cstdio>
#include <vector>

#include "asset_noise.h"
#include "synth.h"
#include "xm_writer.h"

namespace {

using synth::wave;
using synth::PI;

// Must equal the number of entries in channel_id, since it is both the row stride in score::at and
// the channel count written to the module.
constexpr int CHANNELS = 18;
// Two bars of 32 rows each. The bar helpers reach their bar with bar * 32, so bar is 0 or 1.
constexpr int ROWS = 64;
// Every note volume is scaled by this, leaving the mix about 2 dB of
// headroom at its loudest.
constexpr double MASTER = 0.88;
// Both rates are whole octaves above the base rate, which makes the transposition in one_shot come
// out exact. The low rate carries nothing above 8363 Hz, enough for kick, tom and boom, and takes
// half the samples.
constexpr double RATE_HIGH = 4 * synth::BASE_RATE;  // 33452 Hz
constexpr double RATE_LOW = 2 * synth::BASE_RATE;   // 16726 Hz

// ---------------------------------------------------------------- samples

xm_envelope envelope(std::vector<std::pair<int, int>> points, int sustain = -1, int loop_start = -1,
                     int loop_end = -1)
{
    // Points are (tick, level) pairs. sustain, loop_start and loop_end are indices into the point
    // list, not times, and -1 means none. Adding a point in front of them therefore means moving
    // the indices too.
    xm_envelope e;
    for (auto& p : points) {
        e.x.push_back(static_cast<uint16_t>(p.first));
        e.y.push_back(static_cast<uint16_t>(p.second));
    }
    e.sustain = sustain;
    e.loop_start = loop_start;
    e.loop_end = loop_end;
    return e;
}

// A one-shot rendered at `rate`, tuned so that C-4 plays it back at that rate.
xm_instrument one_shot(const char* name, const wave& w, double rate, double peak, uint8_t pan)
{
    // The rate is split into whole semitones and 128ths of a semitone. RATE_HIGH gives 12 *
    // log2(4) = 24 and finetune 0, RATE_LOW gives 12 and 0. Rounding to the nearest semitone keeps
    // the remainder within half a semitone, so finetune stays within 64 either way and fits its
    // int8_t.
    xm_instrument ins;
    ins.name = name;
    ins.data = synth::to_pcm(w, peak);
    ins.pan = pan;
    const double semis = 12.0 * std::log2(rate / synth::BASE_RATE);
    int rel = static_cast<int>(std::floor(semis + 0.5));
    ins.relative_note = static_cast<int8_t>(rel);
    ins.finetune = static_cast<int8_t>(std::floor((semis - rel) * 128.0 + 0.5));
    return ins;
}

// The whole wave is the loop, so it must join end to start without a step. cycles is how many
// periods of the played pitch the loop holds, and tuning follows from it: 8192 samples with 64
// cycles is 128 samples per period, the same as a 128-sample loop with one cycle.
xm_instrument looped(const char* name, const wave& w, int cycles, double peak, uint8_t pan)
{
    xm_instrument ins;
    ins.name = name;
    ins.data = synth::to_pcm(w, peak);
    ins.loop_start = 0;
    ins.loop_length = static_cast<uint32_t>(w.size());
    ins.pan = pan;
    synth::tune_loop(ins, static_cast<int>(w.size()), cycles);
    return ins;
}

// Calls sample_at once per sample in rising order of time. The instruments depend on that, because
// their lambdas carry a running phase, filter memory and a random sequence from one call to the
// next.
template <typename F>
wave render(double seconds, double rate, F&& sample_at)
{
    // The product is truncated: 0.42 s at RATE_LOW is 7024.9 and gives 7024 samples.
    const int n = static_cast<int>(seconds * rate);
    wave w(n);
    for (int i = 0; i < n; i++)
        w[i] = sample_at(i / rate, i);
    // The last few milliseconds fade to silence so the end never clicks.
    const int tail = static_cast<int>(0.004 * rate);
    // Runs backwards from the end, so the last sample is multiplied by 0 and the gain rises going
    // back. At RATE_HIGH the tail is 133 samples. The test against n keeps a sound shorter than
    // its tail inside the buffer.
    for (int i = 0; i < tail && i < n; i++)
        w[n - 1 - i] *= static_cast<double>(i) / tail;
    return w;
}

// Zero counts as positive, so a phase of 0 starts the wave at +1.
double square(double phase) { return std::sin(phase) >= 0.0 ? 1.0 : -1.0; }

// Six detuned square oscillators: the metallic core of hats and cymbals.
double metal(double t, double scale)
{
    // The frequencies share no simple ratio, so the sum has no clear pitch. scale moves all six
    // together, which is how one set serves hats, crash and ride. Dividing by six keeps the result
    // within -1 to 1.
    static const double f[] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double s = 0.0;
    for (double fr : f)
        s += square(2.0 * PI * fr * scale * t);
    return s / 6.0;
}

xm_instrument make_kick()
{
    // The pitch changes during the sound, so phase is summed sample by sample. Computing sin(2 *
    // PI * f * t) with a moving f would give the wrong pitch.
    double phase = 0.0;
    asset_rng rng(1);
    synth::one_pole lp(3000.0, RATE_LOW);
    wave w = render(0.42, RATE_LOW, [&](double t, int) {
        // Starts at 46 + 130 + 300 = 476 Hz and settles towards 46 Hz. The 3 ms term is the beater
        // snap, the 28 ms term the audible drop.
        const double f = 46.0 + 130.0 * std::exp(-t / 0.028) + 300.0 * std::exp(-t / 0.003);
        phase += 2.0 * PI * f / RATE_LOW;
        const double body = std::sin(phase) * synth::env_exp(t, 0.2) * synth::attack(t, 0.0008);
        const double click = lp.low(rng.signed_unit()) * synth::env_exp(t, 0.003) * 0.6;
        // Soft clipping that thickens the body and rounds off peaks where the click adds to it.
        // Dividing by tanh(2) maps an input of 1 back to 1.
        return std::tanh(2.0 * (body + click)) / std::tanh(2.0);
    });
    return one_shot("kick", w, RATE_LOW, 0.97, 128);
}

// Makes both snares. The seed is fixed, so they share one noise sequence and differ in length,
// noise decay and the level of the two tones.
xm_instrument make_snare(const char* name, double length, double noise_decay, double tone_gain)
{
    asset_rng rng(2);
    synth::one_pole hp(1400.0, RATE_HIGH);
    synth::one_pole lp(9000.0, RATE_HIGH);
    wave w = render(length, RATE_HIGH, [&](double t, int) {
        const double tone = (0.7 * std::sin(2.0 * PI * 188.0 * t) * synth::env_exp(t, 0.045) +
                             0.35 * std::sin(2.0 * PI * 331.0 * t) * synth::env_exp(t, 0.028)) *
                            tone_gain;
        const double noise = lp.low(hp.high(rng.signed_unit())) * synth::env_exp(t, noise_decay) * 1.3;
        return (tone + noise) * synth::attack(t, 0.0005);
    });
    return one_shot(name, w, RATE_HIGH, 0.95, 128);
}

// Closed and open hat differ in length, decay and a slight pitch shift. They are played on
// separate channels, so a closed hat does not cut an open one short.
xm_instrument make_hat(const char* name, double length, double decay, double pitch, uint8_t pan)
{
    asset_rng rng(3);
    synth::svf bp(8200.0, 1.2, RATE_HIGH);
    synth::one_pole hp(6000.0, RATE_HIGH);
    wave w = render(length, RATE_HIGH, [&](double t, int) {
        const double raw = 0.6 * metal(t, pitch) + 0.5 * rng.signed_unit();
        return hp.high(bp.bandpass(raw)) * synth::env_exp(t, decay) * synth::attack(t, 0.0004);
    });
    xm_instrument ins = one_shot(name, w, RATE_HIGH, 0.9, pan);
    // Asks for 8-bit storage. It is set on the noise-based hats, clap, cymbals, shaker and noise
    // loops, while the tonal drums and both snares keep the default.
    ins.eight_bit = true;
    return ins;
}

xm_instrument make_clap()
{
    asset_rng rng(4);
    synth::svf bp(1150.0, 1.4, RATE_HIGH);
    wave w = render(0.32, RATE_HIGH, [&](double t, int) {
        // Three quick bursts followed by a longer tail imitate several hands. The loudest stage
        // wins instead of adding up, so each new hit is a clean restart: at 10 ms the first burst
        // is down to exp(-2) = 0.14 and the second begins at 1. At 30 ms the third has fallen to
        // 0.17 and the tail takes over at 0.75.
        double e = 0.0;
        for (double t0 : {0.0, 0.010, 0.021})
            if (t >= t0)
                e = std::fmax(e, std::exp(-(t - t0) / 0.005));
        if (t >= 0.03)
            e = std::fmax(e, 0.75 * std::exp(-(t - 0.03) / 0.085));
        return bp.bandpass(rng.signed_unit()) * e;
    });
    xm_instrument ins = one_shot("clap", w, RATE_HIGH, 0.9, 140);
    ins.eight_bit = true;
    return ins;
}

xm_instrument make_tom()
{
    double phase = 0.0;
    wave w = render(0.45, RATE_LOW, [&](double t, int) {
        // Falls from 168 Hz to 98 Hz. The score plays this one sample at several pitches for its
        // fills.
        const double f = 98.0 + 70.0 * std::exp(-t / 0.07);
        phase += 2.0 * PI * f / RATE_LOW;
        return std::sin(phase) * synth::env_exp(t, 0.17) * synth::attack(t, 0.001);
    });
    return one_shot("tom", w, RATE_LOW, 0.9, 128);
}

xm_instrument make_crash()
{
    asset_rng rng(5);
    synth::one_pole hp(2500.0, RATE_HIGH);
    synth::one_pole lp(12000.0, RATE_HIGH);
    wave w = render(1.0, RATE_HIGH, [&](double t, int) {
        const double raw = 0.45 * metal(t, 1.73) + 0.35 * metal(t, 2.61) + 0.7 * rng.signed_unit();
        // Two decays in one envelope: a short one for the strike and one about ten times longer
        // for the wash.
        const double e = 0.35 * synth::env_exp(t, 0.03) + 0.65 * synth::env_exp(t, 0.32);
        return lp.low(hp.high(raw)) * e * synth::attack(t, 0.0008);
    });
    xm_instrument ins = one_shot("crash", w, RATE_HIGH, 0.9, 150);
    ins.eight_bit = true;
    return ins;
}

xm_instrument make_ride()
{
    asset_rng rng(6);
    synth::one_pole hp(3000.0, RATE_HIGH);
    wave w = render(0.35, RATE_HIGH, [&](double t, int) {
        // The ping skips the high-pass and has the longer decay of the two parts, so a clear tone
        // is left once the metallic wash has died down.
        const double ping = 0.5 * std::sin(2.0 * PI * 3170.0 * t) + 0.3 * std::sin(2.0 * PI * 4410.0 * t);
        const double raw = 0.5 * metal(t, 3.1) + 0.25 * rng.signed_unit();
        return (hp.high(raw) * synth::env_exp(t, 0.14) + ping * synth::env_exp(t, 0.22)) * synth::attack(t, 0.0005);
    });
    xm_instrument ins = one_shot("ride", w, RATE_HIGH, 0.85, 70);
    ins.eight_bit = true;
    return ins;
}

xm_instrument make_zap()
{
    double phase = 0.0;
    wave w = render(0.22, RATE_HIGH, [&](double t, int) {
        // The pitch falls from 2.5 kHz to 80 Hz: a pitch envelope baked in.
        const double f = 80.0 + 2400.0 * std::exp(-t / 0.03);
        phase += 2.0 * PI * f / RATE_HIGH;
        return (std::sin(phase) + 0.3 * square(phase)) * synth::env_exp(t, 0.1) * synth::attack(t, 0.0005);
    });
    return one_shot("zap", w, RATE_HIGH, 0.8, 128);
}

xm_instrument make_rim()
{
    asset_rng rng(7);
    wave w = render(0.05, RATE_HIGH, [&](double t, int) {
        const double s = 0.6 * std::sin(2.0 * PI * 1720.0 * t) + 0.4 * std::sin(2.0 * PI * 510.0 * t);
        return (s + 0.3 * rng.signed_unit()) * synth::env_exp(t, 0.006);
    });
    return one_shot("rim", w, RATE_HIGH, 0.85, 90);
}

xm_instrument make_shaker()
{
    asset_rng rng(8);
    synth::svf bp(7000.0, 1.5, RATE_HIGH);
    wave w = render(0.09, RATE_HIGH, [&](double t, int) {
        // A linear rise over 12 ms, then an exponential fall. Both halves equal 1 at the joint, so
        // there is no step. The slow start is what separates a shaker from a struck hat.
        const double e = t < 0.012 ? t / 0.012 : std::exp(-(t - 0.012) / 0.02);
        return bp.bandpass(rng.signed_unit()) * e;
    });
    xm_instrument ins = one_shot("shaker", w, RATE_HIGH, 0.8, 196);
    ins.eight_bit = true;
    return ins;
}

xm_instrument make_boom()
{
    double phase = 0.0;
    wave w = render(0.7, RATE_LOW, [&](double t, int) {
        // Glides from 75 Hz down to 41 Hz. The tanh below adds harmonics, which help so low a note
        // to be heard on small speakers.
        const double f = 41.0 + 34.0 * std::exp(-t / 0.1);
        phase += 2.0 * PI * f / RATE_LOW;
        return std::tanh(1.6 * std::sin(phase)) * synth::env_exp(t, 0.45) * synth::attack(t, 0.002);
    });
    return one_shot("boom", w, RATE_LOW, 0.95, 128);
}

// Band-passed noise in a loop, for risers and falls played with slides.
xm_instrument make_noise_loop(const char* name, double centre, uint64_t seed)
{
    asset_rng rng(seed);
    synth::svf bp(centre, 2.0, RATE_HIGH);
    const int n = 4096;
    // Run the filter over two loop lengths of a repeating noise and keep the
    // second, so the loop point is seamless.
    std::vector<double> src(n);
    // The noise is stored first because both passes of the filter need exactly the same input.
    // Drawing fresh values in the second pass would break the match between the end of the loop
    // and its start.
    for (double& v : src)
        v = rng.signed_unit();
    wave w(n);
    for (int i = 0; i < 2 * n; i++) {
        const double v = bp.bandpass(src[i % n]);
        if (i >= n)
            w[i - n] = v;
    }
    // one_shot sets the tuning from the sample rate, since noise has no period for looped to tune
    // by. The loop fields are then added by hand. The loop lasts 4096 / 33452 = 0.12 s.
    xm_instrument ins = one_shot(name, w, RATE_HIGH, 0.8, 128);
    ins.eight_bit = true;
    ins.loop_start = 0;
    ins.loop_length = n;
    return ins;
}

template <typename Amp>
xm_instrument make_tone(const char* name, int length, const std::vector<synth::voice>& voices, int harmonics,
                        Amp amp, uint64_t seed, double peak, uint8_t pan)
{
    // The first voice sets the pitch that a written note sounds at, and the others are heard
    // relative to it. In the pad, 65 cycles against 64 is about 27 cents sharp and 63 about 27
    // cents flat. Cycle counts are whole numbers so that every voice closes at the loop point.
    // voices must not be empty.
    const wave w = synth::additive_loop(length, voices, harmonics, amp, seed);
    return looped(name, w, voices.front().cycles, peak, pan);
}

std::vector<xm_instrument> make_instruments()
{
    // A position in this list plus one is the instrument number used by the score, so the order
    // has to match instrument_id. Insert or remove an entry only together with the enum, or every
    // later instrument changes its sound.
    std::vector<xm_instrument> v;
    v.push_back(make_kick());                                       // 1
    v.push_back(make_snare("snare", 0.3, 0.11, 1.0));              // 2
    v.push_back(make_hat("closed hat", 0.09, 0.022, 1.0, 176));   // 3
    v.push_back(make_hat("open hat", 0.45, 0.15, 1.05, 84));     // 4
    v.push_back(make_clap());                                       // 5

    {  // 6: bass, a soft-edged saw
        xm_instrument b = make_tone("bass", 256, {{1, 1.0}}, 40,
                                    [](int h) { return std::exp(-h / 11.0) / h; }, 11, 0.9, 128);
        // Sustain index 3 is the last point: the note settles at level 30 and stays there until a
        // key-off or a new note on its channel. fadeout acts after the key-off, and a larger value
        // fades faster.
        b.volume_env = envelope({{0, 0}, {1, 64}, {8, 40}, {22, 30}}, 3);
        b.fadeout = 0x1000;
        v.push_back(b);
    }
    {  // 7: sub bass
        xm_instrument s = make_tone("sub", 256, {{1, 1.0}}, 2, [](int h) { return h == 1 ? 1.0 : 0.12; }, 12, 0.95,
                                    128);
        s.volume_env = envelope({{0, 0}, {2, 64}, {60, 52}}, 2);
        s.fadeout = 0x600;
        v.push_back(s);
    }
    {  // 8: pad, four detuned saws drifting across the stereo field
        xm_instrument p = make_tone("pad", 8192, {{64, 1.0}, {65, 0.8}, {63, 0.8}, {128, 0.3}}, 24,
                                    [](int h) { return std::exp(-h / 8.0) / h; }, 13, 0.8, 128);
        p.volume_env = envelope({{0, 0}, {24, 44}, {50, 60}, {90, 54}}, 3);
        // 32 is the centre of a pan envelope. The loop runs from point 0 to point 3, and both sit
        // at 32, so the sweep repeats without a jump. At 147 bpm a tick is about 17 ms, which
        // makes 270 ticks roughly 4.6 s.
        p.pan_env = envelope({{0, 32}, {90, 10}, {180, 54}, {270, 32}}, -1, 0, 3);
        p.fadeout = 0x0C00;
        v.push_back(p);
    }
    {  // 9: strings, slower and with vibrato
        xm_instrument s = make_tone("strings", 8192, {{64, 1.0}, {65, 0.9}, {63, 0.9}}, 30,
                                    [](int h) { return (1.0 + 1.5 * std::exp(-std::pow((h - 5) / 2.5, 2.0))) / h; },
                                    14, 0.8, 128);
        // A slow attack: 40 ticks at three ticks per row is over 13 rows before level 50 is
        // reached. It suits bar-long chords, while short notes would barely sound.
        s.volume_env = envelope({{0, 0}, {40, 50}, {72, 60}}, 2);
        s.pan_env = envelope({{0, 14}, {120, 50}, {240, 14}}, -1, 0, 2);
        s.vibrato_sweep = 40;
        s.vibrato_depth = 3;
        s.vibrato_rate = 18;
        s.fadeout = 0x0600;
        v.push_back(s);
    }
    {  // 10: lead, a 25% pulse with delayed vibrato
        xm_instrument l = make_tone("lead", 128, {{1, 1.0}}, 18,
                                    [](int h) { return std::fabs(std::sin(PI * h * 0.25)) / h + 0.15 / h; }, 15, 0.85,
                                    116);
        // The harmonic formula above gives a pulse spectrum with nothing at every fourth harmonic.
        // The extra 0.15 / h fills those gaps a little: harmonic 4 gets 0.0375 instead of 0.
        l.volume_env = envelope({{0, 0}, {1, 64}, {10, 50}, {40, 44}}, 3);
        l.vibrato_sweep = 60;
        l.vibrato_depth = 5;
        l.vibrato_rate = 22;
        l.fadeout = 0x0900;
        v.push_back(l);
    }
    {  // 11: bright saw lead
        xm_instrument l = make_tone("saw lead", 128, {{1, 1.0}}, 16, [](int h) { return 1.0 / h; }, 16, 0.8, 184);
        l.volume_env = envelope({{0, 0}, {2, 64}, {12, 46}}, 2);
        l.vibrato_sweep = 70;
        l.vibrato_depth = 4;
        l.vibrato_rate = 20;
        l.fadeout = 0x0900;
        v.push_back(l);
    }
    {  // 12: pluck for the arpeggios
        xm_instrument p = make_tone("pluck", 128, {{1, 1.0}}, 15,
                                    [](int h) { return (h % 2 ? 1.0 : 0.2) / h; }, 17, 0.8, 128);
        // There is no sustain point and the last level is 0, so the note ends by itself after 30
        // ticks, or 10 rows. That is why the arpeggio code never writes a key-off.
        p.volume_env = envelope({{0, 64}, {5, 34}, {16, 12}, {30, 0}});
        v.push_back(p);
    }
    {  // 13: bell, inharmonic partials held in an eight-cycle loop
        const std::vector<synth::voice> partials = {{8, 1.0}, {16, 0.45}, {22, 0.35}, {34, 0.22}, {43, 0.15},
                                                    {56, 0.08}};
        // With one harmonic per voice, the list itself is the spectrum. Relative to the first
        // voice's 8 cycles, 16 is the octave and 22 is 2.75 times the pitch, and such uneven
        // ratios give the metallic colour.
        xm_instrument b = make_tone("bell", 1024, partials, 1, [](int) { return 1.0; }, 18, 0.85, 176);
        b.volume_env = envelope({{0, 64}, {4, 48}, {20, 26}, {60, 9}, {120, 0}});
        b.fadeout = 0x0400;
        v.push_back(b);
    }
    v.push_back(make_tom());    // 14
    v.push_back(make_crash());  // 15: the cue
    v.push_back(make_ride());   // 16
    {  // 17: chord stab
        xm_instrument s = make_tone("stab", 4096, {{32, 1.0}, {33, 0.7}, {31, 0.7}}, 20,
                                    [](int h) { return std::exp(-h / 7.0) / h; }, 19, 0.8, 184);
        s.volume_env = envelope({{0, 64}, {3, 50}, {10, 20}, {18, 0}});
        v.push_back(s);
    }
    {  // 18: riser, noise that the score slides upwards
        xm_instrument r = make_noise_loop("riser", 1800.0, 20);
        // Reaches full level only after 120 ticks, or 40 rows. The riser at row 32 of pattern 0 is
        // released after 30 rows, so it gets to about level 47.
        r.volume_env = envelope({{0, 0}, {60, 30}, {120, 64}}, 2);
        r.fadeout = 0x0800;
        v.push_back(r);
    }
    v.push_back(make_zap());  // 19
    {  // 20: choir, harmonics shaped by three vowel formants
        xm_instrument c = make_tone(
            "choir", 8192, {{64, 1.0}, {65, 0.8}, {63, 0.8}}, 24,
            [](int h) {
                // The formants are placed in hertz for one reference pitch. They move with the
                // note when the sample is transposed: an octave higher, the 700 Hz peak sits at
                // 1400 Hz.
                const double f = h * synth::C4;
                return std::exp(-std::pow((f - 700.0) / 260.0, 2.0)) + 0.6 * std::exp(-std::pow((f - 1150.0) / 300.0, 2.0)) +
                       0.25 * std::exp(-std::pow((f - 2600.0) / 400.0, 2.0)) + 0.2 / h;
            },
            21, 0.8, 72);
        c.volume_env = envelope({{0, 0}, {30, 50}, {60, 60}}, 2);
        c.vibrato_sweep = 50;
        c.vibrato_depth = 3;
        c.vibrato_rate = 16;
        c.fadeout = 0x0500;
        v.push_back(c);
    }
    {  // 21: organ
        xm_instrument o = make_tone("organ", 128, {{1, 1.0}}, 8, [](int h) {
            // One level per harmonic, with entry 0 as padding so that h can index directly. The
            // table ends at 8, so the harmonic count passed above must not exceed 8 unless the
            // table grows with it.
            static const double bars[] = {0, 1.0, 0.7, 0.5, 0.4, 0, 0.3, 0, 0.25};
            return bars[h];
        }, 22, 0.8, 128);
        o.volume_env = envelope({{0, 0}, {1, 60}, {4, 64}}, 2);
        o.fadeout = 0x0C00;
        v.push_back(o);
    }
    v.push_back(make_rim());                               // 22
    v.push_back(make_shaker());                            // 23
    v.push_back(make_snare("tight snare", 0.18, 0.05, 0.6));  // 24
    {  // 25: soft arpeggio voice
        xm_instrument a = make_tone("soft arp", 128, {{1, 1.0}}, 12,
                                    [](int h) { return h % 2 ? 1.0 / (h * h) : 0.0; }, 25, 0.85, 176);
        a.volume_env = envelope({{0, 64}, {8, 36}, {24, 14}, {40, 0}});
        v.push_back(a);
    }
    v.push_back(make_boom());  // 26
    {  // 27: glass
        const std::vector<synth::voice> partials = {{8, 1.0}, {24, 0.4}, {40, 0.2}, {61, 0.1}};
        xm_instrument g = make_tone("glass", 1024, partials, 1, [](int) { return 1.0; }, 27, 0.8, 160);
        g.volume_env = envelope({{0, 64}, {30, 30}, {100, 8}, {180, 0}});
        v.push_back(g);
    }
    {  // 28: square bass
        xm_instrument b = make_tone("square bass", 256, {{1, 1.0}}, 35,
                                    [](int h) { return h % 2 ? std::exp(-h / 16.0) / h : 0.0; }, 28, 0.85, 128);
        b.volume_env = envelope({{0, 0}, {1, 64}, {8, 42}, {22, 32}}, 3);
        b.fadeout = 0x1000;
        v.push_back(b);
    }
    {  // 29: electric piano
        xm_instrument e = make_tone("e-piano", 256, {{1, 1.0}}, 24, [](int h) {
            return 1.0 / std::pow(h, 1.6) + 0.2 * std::exp(-std::pow((h - 14) / 2.0, 2.0));
        }, 29, 0.8, 64);
        e.volume_env = envelope({{0, 64}, {10, 40}, {50, 22}, {120, 0}});
        e.fadeout = 0x0800;
        v.push_back(e);
    }
    {  // 30: drone
        // The first voice has 64 cycles, so the 32-cycle voice sounds an octave below the written
        // note and the 65-cycle one beats slowly against it.
        xm_instrument d = make_tone("drone", 8192, {{64, 1.0}, {65, 0.7}, {32, 0.6}}, 6,
                                    [](int h) { return 1.0 / (h * h); }, 30, 0.85, 128);
        d.volume_env = envelope({{0, 0}, {80, 64}}, 1);
        d.pan_env = envelope({{0, 32}, {75, 52}, {225, 12}, {300, 32}}, -1, 0, 3);
        d.fadeout = 0x0300;
        v.push_back(d);
    }
    {  // 31: blip
        xm_instrument b = make_tone("blip", 128, {{1, 1.0}}, 3, [](int h) { return h == 1 ? 1.0 : (h == 3 ? 0.3 : 0.0); },
                                    31, 0.8, 200);
        b.volume_env = envelope({{0, 64}, {3, 24}, {8, 0}});
        v.push_back(b);
    }
    {  // 32: falling noise after a climax
        xm_instrument f = make_noise_loop("downlifter", 3200.0, 32);
        // Dies out after 110 ticks, just under 37 rows. The downward slide in pattern 8 runs to
        // row 39 and so covers the whole sound.
        f.volume_env = envelope({{0, 64}, {40, 30}, {110, 0}});
        v.push_back(f);
    }
    return v;
}

// ------------------------------------------------------------------ score

enum instrument_id {
    // Numbers start at 1 because instrument 0 in a cell means none.
    KICK = 1, SNARE, HAT, OPEN_HAT, CLAP, BASS, SUB, PAD, STRINGS, LEAD, SAW_LEAD, PLUCK, BELL, TOM, CRASH, RIDE,
    STAB, RISER, ZAP, CHOIR, ORGAN, RIM, SHAKER, TIGHT_SNARE, SOFT_ARP, BOOM, GLASS, SQUARE_BASS, EPIANO, DRONE,
    BLIP, DOWNLIFTER
};

enum channel_id {
    // Each channel sounds one note at a time, and a new note replaces the old one. The three pad
    // channels must stay next to each other, because pad_bar and the intro swell address them as
    // CH_PAD1 + v.
    CH_KICK, CH_SNARE, CH_HAT, CH_OPEN_HAT, CH_BASS, CH_SUB, CH_PAD1, CH_PAD2, CH_PAD3, CH_LEAD, CH_LEAD_ECHO,
    CH_ARP, CH_ARP_ECHO, CH_CUE, CH_COUNTER, CH_STAB, CH_FX, CH_PERC
};

// Standard XM effect numbers. Pan runs from 0x00 at the left to 0xFF at the right.
constexpr uint8_t FX_PORTA_UP = 0x1, FX_PORTA_DOWN = 0x2, FX_PAN = 0x8, FX_VOLSLIDE = 0xA;

// XM note number of a pitch: octave 0..7, semitone 0..11 above C.
constexpr int note(int octave, int semitone) { return 1 + 12 * octave + semitone; }
enum : int { Cn = 0, Cs, Dn, Ds, En, Fn, Fs, Gn, Gs, An, As, Bn };

struct chord {
    int bass;     // root in octave 2
    int pad[3];   // voicing around middle C
    int arp[4];   // broken-chord tones
    int top;      // a tone for stabs and counter lines
};

// The pad voicings are inversions chosen to move little between chords: from A minor to F major
// only the top voice moves, E to F. The bass roots span E-2 to D-3, less than an octave, so the
// bass line never leaps far.
const chord AM = {note(2, An), {note(3, An), note(4, Cn), note(4, En)},
                  {note(4, An), note(5, Cn), note(5, En), note(5, An)}, note(5, En)};
const chord FM = {note(2, Fn), {note(3, An), note(4, Cn), note(4, Fn)},
                  {note(4, Fn), note(4, An), note(5, Cn), note(5, Fn)}, note(5, Fn)};
const chord CM = {note(3, Cn), {note(3, Gn), note(4, Cn), note(4, En)},
                  {note(4, Gn), note(5, Cn), note(5, En), note(5, Gn)}, note(5, Gn)};
const chord GM = {note(2, Gn), {note(3, Gn), note(3, Bn), note(4, Dn)},
                  {note(4, Gn), note(4, Bn), note(5, Dn), note(5, Gn)}, note(5, Dn)};
// E major, not minor: the G sharp leads back to A. The last bar of THEME, played over this chord,
// uses the same G sharp.
const chord EM = {note(2, En), {note(3, Gs), note(3, Bn), note(4, En)},
                  {note(4, En), note(4, Gs), note(4, Bn), note(5, En)}, note(4, Bn)};
const chord DM = {note(3, Dn), {note(3, An), note(4, Dn), note(4, Fn)},
                  {note(4, Dn), note(4, Fn), note(4, An), note(5, Dn)}, note(5, Dn)};

// A cursor over the module: pattern selects which one the writes go to. at() checks nothing, so
// patterns must already be sized and their cells allocated. Later writes to a cell replace earlier
// ones, and compose uses that to lay fills over a finished drum bar.
struct score {
    xm_module& m;
    int pattern = 0;

    xm_cell& at(int row, int ch) { return m.patterns[pattern].cells[static_cast<size_t>(row) * CHANNELS + ch]; }

    void play(int row, int ch, int n, int ins, int vol = -1, int fx = 0, int param = 0)
    {
        // Rows outside the pattern are dropped, not carried into the next one. Echo code can
        // therefore add its delay freely: an echo of row 60 at row 66 simply vanishes.
        if (row < 0 || row >= ROWS)
            return;
        if (vol >= 0)
            vol = static_cast<int>(vol * MASTER + 0.5);
        xm_cell& c = at(row, ch);
        c.note = static_cast<uint8_t>(n);
        c.instrument = static_cast<uint8_t>(ins);
        // The volume column stores 0x10 to 0x50 for levels 0 to 64, and 0 means no volume given. A
        // volume of 60 becomes 52.8, rounds to 53 and is stored as 0x45. The clamp comes after the
        // scaling.
        c.volume = vol < 0 ? 0 : static_cast<uint8_t>(0x10 + (vol > 64 ? 64 : vol));
        // Without an effect, whatever effect the cell already holds is kept, so a slide laid down
        // earlier survives a note written on top of it.
        if (fx || param) {
            c.effect = static_cast<uint8_t>(fx);
            c.param = static_cast<uint8_t>(param);
        }
    }
    void off(int row, int ch)
    {
        // Changes only the note field, so an effect in the same cell stays.
        if (row >= 0 && row < ROWS)
            at(row, ch).note = XM_KEY_OFF;
    }
    void effect(int row, int ch, int fx, int param)
    {
        if (row >= 0 && row < ROWS) {
            at(row, ch).effect = static_cast<uint8_t>(fx);
            at(row, ch).param = static_cast<uint8_t>(param);
        }
    }
};

// A melody note: pitch (0 = rest) and length in eighths.
struct tone {
    // The lengths in a phrase must add up to 8. lead_bar only steps forward by them, so a longer
    // bar would run into the next one and a shorter one would leave a hole.
    int pitch, eighths;
};

using phrase = std::vector<tone>;  // one bar, eight eighths

const phrase THEME[8] = {
    {{note(5, En), 2}, {note(5, Dn), 1}, {note(5, Cn), 1}, {note(5, Dn), 2}, {note(5, En), 2}},
    {{note(5, Fn), 3}, {note(5, En), 1}, {note(5, Cn), 2}, {note(4, An), 2}},
    {{note(5, Gn), 2}, {note(5, En), 1}, {note(5, Gn), 1}, {note(6, Cn), 2}, {note(5, Bn), 1}, {note(5, Gn), 1}},
    {{note(5, Dn), 3}, {note(4, Bn), 1}, {note(4, Gn), 2}, {0, 2}},
    {{note(5, En), 2}, {note(5, Dn), 1}, {note(5, Cn), 1}, {note(5, Dn), 2}, {note(5, En), 2}},
    {{note(5, An), 3}, {note(5, Gn), 1}, {note(5, Fn), 2}, {note(5, En), 2}},
    {{note(5, Gn), 2}, {note(5, En), 1}, {note(5, Cn), 1}, {note(5, En), 2}, {note(5, Gn), 2}},
    {{note(5, Gs), 3}, {note(5, Bn), 1}, {note(5, En), 4}},
};

// Lead line of one bar with its echo three sixteenths later, softer and on
// the other side.
void lead_bar(score& s, int bar, const phrase& p, int ins, int vol, int transpose = 0)
{
    // An eighth is 4 rows, so the echo's 6 rows are three sixteenths. A lead volume of 50 gives an
    // echo of 20. The last echo of bar 0 can land at row 34, still ahead of bar 1's first at row
    // 38, so the bars do not collide.
    int row = bar * 32;
    for (const tone& t : p) {
        if (t.pitch) {
            s.play(row, CH_LEAD, t.pitch + transpose, ins, vol);
            s.play(row + 6, CH_LEAD_ECHO, t.pitch + transpose, ins, vol * 2 / 5, FX_PAN, 0xE4);
        } else {
            s.off(row, CH_LEAD);
            s.off(row + 6, CH_LEAD_ECHO);
        }
        row += t.eighths * 4;
    }
}

void pad_bar(score& s, int bar, const chord& c, int ins, int vol, bool release = true)
{
    // The key-off three rows before the bar ends lets the chord start to fade before the next one
    // is struck.
    const int row = bar * 32;
    for (int v = 0; v < 3; v++) {
        s.play(row, CH_PAD1 + v, c.pad[v], ins, vol);
        if (release)
            s.off(row + 29, CH_PAD1 + v);
    }
}

const int ARP_ORDER[16] = {0, 1, 2, 3, 1, 2, 3, 2, 0, 1, 2, 3, 2, 3, 1, 2};

void arp_bar(score& s, int bar, const chord& c, int ins, int vol, int step_rows = 2)
{
    // step_rows must be positive or the loop never ends. At 2 rows per step the 16-entry order is
    // used once per bar; the modulo lets a step of 1 go round twice. Echoes fall 3 rows later, on
    // the odd rows between the notes, at half volume and on the opposite side.
    for (int i = 0; i * step_rows < 32; i++) {
        const int row = bar * 32 + i * step_rows;
        const int n = c.arp[ARP_ORDER[i % 16]];
        const int accent = (i % 4 == 0) ? 8 : 0;
        s.play(row, CH_ARP, n, ins, vol + accent, FX_PAN, 0xC8);
        s.play(row + 3, CH_ARP_ECHO, n, ins, (vol + accent) / 2, FX_PAN, 0x28);
    }
}

// Sixteenth positions and octave offsets of the bass lines.
const int THEME_BASS[][2] = {{0, 0}, {2, 0}, {3, 12}, {5, 0}, {6, 0}, {8, 0}, {10, 0}, {11, 12}, {13, 0}, {14, 7}};
const int BUILD_BASS[][2] = {{0, 0}, {2, 0}, {4, 12}, {6, 0}, {8, 0}, {10, 0}, {12, 12}, {14, 0}};

void bass_bar(score& s, int bar, const chord& c, int ins, int vol, bool rolling)
{
    // Positions are sixteenths, hence the factor 2 to get rows. In the rolling line only positions
    // 0 and 8 fall on a beat and keep full volume; the rest are 8 softer. No key-offs are written:
    // each note lasts until the next one.
    if (rolling) {
        for (auto& b : THEME_BASS)
            s.play(bar * 32 + b[0] * 2, CH_BASS, c.bass + b[1], ins, b[0] % 4 == 0 ? vol : vol - 8);
    } else {
        for (auto& b : BUILD_BASS)
            s.play(bar * 32 + b[0] * 2, CH_BASS, c.bass + b[1], ins, vol);
    }
}

void drums_bar(score& s, int bar, bool kick, bool backbeat, int hats, bool open_hats)
{
    const int base = bar * 32;
    for (int q = 0; q < 4; q++) {
        if (kick)
            s.play(base + q * 8, CH_KICK, note(4, Cn), KICK, 64);
        // Beats two and four. Clap and snare are layered on two channels, and the snare's channel
        // is shared with the rolls and fills. Those have to be written after this function, so
        // that they replace the snare where they overlap.
        if (backbeat && (q == 1 || q == 3)) {
            s.play(base + q * 8, CH_SNARE, note(4, Cn), CLAP, 50);
            s.play(base + q * 8, CH_PERC, note(4, Cn), SNARE, 44);
        }
    }
    // hats: 0 none, 1 offbeat eighths, 2 sixteenths with accents
    for (int i = 0; i < 16; i++) {
        // With i counting sixteenths, i % 4 == 2 is the eighth between two beats.
        const int row = base + i * 2;
        const bool offbeat = i % 4 == 2;
        if (hats == 1 && offbeat)
            s.play(row, CH_HAT, note(4, Cn), HAT, 40);
        if (hats == 2)
            s.play(row, CH_HAT, note(4, Cn), HAT, offbeat ? 44 : (i % 2 ? 24 : 30));
        if (open_hats && offbeat)
            s.play(row, CH_OPEN_HAT, note(4, Cn), OPEN_HAT, 30);
    }
}

// The crash is played nowhere else in the score, so each call is one accent for the picture. A
// crash added for musical reasons alone would show up there too.
void cue(score& s, int row, int vol) { s.play(row, CH_CUE, note(4, Cn), CRASH, vol); }

void snare_roll(score& s, int from_row, int to_row, int step, int vol_from, int vol_to)
{
    // The ramp stops short of vol_to because to_row itself is not played: from 20 to 40 over rows
    // 56 to 64 in steps of 2 gives 20, 25, 30, 35. An empty range skips the loop, so the division
    // by zero cannot happen.
    for (int row = from_row; row < to_row; row += step) {
        const int vol = vol_from + (vol_to - vol_from) * (row - from_row) / (to_row - from_row);
        s.play(row, CH_PERC, note(4, Cn), TIGHT_SNARE, vol);
    }
}

void tom_fill(score& s, int from_row)
{
    const int pitches[] = {note(4, Gn), note(4, Gn), note(4, Dn), note(4, Dn), note(3, An), note(3, An), note(3, Fn),
                           note(3, Fn)};
    // Eight hits on successive rows, so a fill from row 56 ends exactly on the last row of the
    // pattern.
    for (int i = 0; i < 8; i++)
        s.play(from_row + i, CH_PERC, pitches[i], TOM, 44 + i * 2);
}

// The fourteen patterns.
void compose(xm_module& m)
{
    score s{m};
    auto begin = [&](int p) { s.pattern = p; };

    // 0: intro, pad swelling in over a drone, glass sparkles.
    begin(0);
    pad_bar(s, 0, AM, PAD, 20);
    pad_bar(s, 1, FM, PAD, 34);
    // A volume slide acts on every tick but the first, so at speed 3 it adds 2 per row. The first
    // chord starts at 18 after scaling and reaches the limit of 64 at row 23. effect() leaves the
    // note field alone, so the key-off at row 29 is kept.
    for (int row = 1; row < 30; row++)
        for (int v = 0; v < 3; v++)
            s.effect(row, CH_PAD1 + v, FX_VOLSLIDE, 0x10);
    s.play(0, CH_SUB, note(1, An), DRONE, 40);
    s.play(32, CH_SUB, note(1, Fn), DRONE, 44);
    s.play(8, CH_COUNTER, note(6, En), GLASS, 30);
    s.play(20, CH_COUNTER, note(6, Cn), GLASS, 26);
    s.play(40, CH_COUNTER, note(6, An), GLASS, 30);
    s.play(52, CH_COUNTER, note(6, Fn), GLASS, 26);
    s.play(32, CH_FX, note(4, Cn), RISER, 40);
    // With linear slides a step is a sixteenth of a semitone, applied on two ticks per row: 3 * 2
    // * 29 rows is 174 steps, nearly 11 semitones.
    for (int row = 33; row < 62; row++)
        s.effect(row, CH_FX, FX_PORTA_UP, 0x03);
    s.off(62, CH_FX);

    // 1: intro continued; the soft arpeggio enters and the first accent
    // falls on the second bar with the first kick.
    begin(1);
    pad_bar(s, 0, CM, PAD, 48);
    pad_bar(s, 1, GM, PAD, 48);
    s.play(0, CH_SUB, note(2, Cn), DRONE, 44);
    s.play(32, CH_SUB, note(1, Gn), DRONE, 44);
    // The drone holds at its sustain point, and the build and main theme write nothing to this
    // channel. Without the key-off it would drone on through all of them.
    s.off(60, CH_SUB);
    arp_bar(s, 0, CM, SOFT_ARP, 24);
    arp_bar(s, 1, GM, SOFT_ARP, 32);
    for (int i = 0; i < 16; i++)
        s.play(i * 4 + 2, CH_HAT, note(4, Cn), SHAKER, i < 8 ? 16 : 28);
    s.play(0, CH_FX, note(4, Cn), RISER, 50);
    for (int row = 1; row < 30; row++)
        s.effect(row, CH_FX, FX_PORTA_UP, 0x04);
    s.off(30, CH_FX);
    // The boom shares the kick channel and is cut by the first regular kick, 8 rows later.
    s.play(32, CH_KICK, note(4, Cn), BOOM, 60);
    s.play(32, CH_FX, note(4, Cn), ZAP, 36);
    cue(s, 32, 52);
    for (int q = 1; q < 4; q++)
        s.play(32 + q * 8, CH_KICK, note(4, Cn), KICK, 40 + q * 6);
    snare_roll(s, 56, 64, 2, 20, 40);

    // 2, 3: build; four on the floor, bass in eighths, plucked arpeggio.
    for (int p = 2; p <= 3; p++) {
        begin(p);
        const chord& a = p == 2 ? AM : CM;
        const chord& b = p == 2 ? FM : GM;
        cue(s, 0, 56);
        drums_bar(s, 0, true, p == 3, 1, false);
        drums_bar(s, 1, true, p == 3, 1, false);
        bass_bar(s, 0, a, BASS, 48, false);
        bass_bar(s, 1, b, BASS, 48, false);
        pad_bar(s, 0, a, PAD, 40);
        pad_bar(s, 1, b, PAD, 40);
        arp_bar(s, 0, a, PLUCK, 28);
        arp_bar(s, 1, b, PLUCK, 30);
        // The blip takes its note from the first chord for both bars. It fits the second as well:
        // A belongs to A minor and F, G to C and G.
        for (int i = 0; i < 8; i++)
            s.play(i * 8 + 6, CH_COUNTER, a.arp[3] + 12, BLIP, 18);
        if (p == 3) {
            // Written after drums_bar on purpose: the roll takes over the snare at row 56, which
            // uses the same channel.
            snare_roll(s, 48, 64, 2, 24, 56);
            s.play(32, CH_FX, note(4, Cn), RISER, 44);
            for (int row = 33; row < 62; row++)
                s.effect(row, CH_FX, FX_PORTA_UP, 0x06);
            s.off(62, CH_FX);
        }
    }

    // 4..7: main theme, everything in.
    const chord theme_chords[4][2] = {{AM, FM}, {CM, GM}, {AM, FM}, {CM, EM}};
    for (int p = 4; p <= 7; p++) {
        begin(p);
        // Each pattern covers two bars of the eight-bar theme, so half * 2 + bar runs from 0 to 7
        // over the four patterns.
        const int half = p - 4;
        cue(s, 0, 60);
        for (int bar = 0; bar < 2; bar++) {
            const chord& c = theme_chords[half][bar];
            drums_bar(s, bar, true, true, 2, true);
            bass_bar(s, bar, c, BASS, 52, true);
            pad_bar(s, bar, c, PAD, 36);
            arp_bar(s, bar, c, PLUCK, 22);
            lead_bar(s, bar, THEME[half * 2 + bar], LEAD, 50);
            for (int pos : {3, 6, 10})
                s.play(bar * 32 + pos * 2, CH_STAB, c.top - 12, STAB, 26);
        }
        if (p == 7) {
            // Nothing held carries over into the breakdown or the intro.
            s.off(62, CH_LEAD);
            s.off(63, CH_LEAD_ECHO);
            s.off(62, CH_BASS);
            tom_fill(s, 56);
            s.play(63, CH_FX, note(5, Cn), ZAP, 30);
        }
    }

    // 8..11: breakdown; strings, bells and a sub line, then a long build.
    const chord break_chords[2][2] = {{DM, AM}, {FM, EM}};
    for (int p = 8; p <= 11; p++) {
        begin(p);
        // The four chords go round twice: patterns 8 and 9, then 10 and 11 with organ, choir, ride
        // and a half-time kick in place of strings and electric piano.
        const int half = (p - 8) % 2;
        const bool second = p >= 10;
        cue(s, 0, p == 8 ? 60 : 36);
        if (p == 8) {
            s.play(0, CH_KICK, note(4, Cn), BOOM, 56);
            s.play(0, CH_FX, note(5, Cn), DOWNLIFTER, 40);
            for (int row = 1; row < 40; row++)
                s.effect(row, CH_FX, FX_PORTA_DOWN, 0x04);
        }
        for (int bar = 0; bar < 2; bar++) {
            const chord& c = break_chords[half][bar];
            pad_bar(s, bar, c, second ? ORGAN : STRINGS, second ? 30 : 44);
            s.play(bar * 32, CH_SUB, c.bass - 12, SUB, 50);
            s.off(bar * 32 + 30, CH_SUB);
            for (int i = 0; i < 8; i++) {
                const int n = c.arp[ARP_ORDER[i]] + 12;
                // The sides are swapped compared with arp_bar: here the notes are on the left and
                // the echoes on the right.
                s.play(bar * 32 + i * 4, CH_ARP, n, BELL, 24 + (i % 2 ? 0 : 6), FX_PAN, 0x28);
                s.play(bar * 32 + i * 4 + 6, CH_ARP_ECHO, n, BELL, 14, FX_PAN, 0xD8);
            }
            if (second) {
                s.play(bar * 32, CH_COUNTER, c.top, CHOIR, 34);
                s.off(bar * 32 + 30, CH_COUNTER);
                for (int q = 0; q < 4; q++)
                    s.play(bar * 32 + q * 8, CH_OPEN_HAT, note(4, Cn), RIDE, q % 2 ? 20 : 28);
                s.play(bar * 32, CH_KICK, note(4, Cn), KICK, 44);
                s.play(bar * 32 + 16, CH_KICK, note(4, Cn), KICK, 40);
            } else {
                for (int q = 0; q < 4; q++)
                    s.play(bar * 32 + q * 8, CH_COUNTER, c.pad[q % 3] + 12, EPIANO, 26);
                // The drone needs 80 ticks to reach full level but is released after 7 rows, or 21
                // ticks, at about a quarter of it. What is heard is a faint swell into the next
                // bar.
                s.play(bar * 32 + 32 - 8, CH_STAB, c.bass + 24, DRONE, 20);
                s.off(bar * 32 + 31, CH_STAB);
            }
            // Pattern 11 leaves out the rim clicks because its snare rolls use the same channel.
            if (p != 11)
                for (int pos : {3, 11, 14})
                    s.play(bar * 32 + pos * 2, CH_PERC, note(4, Cn), RIM, 22);
            for (int i = 0; i < 8; i++)
                s.play(bar * 32 + i * 4 + 2, CH_HAT, note(4, Cn), SHAKER, 18);
        }
        if (p == 11) {
            // The build: the snare quickens and the riser climbs into the
            // return.
            snare_roll(s, 0, 32, 4, 16, 32);
            snare_roll(s, 32, 56, 2, 32, 50);
            snare_roll(s, 56, 64, 1, 50, 64);
            s.play(0, CH_FX, note(4, Cn), RISER, 52);
            for (int row = 1; row < 62; row++)
                s.effect(row, CH_FX, FX_PORTA_UP, 0x05);
            s.off(62, CH_FX);
        }
    }

    // 12, 13: the return; the theme with a choir counter line, a saw an
    // octave below the lead and the grittier square bass.
    const chord return_chords[2][2] = {{AM, FM}, {CM, GM}};
    for (int p = 12; p <= 13; p++) {
        begin(p);
        const int half = p - 12;
        cue(s, 0, 60);
        for (int bar = 0; bar < 2; bar++) {
            const chord& c = return_chords[half][bar];
            drums_bar(s, bar, true, true, 2, true);
            bass_bar(s, bar, c, SQUARE_BASS, 50, true);
            pad_bar(s, bar, c, PAD, 34);
            arp_bar(s, bar, c, PLUCK, 20);
            lead_bar(s, bar, THEME[half * 2 + bar], LEAD, 50);
            // The saw doubles the lead on the stab channel, which is why these patterns have no
            // chord stabs. The phrase ending pattern 13 closes with a rest at row 56, and its
            // key-off silences the saw before the order list moves on to pattern 12 or 6.
            int row = bar * 32;
            for (const tone& t : THEME[half * 2 + bar]) {
                if (t.pitch)
                    s.play(row, CH_STAB, t.pitch - 12, SAW_LEAD, 22);
                else
                    s.off(row, CH_STAB);
                row += t.eighths * 4;
            }
            // The choir sings the first bar an octave higher and drops back for the second.
            s.play(bar * 32, CH_COUNTER, c.top + (bar ? 0 : 12), CHOIR, 30);
            s.off(bar * 32 + 30, CH_COUNTER);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.xm\n", argv[0]);
        return 2;
    }
    xm_module m;
    m.name = "skytune";
    m.channels = CHANNELS;
    m.speed = 3;
    m.tempo = 147;
    m.linear = true;
    // Intro, build, main theme, breakdown, return; the loop restarts at the
    // second intro pattern, where the first accent falls.
    m.orders = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 12, 13, 6, 7};
    // An index into orders, not a pattern number, though here the two agree.
    m.restart = 1;
    // Must cover every pattern number used in compose and orders. Sizing and clearing come before
    // compose, which writes into the cells without checking that they exist.
    m.patterns.resize(14);
    for (xm_pattern& p : m.patterns) {
        p.rows = ROWS;
        p.cells.assign(static_cast<size_t>(ROWS) * CHANNELS, xm_cell{});
    }
    m.instruments = make_instruments();
    compose(m);
    // Exit status 1 means the file could not be written, 2 a wrong command line, so a build script
    // can tell them apart.
    if (!xm_save(argv[1], m)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
