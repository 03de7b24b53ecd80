// record_intro_test.cpp: `silent-orbit --record` as a user runs it, without a
// display or a sound device: the frames and samples land where the module's
// cue positions and the player's samples say, and bad requests (a video
// without the video module among them) leave nothing.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "address_space_limit.h"
#include "case_name.h"
#include "folder_entries.h"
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
    // The shell command of a run: the intro with no display and no sound
    // device to be had, after `limits` (ulimit commands), its streams in
    // `log`.out and `log`.err.
    std::string command(const std::string& args, const std::string& log = "run", const std::string& limits = "",
                        const std::string& program = SILENT_BINARY_DIR "/silent-orbit") const
    {
        return "cd '" + dir + "' && " + limits + " exec env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=nonexistent '" +
               program + "' " + args + " >'" + logs + "/" + log + ".out' 2>'" + logs + "/" + log + ".err'";
    }
    run_result result_of(int status, const std::string& log = "run") const
    {
        run_result r;
        r.status = status;
        r.out = read_text(logs + "/" + log + ".out");
        r.err = read_text(logs + "/" + log + ".err");
        return r;
    }
    run_result run(const std::string& args, const std::string& program = SILENT_BINARY_DIR "/silent-orbit")
    {
        const int s = std::system(command(args, "run", "", program).c_str());
        return result_of(WIFEXITED(s) ? WEXITSTATUS(s) : -1);
    }
    run_result run_limited(const std::string& limits, const std::string& args)
    {
        const int s = std::system(command(args, "run", limits + " &&").c_str());
        return result_of(WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s));
    }
    // A run in the background, with every signal at its default; its pid.
    pid_t start(const std::string& args, const std::string& log)
    {
        const std::string cmd = command(args, log);
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }
    // The run's status as a shell reports it (128 + a signal that ended
    // it); -1 when it has not ended within a minute, and is killed.
    static int finish(pid_t pid)
    {
        int s = 0;
        for (int i = 0; i < 6000; ++i) {
            if (waitpid(pid, &s, WNOHANG) == pid)
                return WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, SIGKILL);
        waitpid(pid, &s, 0);
        return -1;
    }
    // Bytes under the test folder, one level of folders deep.
    long bytes_written() const
    {
        long total = 0;
        for (const std::string& e : folder_entries(dir)) {
            struct stat st;
            const std::string path = dir + "/" + e;
            if (stat(path.c_str(), &st) != 0)
                continue;
            if (!S_ISDIR(st.st_mode)) {
                total += st.st_size;
                continue;
            }
            for (const std::string& f : folder_entries(path))
                if (stat((path + "/" + f).c_str(), &st) == 0)
                    total += st.st_size;
        }
        return total;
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
    EXPECT_EQ(folder_entries(dir), std::vector<std::string>{"a.mkv"});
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
    const std::vector<std::string> names = folder_entries(dir + "/one");
    ASSERT_EQ(names.size(), 240u + FADE_FRAMES + 1);
    EXPECT_EQ(names.front(), "frame_000000.png");
    EXPECT_EQ(names[names.size() - 2], "frame_000276.png");
    EXPECT_EQ(names.back(), "music.wav");
    EXPECT_EQ(folder_entries(dir + "/two"), names);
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

    // The last frame's music falls to silence within it: no sample above
    // the straight line from full scale to 0, and the very last one 0.
    const size_t last = wav.size() - SAMPLES_PER_FRAME * 2;
    for (size_t i = last; i < wav.size(); ++i) {
        const long left = static_cast<long>(wav.size() - i) / 2;
        ASSERT_LE(std::abs(wav[i]) * static_cast<long>(SAMPLES_PER_FRAME), 32768L * left) << "sample " << (i - last) / 2;
    }
    EXPECT_EQ(wav[wav.size() - 1], 0);
    EXPECT_EQ(wav[wav.size() - 2], 0);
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
        EXPECT_TRUE(folder_entries(small).empty()) << out << " left a file";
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
    EXPECT_TRUE(folder_entries(dir).empty()) << "a refused video left a file";

    ASSERT_EQ(run("--record frames/ --seconds 1 --scale 1", alone).status, 0);
    const std::vector<std::string> names = folder_entries(dir + "/frames");
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "music.wav");
}

