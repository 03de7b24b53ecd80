// record_writer_test.cpp: the recording's writers: video files read back
// through libavformat, PNG frames and the WAV read back exactly, bad output
// names and abandoned recordings leaving nothing behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "address_space_limit.h"
#include "case_name.h"
#include "folder_entries.h"
#include "progress.h"
#include "record_media.h"
#include "record_writer.h"
#include "upscale.h"
#include "yuv_upscale.h"

namespace {

constexpr int W = 320;
constexpr int H = 200;
constexpr int SAMPLES_PER_FRAME = 2205;

// Red left half, blue right half, and a white bar that moves 8 pixels a frame.
std::vector<uint32_t> test_frame(int k)
{
    std::vector<uint32_t> f(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            f[y * W + x] = x < W / 2 ? 0xFF0000 : 0x0000FF;
    for (int y = 0; y < H; ++y)
        for (int x = 8 * k; x < 8 * k + 8 && x < W; ++x)
            f[y * W + x] = 0xFFFFFF;
    return f;
}

std::vector<int16_t> sine(int frames, int first)
{
    std::vector<int16_t> s(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const double v = 8000 * std::sin(2 * M_PI * 440.0 * (first + i) / RECORD_SAMPLE_RATE);
        s[2 * i] = static_cast<int16_t>(v);
        s[2 * i + 1] = static_cast<int16_t>(-v);
    }
    return s;
}

class RecordWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/record_writer_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        const std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    // Writes `frames` test frames with their stretch of the sine.
    int record(const std::string& path, const record_settings& s, int frames, std::string* error)
    {
        std::unique_ptr<record_writer> w = record_open(path.c_str(), s, error);
        if (!w)
            return 0;
        for (int k = 0; k < frames; ++k) {
            const std::vector<uint32_t> f = test_frame(k);
            const std::vector<int16_t> a = sine(SAMPLES_PER_FRAME, k * SAMPLES_PER_FRAME);
            if (!w->add_frame(f.data(), W * 4) || !w->add_audio(a.data(), SAMPLES_PER_FRAME)) {
                *error = w->error();
                return 0;
            }
        }
        if (!w->finish()) {
            *error = w->error();
            return 0;
        }
        return 1;
    }
    std::string dir;
};

struct video_case {
    const char* name;
    int scale;
    int fps;
    AVCodecID video;
    AVCodecID audio;
};

class RecordVideo : public RecordWriter, public ::testing::WithParamInterface<video_case> {};

TEST_P(RecordVideo, ReadsBackWithItsStreamsFramesColoursAndLength)
{
    const video_case& c = GetParam();
    const std::string path = dir + "/" + c.name;
    record_settings s;
    s.scale = c.scale;
    s.fps = c.fps;
    constexpr int FRAMES = 12;
    std::string error;
    ASSERT_TRUE(record(path, s, FRAMES, &error)) << error;
    EXPECT_EQ(folder_entries(dir).size(), 1u) << "only the finished file is left";

    decoded_video v;
    const int repeat = c.fps / 20;
    ASSERT_TRUE(decode_video_file(path, &v, {0, 5 * repeat + repeat - 1}));
    EXPECT_EQ(v.streams, 2);
    EXPECT_EQ(v.video_streams, 1);
    EXPECT_EQ(v.audio_streams, 1);
    EXPECT_EQ(v.video_codec, c.video);
    EXPECT_EQ(v.audio_codec, c.audio);
    EXPECT_EQ(v.width, c.scale * W);
    EXPECT_EQ(v.height, c.scale * H);
    EXPECT_EQ(av_cmp_q(v.frame_rate, AVRational{c.fps, 1}), 0) << v.frame_rate.num << "/" << v.frame_rate.den;
    ASSERT_EQ(v.frame_times.size(), static_cast<size_t>(FRAMES * repeat));
    // Millisecond containers round 1/60 s; nothing may drift further, and
    // the first sound comes with the first picture (Opus's 6.5 ms pre-skip
    // moves neither).
    EXPECT_NEAR(v.frame_times[0], 0.0, 0.0011);
    EXPECT_NEAR(v.audio_start, v.frame_times[0], 0.0011) << "the sound's start against the picture's";
    for (size_t i = 0; i < v.frame_times.size(); ++i)
        EXPECT_NEAR(v.frame_times[i] - v.frame_times[0], static_cast<double>(i) / c.fps, 0.0011) << "frame " << i;
    const double video_seconds = static_cast<double>(FRAMES) / 20;
    const double audio_seconds = static_cast<double>(v.audio_samples) / v.audio_rate;
    EXPECT_NEAR(audio_seconds, video_seconds, 0.05 + 1024.0 / v.audio_rate)
        << "audio within one frame (and one codec block) of the video";

    // Colours survive the conversion in the right channel order; the last
    // copy of frame 5 is frame 5.
    ASSERT_EQ(v.pictures.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const int k = i == 0 ? 0 : 5;
        const std::vector<uint32_t> want = test_frame(k);
        for (const int x : {40, 100, 200, 300, 8 * k + 3}) {
            // The middle of the intro pixel's block.
            const int n = c.scale;
            const uint32_t got = v.pictures[i][(n * 100 + n / 2) * n * W + n * x + n / 2];
            EXPECT_LE(channel_difference(got, want[100 * W + x]), 12)
                << c.name << " frame " << k << " x " << x << ": got " << std::hex << got << " want "
                << want[100 * W + x];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, RecordVideo,
                         ::testing::Values(video_case{"a.mkv", 2, 20, AV_CODEC_ID_H264, AV_CODEC_ID_FLAC},
                                           video_case{"a.mp4", 2, 60, AV_CODEC_ID_H264, AV_CODEC_ID_AAC},
                                           video_case{"a.webm", 1, 20, AV_CODEC_ID_VP9, AV_CODEC_ID_OPUS},
                                           video_case{"b.mkv", 3, 60, AV_CODEC_ID_H264, AV_CODEC_ID_FLAC}),
                         [](const ::testing::TestParamInfo<video_case>& i) {
                             return std::string(i.param.name[0] == 'a' ? "" : "Second") +
                                    (std::string(i.param.name).substr(2)) + "At" + std::to_string(i.param.fps);
                         });

// No random identifiers, times or versions: the same recording twice is the
// same file, byte for byte, in every container.
TEST_F(RecordWriter, TheSameRecordingIsTheSameFile)
{
    record_settings s;
    s.scale = 2;
    for (const char* kind : {".mkv", ".mp4", ".webm"}) {
        std::string error;
        const std::string one = dir + "/one" + kind, two = dir + "/two" + kind;
        ASSERT_TRUE(record(one, s, 30, &error)) << error;
        ASSERT_TRUE(record(two, s, 30, &error)) << error;
        EXPECT_TRUE(file_bytes(one) == file_bytes(two)) << kind << " differs between two runs";
    }
}

TEST_F(RecordWriter, FolderHoldsExactPngFramesAndTheWav)
{
    record_settings s;
    s.scale = 3;
    s.fps = 60;
    std::string error;
    ASSERT_TRUE(record(dir + "/frames/", s, 3, &error)) << error;
    // Three output frames per composed frame at 60 fps.
    EXPECT_EQ(folder_entries(dir + "/frames").size(), 9u + 1u);
    for (int i = 0; i < 9; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/frames/frame_%06d.png", i);
        int w = 0, h = 0;
        std::vector<uint32_t> got;
        ASSERT_TRUE(read_png(dir + name, &w, &h, &got)) << name;
        ASSERT_EQ(w, 3 * W);
        ASSERT_EQ(h, 3 * H);
        const std::vector<uint32_t> src = test_frame(i / 3);
        std::vector<uint32_t> want(static_cast<size_t>(w) * h);
        upscale_nearest(reinterpret_cast<const uint8_t*>(src.data()), W * 4, W, H, 4, reinterpret_cast<uint8_t*>(want.data()), w * 4, 3);
        EXPECT_TRUE(got == want) << name << " differs from the upscaled frame";
    }
    std::vector<int16_t> want;
    for (int k = 0; k < 3; ++k) {
        const std::vector<int16_t> a = sine(SAMPLES_PER_FRAME, k * SAMPLES_PER_FRAME);
        want.insert(want.end(), a.begin(), a.end());
    }
    EXPECT_TRUE(read_wav_samples(dir + "/frames/music.wav") == want);
    const std::vector<uint8_t> wav = file_bytes(dir + "/frames/music.wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav[22] | wav[23] << 8, 2) << "channels";
    EXPECT_EQ(wav[24] | wav[25] << 8 | wav[26] << 16, RECORD_SAMPLE_RATE);
    EXPECT_EQ(wav[34] | wav[35] << 8, 16) << "bits per sample";
}

TEST(RecordYuv, KnownColoursAndSwscaleAgree)
{
    // BT.709 limited range: black, white, and the primaries' published values.
    EXPECT_EQ(yuv_luma(0x000000), 16);
    EXPECT_EQ(yuv_luma(0xFFFFFF), 235);
    EXPECT_EQ(yuv_luma(0xFF0000), 63);
    EXPECT_EQ(yuv_blue_difference(255, 0, 0), 102);
    EXPECT_EQ(yuv_red_difference(255, 0, 0), 240);
    EXPECT_EQ(yuv_blue_difference(255, 255, 255), 128);
    EXPECT_EQ(yuv_red_difference(128, 128, 128), 128);

    // A random frame at every scale the conversion treats differently,
    // against swscale converting the upscaled picture.
    std::vector<uint32_t> src(W * H);
    uint32_t seed = 12345;
    for (uint32_t& p : src) {
        seed = seed * 1103515245 + 12345;
        p = seed >> 8;
    }
    for (const int scale : {1, 2, 3}) {
        const int w = W * scale, h = H * scale;
        std::vector<uint32_t> big(static_cast<size_t>(w) * h);
        upscale_nearest(reinterpret_cast<const uint8_t*>(src.data()), W * 4, W, H, 4, reinterpret_cast<uint8_t*>(big.data()), w * 4, scale);
        std::vector<uint8_t> ours(static_cast<size_t>(w) * h * 3 / 2), theirs(ours.size());
        const yuv_planes planes{ours.data(), w, ours.data() + w * h, w / 2, ours.data() + w * h * 5 / 4, w / 2};
        yuv_upscaler(W, H, scale).convert(src.data(), W * 4, planes);

        SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_BGR0, w, h, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr,
                                         nullptr, nullptr);
        ASSERT_NE(sws, nullptr);
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(sws, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
        const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(big.data())};
        const int in_stride[1] = {w * 4};
        uint8_t* out[3] = {theirs.data(), theirs.data() + w * h, theirs.data() + w * h * 5 / 4};
        const int out_stride[3] = {w, w / 2, w / 2};
        sws_scale(sws, in, in_stride, 0, h, out, out_stride);
        sws_freeContext(sws);

        // swscale picks one chroma sample where we average the 2 x 2 block;
        // they agree where the block lies in one intro pixel.
        const size_t compared = scale % 2 == 0 ? ours.size() : static_cast<size_t>(w) * h;
        int worst = 0;
        for (size_t i = 0; i < compared; ++i)
            worst = std::max(worst, std::abs(ours[i] - theirs[i]));
        EXPECT_LE(worst, 1) << "scale " << scale;
    }
}

// Where a 2 x 2 chroma block straddles pixels (every odd factor, the frame's
// own size among them) its chroma is that of the four pixels' rounded mean.
TEST(RecordYuv, AtOddFactorsEachChromaSampleIsThatOfItsBlocksMean)
{
    std::vector<uint32_t> src(W * H);
    uint32_t seed = 777;
    for (uint32_t& p : src) {
        seed = seed * 1103515245 + 12345;
        p = seed >> 8;
    }
    for (const int scale : {1, 3}) {
        const int w = W * scale, h = H * scale;
        std::vector<uint8_t> ours(static_cast<size_t>(w) * h * 3 / 2, 0);
        uint8_t* u = ours.data() + w * h;
        uint8_t* v = u + w * h / 4;
        yuv_upscaler(W, H, scale).convert(src.data(), W * 4, yuv_planes{ours.data(), w, u, w / 2, v, w / 2});
        int wrong = 0;
        for (int cy = 0; cy < h / 2; ++cy)
            for (int cx = 0; cx < w / 2; ++cx) {
                int sum[3] = {0, 0, 0};
                for (const int dy : {0, 1})
                    for (const int dx : {0, 1}) {
                        const uint32_t p = src[(2 * cy + dy) / scale * W + (2 * cx + dx) / scale];
                        sum[0] += (p >> 16) & 0xFF;
                        sum[1] += (p >> 8) & 0xFF;
                        sum[2] += p & 0xFF;
                    }
                const int r = (sum[0] + 2) / 4, g = (sum[1] + 2) / 4, b = (sum[2] + 2) / 4;
                const size_t i = static_cast<size_t>(cy) * (w / 2) + cx;
                wrong += u[i] != yuv_blue_difference(r, g, b) || v[i] != yuv_red_difference(r, g, b);
            }
        EXPECT_EQ(wrong, 0) << "chroma samples off their block's mean at scale " << scale;
        int luma_wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                luma_wrong += ours[static_cast<size_t>(y) * w + x] != yuv_luma(src[y / scale * W + x / scale]);
        EXPECT_EQ(luma_wrong, 0) << "luma samples off their pixel's at scale " << scale;
    }
}

struct bad_case {
    const char* what;
    const char* path;  // under the test folder when relative
    int scale;
    int fps;
};

class RecordBadOutput : public RecordWriter, public ::testing::WithParamInterface<bad_case> {};

TEST_P(RecordBadOutput, FailsWithAReasonAndLeavesNothing)
{
    const bad_case& c = GetParam();
    const std::string path = c.path[0] == '/' ? c.path : dir + "/" + c.path;
    record_settings s;
    s.scale = c.scale;
    s.fps = c.fps;
    std::string error;
    EXPECT_EQ(record_open(path.c_str(), s, &error), nullptr) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    EXPECT_TRUE(folder_entries(dir).empty()) << c.what << " left a file";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordBadOutput,
    ::testing::Values(bad_case{"unknown extension", "out.avi", 4, 20},
                      bad_case{"no extension", "out", 4, 20},
                      bad_case{"missing folder", "missing/out.mkv", 4, 20},
                      bad_case{"missing parent of a new folder", "missing/frames/", 4, 20},
                      bad_case{"unwritable place", "/proc/out.mkv", 4, 20},
                      bad_case{"scale 0", "out.mkv", 0, 20},
                      bad_case{"scale too large", "out.mkv", 17, 20},
                      bad_case{"30 fps", "out.mp4", 4, 30}),
    [](const ::testing::TestParamInfo<bad_case>& i) { return case_name(i.param.what); });

TEST_F(RecordWriter, AbandonedRecordingsLeaveNothing)
{
    record_settings s;
    s.scale = 1;
    for (const char* name : {"a.mkv", "a.mp4", "a.webm", "frames/"}) {
        std::string error;
        std::unique_ptr<record_writer> w = record_open((dir + "/" + name).c_str(), s, &error);
        ASSERT_NE(w, nullptr) << name << ": " << error;
        const std::vector<uint32_t> f = test_frame(0);
        const std::vector<int16_t> a = sine(SAMPLES_PER_FRAME, 0);
        ASSERT_TRUE(w->add_frame(f.data(), W * 4) && w->add_audio(a.data(), SAMPLES_PER_FRAME)) << name;
        w.reset();
        EXPECT_TRUE(folder_entries(dir).empty()) << name << " left a file";
    }
}

// Another user who can write to the folder swaps the temporary file for a
// link to a file of theirs: nothing is written through the link, and the
// recording fails rather than put the link in place.
TEST_F(RecordWriter, ASwappedTemporaryFileIsNeitherFollowedNorPutInPlace)
{
    record_settings s;
    s.scale = 1;
    const std::string victim = dir + "/victim";
    for (const char* name : {"a.mkv", "a.mp4", "a.webm"}) {
        ASSERT_EQ(std::system(("echo precious >'" + victim + "'").c_str()), 0);
        std::string error;
        std::unique_ptr<record_writer> w = record_open((dir + "/" + name).c_str(), s, &error);
        ASSERT_NE(w, nullptr) << error;
        std::string temp;
        for (const std::string& e : folder_entries(dir))
            if (e != "victim")
                temp = dir + "/" + e;
        ASSERT_FALSE(temp.empty());
        ASSERT_EQ(std::rename(temp.c_str(), (dir + "/moved").c_str()), 0);
        ASSERT_EQ(symlink(victim.c_str(), temp.c_str()), 0);
        for (int k = 0; k < 10; ++k) {
            const std::vector<uint32_t> f = test_frame(k);
            const std::vector<int16_t> a = sine(SAMPLES_PER_FRAME, k * SAMPLES_PER_FRAME);
            ASSERT_TRUE(w->add_frame(f.data(), W * 4) && w->add_audio(a.data(), SAMPLES_PER_FRAME)) << name;
        }
        EXPECT_FALSE(w->finish()) << name << ": the link was put in place";
        EXPECT_NE(w->error().find("replaced"), std::string::npos) << w->error();
        w.reset();
        const std::vector<uint8_t> left = file_bytes(victim);
        EXPECT_EQ(std::string(left.begin(), left.end()), "precious\n") << name << " wrote through the link";
        struct stat st;
        EXPECT_NE(lstat((dir + "/" + name).c_str(), &st), 0) << name << " holds the link";
        unlink(temp.c_str());
        unlink((dir + "/moved").c_str());
    }
}

// No thread to be had (`ulimit -v`): the writer does not open, with the
// reason, and leaves nothing. In a fresh process: the C library keeps the
// stacks of ended threads for reuse.
using RecordWriterDeathTest = RecordWriter;

TEST_F(RecordWriterDeathTest, NoThreadToBeHadIsAFailureNotACrash)
{
#ifdef SILENT_UNDER_SANITIZER
    GTEST_SKIP() << "the sanitizers need address space of their own";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string folder = dir + "/frames/";
    EXPECT_EXIT(
        {
            record_settings s;
            s.scale = 1;
            std::string error;
            std::unique_ptr<record_writer> w;
            {
                address_space_limit limit(2u << 20);
                w = record_open(folder.c_str(), s, &error);
                if (!limit.ok())
                    std::exit(4);
            }
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(w == nullptr && folder_entries(dir).empty() ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "cannot start a thread: ");
}

// A folder's WAV holds at most 2^32 bytes: a longer recording is refused
// before anything is written.
TEST_F(RecordWriter, AFolderRecordingLongerThanItsWavHoldsIsRefused)
{
    record_settings s;
    s.scale = 1;
    s.frames = 20u * 24350;  // 24350 s
    std::string error;
    EXPECT_EQ(record_open((dir + "/frames/").c_str(), s, &error), nullptr);
    EXPECT_NE(error.find("too long"), std::string::npos) << error;
    EXPECT_TRUE(folder_entries(dir).empty());
    s.frames = 20u * 24340;
    EXPECT_NE(record_open((dir + "/frames/").c_str(), s, &error), nullptr) << error;
}

TEST(RecordProgress, LineShowsPercentFramesSpeedAndTimeLeft)
{
    // 100 of 400 frames (5 s of 20 s) in 0.5 s: 10x, 1.5 s to go.
    EXPECT_EQ(progress_line(100, 400, 20, 0.5), "recording  25%  frame 100 of 400  10.0x real time  0:02 left");
    EXPECT_EQ(progress_line(100, 0, 20, 0.5), "recording  frame 100  10.0x real time");
}

}  // namespace
