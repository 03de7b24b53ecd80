// web_sample_pack_test.cpp: the page's music packed and unpacked without the
// change of one sample: the intro's music itself, and signals at the edges
// of what 16 bits hold; bytes that are not a whole pack are refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "messages.h"
#include "music.h"
#include "sample_pack.h"

namespace {

// Packs interleaved stereo 16-bit samples, unpacks the bytes and demands the very same samples
// back. round_trip is the shared path of the music and signal tests; it halves the vector size
// because the packer counts frames of two samples, and it checks that the rate returns too. The
// last test shortens or alters a valid pack and expects the unpacker to refuse it.
std::vector<int16_t> round_trip(const std::vector<int16_t>& samples, size_t* packed_size = nullptr)
{
    std::vector<uint8_t> bytes;
    sample_pack(samples.data(), uint32_t(samples.size() / 2), 44100, bytes);
    if (packed_size)
        *packed_size = bytes.size();
    std::vector<int16_t> back;
    uint32_t rate = 0;
    EXPECT_TRUE(sample_unpack(bytes.data(), uint32_t(bytes.size()), &back, &rate));
    EXPECT_EQ(rate, 44100u);
    return back;
}

TEST(WebSamplePack, TheIntrosMusicComesBackAsItWasAndSmaller)
{
    message_out = stderr;
    message_err = stderr;
    music_start(MUSIC_DECODE);
    std::vector<int16_t> pcm(44100 * 2 * 20);  // 20 s
    music_render(pcm.data(), uint32_t(pcm.size() / 2));
    music_stop();
    music_destroy();
    size_t packed = 0;
    EXPECT_EQ(round_trip(pcm, &packed), pcm);
    // pcm.size() * 2 is the size in bytes, so the pack must stay below 80 % of it: 2822400 of
    // 3528000 bytes.
    EXPECT_LT(packed, pcm.size() * 2 * 8 / 10);
}

struct signal_case {
    const char* name;
    uint32_t frames;
    std::function<int16_t(uint32_t, int)> sample;  // frame, channel
};

class WebSamplePackSignal : public ::testing::TestWithParam<signal_case> {};

TEST_P(WebSamplePackSignal, ComesBackAsItWas)
{
    const signal_case& c = GetParam();
    std::vector<int16_t> pcm(size_t(c.frames) * 2);
    // The channels alternate: frame 3, channel 1 is element 7.
    for (uint32_t i = 0; i < c.frames; ++i)
        for (int ch = 0; ch < 2; ++ch)
            pcm[2 * i + ch] = c.sample(i, ch);
    EXPECT_EQ(round_trip(pcm), pcm);
}

// Nothing has 0 frames, so an empty pack must survive too. In FullScaleOpposed frame 0 holds 32767
// and -32768, a difference of 65535, and the two swap on the next frame.
INSTANTIATE_TEST_SUITE_P(
    Signals, WebSamplePackSignal,
    ::testing::Values(
        signal_case{"Nothing", 0, [](uint32_t, int) { return int16_t(0); }},
        signal_case{"Silence", 10000, [](uint32_t, int) { return int16_t(0); }},
        // Full scale, the channels opposed: the side needs 17 bits, and the
        // predictors' residuals are at their largest.
        signal_case{"FullScaleOpposed", 9000,
                    [](uint32_t i, int ch) { return int16_t((i + ch) % 2 ? -32768 : 32767); }},
        signal_case{"PartBlockOfNoise", 4096 + 17,
                    [](uint32_t i, int ch) { return int16_t((i * 2654435761u + ch * 40503u) >> 16); }}),
    [](const ::testing::TestParamInfo<signal_case>& i) { return std::string(i.param.name); });

TEST(WebSamplePack, RefusesBytesThatAreNotAWholePack)
{
    std::vector<int16_t> pcm(2 * 5000);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(i * 37);
    std::vector<uint8_t> bytes;
    sample_pack(pcm.data(), 5000, 44100, bytes);
    std::vector<int16_t> back;
    uint32_t rate = 0;
    // Three lengths are tried: one byte short, about half, and the first 15 bytes alone.
    for (size_t cut : {size_t(1), bytes.size() / 2, bytes.size() - 15})
        EXPECT_FALSE(sample_unpack(bytes.data(), uint32_t(bytes.size() - cut), &back, &rate)) << "cut " << cut;
    // Altered in a copy of full length, so that the refusal comes from the content and not from
    // the size.
    std::vector<uint8_t> other = bytes;
    other[3] = 'X';
    EXPECT_FALSE(sample_unpack(other.data(), uint32_t(other.size()), &back, &rate));
    EXPECT_FALSE(sample_unpack(nullptr, 0, &back, &rate));
}

}  // namespace