// A module of another contract beside the program: refused before any of
// its code runs, with the reason, and nothing written.
TEST_F(RecordIntro, AVideoModuleOfAnotherContractIsRefused)
{
    for (const char* module : {"fake_video_old_contract.so", "fake_video_other_interface.so"}) {
        const std::string bin = logs + "/" + module + ".bin";
        ASSERT_EQ(std::system(("mkdir '" + bin + "' && cp '" SILENT_BINARY_DIR "/silent-orbit' '" + bin +
                               "/' && cp '" SILENT_BINARY_DIR "/tests/" + module + "' '" + bin +
                               "/silent-orbit-video.so'")
                                  .c_str()),
                  0);
        const run_result r = run("--record a.mkv --seconds 1 --scale 1", bin + "/silent-orbit");
        EXPECT_EQ(r.status, 1) << module;
        EXPECT_EQ(r.err.rfind("silent-orbit: video recording is not available: silent-orbit-video.so ", 0), 0u)
            << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(folder_entries(dir).empty()) << module << " left a file";
    }
}

// Every file of two folders, byte for byte.
void expect_same_folders(const std::string& a, const std::string& b)
{
    const std::vector<std::string> names = folder_entries(a);
    ASSERT_FALSE(names.empty()) << a;
    EXPECT_EQ(folder_entries(b), names);
    for (const std::string& n : names)
        EXPECT_TRUE(file_bytes(a + "/" + n) == file_bytes(b + "/" + n)) << n << " differs";
}

TEST_F(RecordIntro, AResolutionOf320x200IsTheEnlargedRecordingAtScaleOne)
{
    ASSERT_EQ(run("--record classic/ --seconds 12 --scale 1").status, 0);
    ASSERT_EQ(run("--record native/ --seconds 12 --resolution=320x200").status, 0);
    expect_same_folders(dir + "/classic", dir + "/native");
}

// A 1280x800 frame reduced to 320x200 by the mean of each 4x4 block.
std::vector<uint32_t> block_means(const std::vector<uint32_t>& big)
{
    std::vector<uint32_t> small(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint32_t sum[3] = {0, 0, 0};
            for (int dy = 0; dy < 4; ++dy)
                for (int dx = 0; dx < 4; ++dx) {
                    const uint32_t p = big[(y * 4 + dy) * W * 4 + x * 4 + dx];
                    for (int c = 0; c < 3; ++c)
                        sum[c] += (p >> (8 * c)) & 0xFF;
                }
            small[y * W + x] = ((sum[2] + 8) / 16) << 16 | ((sum[1] + 8) / 16) << 8 | (sum[0] + 8) / 16;
        }
    return small;
}

struct likeness {
    double mean;  // of every channel difference in the presented rectangle
    int p99;      // the 99th percentile of them
};

likeness compare_presented(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    std::vector<int> d;
    d.reserve(RW * RH * 3);
    for (int y = RY; y < RY + RH; ++y)
        for (int x = RX; x < RX + RW; ++x)
            for (int c = 0; c < 24; c += 8)
                d.push_back(std::abs(static_cast<int>((a[y * W + x] >> c) & 0xFF) -
                                     static_cast<int>((b[y * W + x] >> c) & 0xFF)));
    double sum = 0;
    for (int v : d)
        sum += v;
    std::sort(d.begin(), d.end());
    return {sum / static_cast<double>(d.size()), d[d.size() * 99 / 100]};
}

