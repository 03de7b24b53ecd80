// record_intro_test.cpp: `silent-orbit --record` as a user runs it, without a
// display or a sound device: the frames and samples land where the module's
// cue positions and the player's samples say, and bad requests (a video
// without the video module among them) leave nothing.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "case_name.h"
#include "xm_scan.h"
#include "record_media.h"

namespace {

constexpr int SAMPLES_PER_FRAME = 2205;
constexpr int FADE_FRAMES = 37;
constexpr int W = 320;
constexpr int H = 200;
constexpr uint32_t FLASH = 0xFAFAFA;
// The presented rectangle: x 10..305, y 10..189.
constexpr int RX = 10, RY = 10, RW = 296, RH = 180;
constexpr int TEXT_Y = 170;  // the text line's top row
// H.264 at the recording's quality against the exact frame: the mean of
// every channel difference (measured: 2.3 at most), and the worst one (23,
// at the sharpest edges).
constexpr double VIDEO_MEAN_TOLERANCE = 4.0;
constexpr int VIDEO_WORST_TOLERANCE = 40;
constexpr int WHITE_TOLERANCE = 6;  // a flash frame decoded from the video

struct run_result {
    int status = -1;
    std::string out;
    std::string err;
};

std::string read_text(const std::string& path)
{
    const std::vector<uint8_t> b = file_bytes(path);
    return std::string(b.begin(), b.end());
}

std::vector<std::string> entries(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class RecordIntro : public ::testing::Test {
protected:
    void SetUp() override
    {
        char a[] = "/tmp/record_intro_test.XXXXXX";
        char b[] = "/tmp/record_intro_logs.XXXXXX";
        ASSERT_NE(mkdtemp(a), nullptr);
        ASSERT_NE(mkdtemp(b), nullptr);
        dir = a;
        logs = b;
    }
    void TearDown() override
    {
        // A full-disk test that stopped early leaves its filesystem mounted.
        const std::string cmd = "{ mountpoint -q '" + dir + "/small' && umount '" + dir + "/small'; }; rm -rf '" + dir +
                                "' '" + logs + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    // The intro with no display and no sound device to be had.
    run_result run(const std::string& args, const std::string& program = SILENT_BINARY_DIR "/silent-orbit")
    {
        const std::string cmd = "cd '" + dir + "' && env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=nonexistent '" +
                                program + "' " + args + " >'" + logs + "/out' 2>'" + logs + "/err'";
        run_result r;
        const int s = std::system(cmd.c_str());
        r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
        r.out = read_text(logs + "/out");
        r.err = read_text(logs + "/err");
        return r;
    }
    std::string png(const std::string& folder, int frame) const
    {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06d.png", frame);
        return dir + "/" + folder + "/" + name;
    }
    std::string dir, logs;
};

const xm_scan_result& module_scan(std::vector<int16_t>* pcm = nullptr)
{
    static xm_scan_result r;
    static std::vector<int16_t> samples;
    static bool done = false;
    if (!done) {
        const std::vector<uint8_t> xm = file_bytes(SILENT_SOURCE_DIR "/data/skytune.xm");
        xm_scan(xm.data(), static_cast<long>(xm.size()), r, &samples);
        done = true;
    }
    if (pcm)
        *pcm = samples;
    return r;
}

// The first frame whose start is at or after each cue: it and the nine after
// it are white.
std::vector<int> flash_starts(int frames)
{
    std::vector<int> starts;
    for (long s : module_scan().cue_samples) {
        const int f = static_cast<int>((s + SAMPLES_PER_FRAME - 1) / SAMPLES_PER_FRAME);
        if (f + 10 < frames)
            starts.push_back(f);
    }
    return starts;
}

// Every pixel of the presented rectangle near the flash colour, but the text
// line's rows: the last frame of a flash already shows the line. `p` is a
// frame of (W * n) x (H * n), sampled at each intro pixel's block.
bool white_inside(const std::vector<uint32_t>& p, int n, int tolerance)
{
    for (int y = RY; y < RY + RH; ++y) {
        if (y >= TEXT_Y && y < TEXT_Y + 8)
            continue;
        for (int x = RX; x < RX + RW; ++x)
            if (channel_difference(p[(y * n + n / 2) * W * n + x * n + n / 2], FLASH) > tolerance)
                return false;
    }
    return true;
}

TEST_F(RecordIntro, TwelveSecondsToMkvHoldTheFramesFlashesAndMusic)
{
    const run_result r = run("--record a.mkv --seconds 12");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(entries(dir), std::vector<std::string>{"a.mkv"});
    const run_result p = run("--record frames/ --seconds 12 --scale 1");
    ASSERT_EQ(p.status, 0) << p.err;

    const int frames = 240 + FADE_FRAMES;
    const std::vector<int> flashes = flash_starts(240);
    ASSERT_GE(flashes.size(), 3u) << "the module's first cues fall in the first 12 s";
    std::vector<int> wanted = {0, 60, 150, 239, 250};
    for (int f : flashes)
        for (int k : {f - 1, f, f + 5, f + 9, f + 10})
            wanted.push_back(k);
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());

    decoded_video v;
    ASSERT_TRUE(decode_video_file(dir + "/a.mkv", &v, wanted));
    EXPECT_EQ(v.video_streams, 1);
    EXPECT_EQ(v.audio_streams, 1);
    EXPECT_EQ(v.video_codec, AV_CODEC_ID_H264);
    EXPECT_EQ(v.audio_codec, AV_CODEC_ID_FLAC);
    EXPECT_EQ(v.width, 1280);
    EXPECT_EQ(v.height, 800);
    EXPECT_EQ(av_cmp_q(v.frame_rate, AVRational{20, 1}), 0);
    ASSERT_EQ(v.frame_times.size(), static_cast<size_t>(frames));
    EXPECT_NEAR(static_cast<double>(v.audio_samples) / v.audio_rate, frames / 20.0, 0.05);
    ASSERT_EQ(v.pictures.size(), wanted.size());

    auto picture = [&](int frame) -> const std::vector<uint32_t>& {
        return v.pictures[std::find(wanted.begin(), wanted.end(), frame) - wanted.begin()];
    };
    for (int f : flashes) {
        EXPECT_FALSE(white_inside(picture(f - 1), 4, WHITE_TOLERANCE)) << "frame " << f - 1 << " before a flash";
        for (int k : {f, f + 5, f + 9})
            EXPECT_TRUE(white_inside(picture(k), 4, WHITE_TOLERANCE)) << "flash frame " << k;
        EXPECT_FALSE(white_inside(picture(f + 10), 4, WHITE_TOLERANCE)) << "frame " << f + 10 << " after a flash";
    }

    // The same frames as PNG: the flash exact, black outside the rectangle,
    // and the video within the codec's tolerance of them.
    for (int k : wanted) {
        int w = 0, h = 0;
        std::vector<uint32_t> exact;
        ASSERT_TRUE(read_png(png("frames", k), &w, &h, &exact)) << k;
        ASSERT_EQ(w, W);
        ASSERT_EQ(h, H);
        const bool flash = std::any_of(flashes.begin(), flashes.end(), [k](int f) { return k >= f && k < f + 10; });
        EXPECT_EQ(white_inside(exact, 1, 0), flash) << "frame " << k;
        long outside = 0;
        double sum = 0;
        int worst = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint32_t e = exact[y * W + x];
                if (x < RX || x >= RX + RW || y < RY || y >= RY + RH) {
                    outside += e != 0;
                    continue;
                }
                const int d = channel_difference(picture(k)[(y * 4 + 2) * 1280 + x * 4 + 2], e);
                sum += d;
                worst = std::max(worst, d);
            }
        EXPECT_EQ(outside, 0) << "frame " << k << " shows pixels the screen never shows";
        EXPECT_LE(sum / (RW * RH), VIDEO_MEAN_TOLERANCE) << "frame " << k;
        EXPECT_LE(worst, VIDEO_WORST_TOLERANCE) << "frame " << k;
    }
}

TEST_F(RecordIntro, PngAndWavAreTheMusicsSamplesAndComeOutTheSameTwice)
{
    ASSERT_EQ(run("--record one/ --seconds 12 --scale 1").status, 0);
    ASSERT_EQ(run("--record two/ --seconds 12 --scale 1").status, 0);
    const std::vector<std::string> names = entries(dir + "/one");
    ASSERT_EQ(names.size(), 240u + FADE_FRAMES + 1);
    EXPECT_EQ(names.front(), "frame_000000.png");
    EXPECT_EQ(names[names.size() - 2], "frame_000276.png");
    EXPECT_EQ(names.back(), "music.wav");
    EXPECT_EQ(entries(dir + "/two"), names);
    for (const std::string& n : names)
        EXPECT_TRUE(file_bytes(dir + "/one/" + n) == file_bytes(dir + "/two/" + n)) << n << " differs";

    int w = 0, h = 0;
    std::vector<uint32_t> first;
    ASSERT_TRUE(read_png(png("one", 0), &w, &h, &first));
    EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](uint32_t p) { return p == 0; })) << "frame 0 is black";

    std::vector<int16_t> pcm;
    module_scan(&pcm);
    const std::vector<int16_t> wav = read_wav_samples(dir + "/one/music.wav");
    ASSERT_EQ(wav.size(), static_cast<size_t>(240 + FADE_FRAMES) * SAMPLES_PER_FRAME * 2);
    const size_t before_fade = static_cast<size_t>(240) * SAMPLES_PER_FRAME * 2;
    ASSERT_GE(pcm.size(), before_fade);
    EXPECT_TRUE(std::equal(wav.begin(), wav.begin() + before_fade, pcm.begin()))
        << "the samples before the fade are xm_render's";
}