// Drawn at 1280x800, the intro is the 320x200 one made sharper: each 4x4
// block's mean is close to the classic pixel, and the flashes, the text
// lines and the fades fall on the same frames.
TEST_F(RecordIntro, At1280x800TheBlocksAreTheClassicFrame)
{
    // Measured (bilinear texels against nearest ones): the mean at most 4.04
    // on any frame, the 99th percentile at most 39 on frames 0, 128 .. 896.
    // Against the classic frame after it, the same blocks differ by a mean
    // of 4.0 to 9.9 and a 99th percentile of 45 to 68: a frame off by one
    // step of the choreography fails.
    constexpr double MEAN_BOUND = 4.5;
    constexpr int P99_BOUND = 42;
    ASSERT_EQ(run("--record classic/ --seconds 45 --scale 1").status, 0);
    ASSERT_EQ(run("--record native/ --seconds 45 --resolution=1280x800").status, 0);
    const std::vector<std::string> names = folder_entries(dir + "/classic");
    ASSERT_EQ(folder_entries(dir + "/native"), names);
    const int frames = static_cast<int>(names.size()) - 1;  // and music.wav
    EXPECT_TRUE(file_bytes(dir + "/classic/music.wav") == file_bytes(dir + "/native/music.wav"));
    for (int k = 0; k < frames; ++k) {
        int w = 0, h = 0, bw = 0, bh = 0;
        std::vector<uint32_t> classic, big;
        ASSERT_TRUE(read_png(png("classic", k), &w, &h, &classic)) << k;
        ASSERT_TRUE(read_png(png("native", k), &bw, &bh, &big)) << k;
        ASSERT_EQ(bw, 4 * W);
        ASSERT_EQ(bh, 4 * H);
        const std::vector<uint32_t> reduced = block_means(big);
        EXPECT_EQ(white_inside(reduced, 1, 0), white_inside(classic, 1, 0)) << "a flash on frame " << k;
        const likeness l = compare_presented(reduced, classic);
        EXPECT_LE(l.mean, MEAN_BOUND) << "frame " << k;
        if (k % 128 == 0) {
            std::printf("frame %d: mean %.2f, 99th percentile %d\n", k, l.mean, l.p99);
            EXPECT_LE(l.p99, P99_BOUND) << "frame " << k;
        }
    }
}

struct native_size_case {
    const char* resolution;
    int width, height;
};

class RecordNative : public RecordIntro, public ::testing::WithParamInterface<native_size_case> {};

// The same options give the same files, at every size; the music is the
// music of the 320x200 recording.
TEST_P(RecordNative, SameOptionsGiveTheSameFilesAndTheSizeAskedFor)
{
    const native_size_case& c = GetParam();
    const std::string size = std::string(" --seconds 2 --resolution=") + c.resolution;
    ASSERT_EQ(run("--record one/" + size).status, 0);
    ASSERT_EQ(run("--record two/" + size).status, 0);
    expect_same_folders(dir + "/one", dir + "/two");
    ASSERT_EQ(run("--record classic/ --seconds 2 --scale 1").status, 0);
    EXPECT_TRUE(file_bytes(dir + "/one/music.wav") == file_bytes(dir + "/classic/music.wav"));

    int w = 0, h = 0;
    std::vector<uint32_t> last;
    ASSERT_TRUE(read_png(png("one", 39), &w, &h, &last));
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    // The bars beside or above the 16:10 picture are black.
    const int pw = std::min(c.width, c.height * 16 / 10), ph = std::min(c.height, c.width * 10 / 16);
    const int px = (c.width - pw) / 2, py = (c.height - ph) / 2;
    long drawn = 0, outside = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool in = x >= px && x < px + pw && y >= py && y < py + ph;
            (in ? drawn : outside) += last[static_cast<size_t>(y) * w + x] != 0;
        }
    EXPECT_EQ(outside, 0) << "pixels on the bars";
    EXPECT_GT(drawn, 0) << "the picture shows the scene";
}

INSTANTIATE_TEST_SUITE_P(Sizes, RecordNative,
                         ::testing::Values(native_size_case{"1366x768", 1366, 768},
                                           native_size_case{"1920x1080", 1920, 1080},
                                           native_size_case{"1280x1024", 1280, 1024},
                                           native_size_case{"3840x2160", 3840, 2160}),
                         [](const ::testing::TestParamInfo<native_size_case>& i) {
                             return case_name(i.param.resolution);
                         });

class RecordThreads : public RecordIntro, public ::testing::WithParamInterface<native_size_case> {};

// Every thread count records the same files: the frames of the whole run,
// its fade-in (the first 85 frames), the frames after it, and the closing
// fade.
TEST_P(RecordThreads, EveryThreadCountGivesTheSameFiles)
{
    const std::string size = std::string(" --seconds 5 --resolution=") + GetParam().resolution;
    ASSERT_EQ(run("--record one/ --threads=1" + size).status, 0);
    for (const char* threads : {"3", "8"}) {
        const std::string folder = std::string("threads") + threads;
        ASSERT_EQ(run("--record " + folder + "/ --threads=" + threads + size).status, 0);
        expect_same_folders(dir + "/one", dir + "/" + folder);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RecordThreads,
                         ::testing::Values(native_size_case{"1366x768", 1366, 768},
                                           native_size_case{"3840x2160", 3840, 2160}),
                         [](const ::testing::TestParamInfo<native_size_case>& i) {
                             return case_name(i.param.resolution);
                         });

struct cores_case {
    const char* output;
    const char* resolution;
};

void PrintTo(const cores_case& c, std::ostream* os)
{
    *os << c.output << " at " << c.resolution;
}

// An encoder's output depends on how many threads it runs; they follow the
// picture's size, not the machine, so one core records the same file as all
// of them. H.264 runs frame threads at 1280x800 and slices at 3840x2160.
class RecordCores : public RecordIntro, public ::testing::WithParamInterface<cores_case> {};

TEST_P(RecordCores, OneCoreRecordsTheSameVideoAsAll)
{
    cpu_set_t cores;
    ASSERT_EQ(sched_getaffinity(0, sizeof cores, &cores), 0);
    int first = 0;
    while (!CPU_ISSET(first, &cores))
        ++first;
    const cores_case& c = GetParam();
    const std::string size = std::string(" --seconds 2 --resolution=") + c.resolution;
    ASSERT_EQ(run(std::string("--record all") + c.output + size).status, 0);
    const run_result one =
        run_limited("taskset -pc " + std::to_string(first) + " $$ >/dev/null", std::string("--record one") + c.output + size);
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_TRUE(file_bytes(dir + "/one" + c.output) == file_bytes(dir + "/all" + c.output))
        << "one core gave another file";
}

INSTANTIATE_TEST_SUITE_P(Sizes, RecordCores,
                         ::testing::Values(cores_case{".mkv", "1280x800"}, cores_case{".mkv", "3840x2160"},
                                           cores_case{".webm", "1280x800"}),
                         [](const ::testing::TestParamInfo<cores_case>& i) {
                             return case_name(std::string(i.param.output) + " " + i.param.resolution);
                         });

struct memory_case {
    const char* output;
    const char* resolution;
    long bound_mb;
};

void PrintTo(const memory_case& c, std::ostream* os)
{
    *os << c.output << " at " << c.resolution << " within " << c.bound_mb << " MB";
}

// Peak resident memory of a 3840x2160 recording, whose frames are 33 MB:
// measured 760 MB for H.264 (the encoder's slices about 400 of it, the
// frames drawn and queued most of the rest), 910 MB for VP9 and 290 MB for
// PNG frames. The bounds hold what the queues and workers may have in hand
// when the encoder falls behind: a frame thread per core, as before, took
// 2.5 GB, and VP9's unused look-ahead queue 1.4 GB.
class RecordMemory : public RecordIntro, public ::testing::WithParamInterface<memory_case> {};

TEST_P(RecordMemory, PeakResidentMemoryStaysWithinItsBound)
{
#ifdef SILENT_UNDER_SANITIZER
    GTEST_SKIP() << "the sanitizers hold memory of their own";
#else
    const memory_case& c = GetParam();
    const pid_t pid = start(std::string("--record ") + c.output + " --seconds 2 --resolution=" + c.resolution, "run");
    ASSERT_GT(pid, 0);
    int status = 0;
    rusage use{};
    ASSERT_EQ(wait4(pid, &status, 0, &use), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_text(logs + "/run.err");
    EXPECT_LE(use.ru_maxrss / 1024, c.bound_mb) << c.output << " at " << c.resolution << ": peak in MB";
#endif
}

INSTANTIATE_TEST_SUITE_P(Outputs, RecordMemory,
                         ::testing::Values(memory_case{"a.mkv", "3840x2160", 900},
                                           memory_case{"a.webm", "3840x2160", 1100},
                                           memory_case{"frames/", "3840x2160", 700}),
                         [](const ::testing::TestParamInfo<memory_case>& i) {
                             return case_name(std::string(i.param.output) + " " + i.param.resolution);
                         });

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
    EXPECT_TRUE(folder_entries(dir).empty()) << c.args << " left a file";
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordRefused,
                         ::testing::Values(refused_case{"--record missing/a.mkv --seconds 1", 1},
                                           refused_case{"--record /proc/a.mkv --seconds 1", 1},
                                           refused_case{"--record a.avi --seconds 1", 2},
                                           refused_case{"--record a.mkv --scale 0", 2},
                                           refused_case{"--record a.mkv --seconds -1", 2},
                                           refused_case{"--record a.mkv --fps 30", 2},
                                           refused_case{"--scale 2", 2},
                                           // More than a WAV's 32-bit sizes hold: refused before writing.
                                           refused_case{"--record frames/ --seconds 30000", 1},
                                           refused_case{"--record a.mkv --resolution=8000x4500", 2},
                                           refused_case{"--record a.mkv --resolution=1280x800 --scale 4", 2}),
                         [](const ::testing::TestParamInfo<refused_case>& i) { return case_name(i.param.args); });

// An output already there is kept, and the one line says how to replace
// it; with --force the recording takes its place, a folder's old contents
// gone with it.
TEST_F(RecordIntro, AnExistingOutputIsReplacedOnlyWithForce)
{
    ASSERT_EQ(std::system(("cd '" + dir + "' && echo old >a.mkv && mkdir frames && echo mine >frames/keep.txt").c_str()),
              0);
    const run_result file = run("--record a.mkv --seconds 1 --scale 1");
    EXPECT_EQ(file.status, 1);
    EXPECT_EQ(file.err, "silent-orbit: a.mkv exists (--force replaces it)\n");
    EXPECT_EQ(read_text(dir + "/a.mkv"), "old\n");
    const run_result folder = run("--record frames/ --seconds 1 --scale 1");
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.err, "silent-orbit: frames/ is not empty (--force replaces it)\n");
    EXPECT_EQ(folder_entries(dir + "/frames"), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(folder_entries(dir), (std::vector<std::string>{"a.mkv", "frames"})) << "a refusal leaves nothing of its own";

    ASSERT_EQ(run("--record a.mkv --seconds 1 --scale 1 --force").status, 0);
    decoded_video v;
    ASSERT_TRUE(decode_video_file(dir + "/a.mkv", &v, {}));
    EXPECT_EQ(v.frame_times.size(), 20u + FADE_FRAMES);
    ASSERT_EQ(run("--record frames/ --seconds 1 --scale 1 --force").status, 0);
    const std::vector<std::string> names = folder_entries(dir + "/frames");
    EXPECT_EQ(names.size(), 20u + FADE_FRAMES + 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "keep.txt"), 0);
    EXPECT_EQ(folder_entries(dir), (std::vector<std::string>{"a.mkv", "frames"}));
}