TEST_F(RecordIntro, TheMusicsFirstPassThenTheFadeByDefault)
{
    const run_result r = run("--record a.mkv --scale 1");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "nothing but the summary when not on a terminal";
    EXPECT_NE(r.out.find("recorded"), std::string::npos) << r.out;
    decoded_video v;
    ASSERT_TRUE(decode_video_file(dir + "/a.mkv", &v, {}));
    const long end = module_scan().pass_end_samples[0];
    ASSERT_GT(end, 0);
    const long first_pass = (end + SAMPLES_PER_FRAME - 1) / SAMPLES_PER_FRAME;
    EXPECT_EQ(static_cast<long>(v.frame_times.size()), first_pass + FADE_FRAMES);
}

// The disk filling up halfway: one line, status 1, and no file left behind
// (a 2 MB filesystem holds a few frames, not the recording).
TEST_F(RecordIntro, AFullDiskLeavesNothing)
{
    const std::string small = dir + "/small";
    ASSERT_EQ(std::system(("mkdir '" + small + "'").c_str()), 0);
    if (std::system(("mount -t tmpfs -o size=2m tmpfs '" + small + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    for (const char* out : {"small/a.mkv", "small/frames/"}) {
        const run_result r = run(std::string("--record ") + out + " --seconds 20 --scale 2");
        EXPECT_EQ(r.status, 1) << out;
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(entries(small).empty()) << out << " left a file";
    }
    EXPECT_EQ(std::system(("umount '" + small + "'").c_str()), 0);
}

// The program in a folder without its video module, nor one where an
// installed program would find it: a video is refused in one line before
// anything is written; PNG frames need no module.
TEST_F(RecordIntro, WithoutTheVideoModuleOnlyVideosAreRefused)
{
    const std::string alone = logs + "/bin/silent-orbit";
    ASSERT_EQ(std::system(("mkdir '" + logs + "/bin' && cp '" SILENT_BINARY_DIR "/silent-orbit' '" + alone + "'").c_str()),
              0);
    const run_result r = run("--record a.mkv --seconds 1 --scale 1", alone);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("silent-orbit: video recording is not available: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("silent-orbit-video.so"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(entries(dir).empty()) << "a refused video left a file";

    ASSERT_EQ(run("--record frames/ --seconds 1 --scale 1", alone).status, 0);
    const std::vector<std::string> names = entries(dir + "/frames");
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "music.wav");
}

struct refused_case {
    const char* args;
    int status;
};

class RecordRefused : public RecordIntro, public ::testing::WithParamInterface<refused_case> {};

TEST_P(RecordRefused, OneLineAndNothingLeft)
{
    const refused_case& c = GetParam();
    const run_result r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
    ASSERT_FALSE(r.err.empty()) << c.args;
    const std::string first = r.err.substr(0, r.err.find('\n'));
    EXPECT_EQ(first.rfind("silent-orbit: ", 0), 0u) << first;
    if (c.status == 1) {
        EXPECT_EQ(r.err, first + "\n") << "one line";
    }
    EXPECT_TRUE(entries(dir).empty()) << c.args << " left a file";
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordRefused,
                         ::testing::Values(refused_case{"--record missing/a.mkv --seconds 1", 1},
                                           refused_case{"--record /proc/a.mkv --seconds 1", 1},
                                           refused_case{"--record a.avi --seconds 1", 1},
                                           refused_case{"--record a.mkv --scale 0", 2},
                                           refused_case{"--record a.mkv --seconds -1", 2},
                                           refused_case{"--record a.mkv --fps 30", 2},
                                           refused_case{"--scale 2", 2}),
                         [](const ::testing::TestParamInfo<refused_case>& i) { return case_name(i.param.args); });

}  // namespace