// A replaced file keeps its permission bits; a name as long as a name may
// be is written (the temporary name is short).
TEST_F(RecordIntro, AReplacedFileKeepsItsModeAndLongNamesAreWritten)
{
    const std::string mine = dir + "/mine.mkv";
    ASSERT_EQ(std::system(("echo old >'" + mine + "' && chmod 600 '" + mine + "'").c_str()), 0);
    ASSERT_EQ(run("--record mine.mkv --seconds 1 --scale 1 --force").status, 0);
    struct stat st;
    ASSERT_EQ(stat(mine.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    const std::string longest = std::string(251, 'n') + ".mkv";  // 255 bytes
    const run_result r = run("--record " + longest + " --seconds 1 --scale 1");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(folder_entries(dir), (std::vector<std::string>{"mine.mkv", longest}));
}

// A folder holds exactly one recording: a shorter one replaces a longer
// one whole, a failed one leaves the earlier one as it was, and of two at
// once one is refused.
TEST_F(RecordIntro, AFolderHoldsExactlyOneRecording)
{
    ASSERT_EQ(run("--record f/ --seconds 3 --scale 1").status, 0);
    ASSERT_EQ(run("--record f/ --seconds 1 --scale 1 --force").status, 0);
    std::vector<std::string> names = folder_entries(dir + "/f");
    ASSERT_EQ(names.size(), 20u + FADE_FRAMES + 1);
    EXPECT_EQ(names[names.size() - 2], "frame_000056.png");
    EXPECT_EQ(read_wav_samples(dir + "/f/music.wav").size(), (20u + FADE_FRAMES) * SAMPLES_PER_FRAME * 2);

    const std::vector<uint8_t> first_frame = file_bytes(dir + "/f/frame_000000.png");
    const run_result failed = run_limited("ulimit -f 256", "--record f/ --seconds 20 --scale 2 --force");
    EXPECT_EQ(failed.status, 1) << failed.err;
    EXPECT_EQ(folder_entries(dir + "/f"), names) << "a failed recording changed the folder";
    EXPECT_TRUE(file_bytes(dir + "/f/frame_000000.png") == first_frame);
    EXPECT_EQ(folder_entries(dir), std::vector<std::string>{"f"}) << "a failed recording left its own files";

    const pid_t one = start("--record g/ --seconds 1 --scale 1", "one");
    const pid_t two = start("--record g/ --seconds 2 --scale 1", "two");
    const int s1 = finish(one), s2 = finish(two);
    ASSERT_EQ(std::min(s1, s2), 0) << result_of(s1, "one").err << result_of(s2, "two").err;
    ASSERT_EQ(std::max(s1, s2), 1) << "both recordings into one folder succeeded";
    const int seconds = s1 == 0 ? 1 : 2;
    names = folder_entries(dir + "/g");
    EXPECT_EQ(names.size(), 20u * seconds + FADE_FRAMES + 1);
    EXPECT_EQ(read_wav_samples(dir + "/g/music.wav").size(), (20u * seconds + FADE_FRAMES) * SAMPLES_PER_FRAME * 2);
    EXPECT_EQ(folder_entries(dir), (std::vector<std::string>{"f", "g"}));
}

struct signal_case {
    const char* name;
    int signal;
    const char* output;
};

void PrintTo(const signal_case& c, std::ostream* os)
{
    *os << "signal " << c.signal << " to " << c.output;
}

class RecordInterrupted : public RecordIntro, public ::testing::WithParamInterface<signal_case> {};

// Interrupted halfway: nothing is left, and the shell sees the signal.
TEST_P(RecordInterrupted, LeavesNothingAndEndsByTheSignal)
{
    const signal_case& c = GetParam();
    const pid_t pid = start(std::string("--record ") + c.output + " --seconds 600 --scale 1", "run");
    ASSERT_GT(pid, 0);
    // Under way: frames written, well before the end.
    for (int i = 0; i < 6000 && bytes_written() < 256 * 1024; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(kill(pid, c.signal), 0);
    EXPECT_EQ(finish(pid), 128 + c.signal) << result_of(0).err;
    EXPECT_TRUE(folder_entries(dir).empty()) << c.output << " left a file";
}

INSTANTIATE_TEST_SUITE_P(Signals, RecordInterrupted,
                         ::testing::Values(signal_case{"InterruptVideo", SIGINT, "a.mkv"},
                                           signal_case{"InterruptFolder", SIGINT, "frames/"},
                                           signal_case{"TerminateVideo", SIGTERM, "a.webm"},
                                           signal_case{"TerminateFolder", SIGTERM, "frames/"},
                                           signal_case{"HangUpVideo", SIGHUP, "a.mp4"},
                                           signal_case{"HangUpFolder", SIGHUP, "frames/"}),
                         [](const ::testing::TestParamInfo<signal_case>& i) { return std::string(i.param.name); });

// A file size limit (ulimit -f) fails the write with its reason instead of
// killing the recording with its files left.
TEST_F(RecordIntro, AFileSizeLimitIsAFailureWithItsReason)
{
    for (const char* out : {"a.mkv", "frames/"}) {
        const run_result r = run_limited("ulimit -f 256", std::string("--record ") + out + " --seconds 20 --scale 2");
        EXPECT_EQ(r.status, 1) << out;
        EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(folder_entries(dir).empty()) << out << " left a file";
    }
}

// Under `ulimit -v` the recording's threads may not be had: a failure with
// its reason, not an abort, and nothing left.
TEST_F(RecordIntro, AnAddressSpaceLimitIsAFailureNotACrash)
{
#ifdef SILENT_UNDER_SANITIZER
    GTEST_SKIP() << "the sanitizers need address space of their own";
#endif
    for (const char* out : {"frames/", "a.mkv"}) {
        const run_result r = run_limited("ulimit -v 60000", std::string("--record ") + out + " --seconds 2 --scale 1");
        EXPECT_EQ(r.status, 1) << out << ": " << r.err;
        EXPECT_NE(r.err.find("silent-orbit: "), std::string::npos) << r.err;
        EXPECT_TRUE(folder_entries(dir).empty()) << out << " left a file";
    }
}

// A link to a folder names that folder: the recording replaces its
// contents, and the link stays.
TEST_F(RecordIntro, ALinkToAFolderRecordsIntoTheFolder)
{
    ASSERT_EQ(std::system(("cd '" + dir + "' && mkdir real && echo old >real/old.txt && ln -s real link").c_str()), 0);
    const run_result r = run("--record link/ --seconds 1 --scale 1 --force");
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(lstat((dir + "/link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    const std::vector<std::string> names = folder_entries(dir + "/real");
    EXPECT_EQ(names.size(), 20u + FADE_FRAMES + 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "old.txt"), 0);
    EXPECT_EQ(folder_entries(dir), (std::vector<std::string>{"link", "real"}));
}

// A plain file is not a folder to record into.
TEST_F(RecordIntro, APlainFileIsNotAFolder)
{
    ASSERT_EQ(std::system(("echo text >'" + dir + "/file'").c_str()), 0);
    const run_result r = run("--record file/ --seconds 1 --scale 1 --force");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "silent-orbit: file is not a folder\n");
    EXPECT_EQ(read_text(dir + "/file"), "text\n");
}

// The progress line's total is the recording's length from its first
// line on: the music's first pass and the fade.
TEST_F(RecordIntro, TheProgressTotalIsExactFromTheStart)
{
    const long end = module_scan().pass_end_samples[0];
    ASSERT_GT(end, 0);
    const long frames = (end + SAMPLES_PER_FRAME - 1) / SAMPLES_PER_FRAME + FADE_FRAMES;
    // Standard error on a terminal, as a user sees it.
    FILE* f = std::fopen((logs + "/tty.sh").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "cd '%s' && exec env -u DISPLAY SDL_AUDIODRIVER=nonexistent '%s' --record a.mkv --scale 1 >/dev/null\n",
                 dir.c_str(), SILENT_BINARY_DIR "/silent-orbit");
    std::fclose(f);
    ASSERT_EQ(std::system(("script -qfec 'sh " + logs + "/tty.sh' /dev/null >'" + logs + "/tty'").c_str()), 0);
    const std::string tty = read_text(logs + "/tty");
    const std::regex line("frame ([0-9]+) of ([0-9]+)");
    int lines = 0;
    for (auto m = std::sregex_iterator(tty.begin(), tty.end(), line); m != std::sregex_iterator(); ++m, ++lines)
        EXPECT_EQ(std::stol((*m)[2]), frames) << (*m)[0];
    EXPECT_GT(lines, 0) << "no progress line on the terminal: " << tty;
}

}  // namespace
