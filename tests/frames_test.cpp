// Frame composition: the trail blend, flash, fade layer, presentation of the
// drawn rectangle and the swap of the two frame surfaces.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "band_pool.h"
#include "frames.h"
#include "sdlptc_console.h"
#include "sdlptc_surface.h"
#include "simd.h"
#include "surface_fixture.h"

namespace {

constexpr int W = 320;
constexpr int H = 200;

uint32_t screen_pixel(_kynPTC& console, int x, int y)
{
    SDL_Surface* screen = console.screen;
    SDL_LockSurface(screen);
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(screen->pixels) + y * screen->pitch + x * 4, 4);
    SDL_UnlockSurface(screen);
    return v;
}

// Frames over exactly-sized buffers, so a read past the previous frame is
// caught by the address sanitizer.
struct frame_pair {
    std::vector<uint32_t> current_pixels = std::vector<uint32_t>(W * H);
    std::vector<uint32_t> previous_pixels = std::vector<uint32_t>(W * H);
    _kynSurface current{current_pixels.data(), W, H, W * 4, _kynFormat(FORMAT_XRGB8888)};
    _kynSurface previous{previous_pixels.data(), W, H, W * 4, _kynFormat(FORMAT_XRGB8888)};
    uint32_t& cur(int x, int y) { return current_pixels[y * W + x]; }
    uint32_t& prev(int x, int y) { return previous_pixels[y * W + x]; }
    // Two unrelated patterns, every byte varying.
    void fill_patterns()
    {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                cur(x, y) = static_cast<uint32_t>(x * 2654435761u + y * 40503u);
                prev(x, y) = static_cast<uint32_t>(x * 2246822519u ^ y * 3266489917u);
            }
    }
};

uint32_t expected_blend(uint32_t current, uint32_t previous)
{
    uint32_t out = current & 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8)
        out |= ((((current >> shift) & 255) + ((previous >> shift) & 255)) >> 1) << shift;
    return out;
}

TEST(Blend, EachColourByteAveragesWithThePreviousPixelToTheRight)
{
    frame_pair f;
    f.fill_patterns();
    const std::vector<uint32_t> before = f.current_pixels;
    blend_with_previous(&f.current, &f.previous);

    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // The pixel after a row's last is the next row's first.
            const bool very_last = x == W - 1 && y == H - 1;
            const uint32_t p = very_last ? f.prev(x, y) : f.previous_pixels[y * W + x + 1];
            ASSERT_EQ(f.cur(x, y), expected_blend(before[y * W + x], p)) << "pixel " << x << ", " << y;
        }
    EXPECT_EQ(f.current.lockCount, 0);
    EXPECT_EQ(f.previous.lockCount, 0);
}

TEST(Blend, BlueHundredAndTwoHundredGiveOneFiftyAndKeepTheFourthByte)
{
    frame_pair f;
    f.cur(5, 7) = 0xAB000000u | 100;
    f.prev(6, 7) = 0xCD000000u | 200;
    blend_with_previous(&f.current, &f.previous);
    EXPECT_EQ(f.cur(5, 7), 0xAB000000u | 150);
}

// Regression: the last pixel of the last row used to read one pixel past the
// end of the previous frame.
TEST(Blend, LastPixelStaysInsideThePreviousFrame)
{
    frame_pair f;
    f.cur(W - 1, H - 1) = 0x00000010;
    f.prev(W - 1, H - 1) = 0x00000030;
    blend_with_previous(&f.current, &f.previous);
    EXPECT_EQ(f.cur(W - 1, H - 1), 0x00000020u);
}

// On a larger frame the older picture drifts several pixels a frame: each
// pixel takes the one `drift` to its right in memory, and the last row's
// tail, with nothing after it, takes that row's last pixel.
TEST(Blend, ADriftOfSeveralPixelsTakesThePixelThatFarRight)
{
    for (const int drift : {2, 5, 22}) {
        frame_pair f;
        f.fill_patterns();
        const std::vector<uint32_t> before = f.current_pixels;
        blend_with_previous(&f.current, &f.previous, drift);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const size_t i = static_cast<size_t>(y) * W + x;
                const uint32_t p = i + drift < f.previous_pixels.size() ? f.previous_pixels[i + drift]
                                                                        : f.prev(W - 1, H - 1);
                ASSERT_EQ(f.cur(x, y), expected_blend(before[i], p)) << "drift " << drift << " at " << x << ", " << y;
            }
    }
    frame_pair f;
    const std::vector<uint32_t> before = f.current_pixels;
    blend_with_previous(&f.current, &f.previous, 0);
    blend_with_previous(&f.current, &f.previous, W);
    EXPECT_EQ(f.current_pixels, before) << "a drift of nothing or of a whole row is refused";
}

TEST(Blend, MismatchedSurfacesAreLeftAlone)
{
    _kynSurface a(W, H, _kynFormat(FORMAT_XRGB8888)), small(8, 8, _kynFormat(FORMAT_XRGB8888));
    _kynSurface indexed(W, H, _kynFormat(FORMAT_INDEX8)), empty;
    a.fill(0x808080);
    blend_with_previous(&a, &small);
    blend_with_previous(&a, &indexed);
    blend_with_previous(&a, &empty);
    blend_with_previous(&a, nullptr);
    blend_with_previous(nullptr, &a);
    EXPECT_EQ(pixel32(a, 0, 0), 0x00808080u);
}

// A count of threads for frame_pool, back to one afterwards.
struct pool_threads {
    explicit pool_threads(int n) { EXPECT_EQ(frame_pool().set_threads(n), 1); }
    ~pool_threads() { frame_pool().set_threads(1); }
};

class BlendThreads : public ::testing::TestWithParam<int> {};

TEST_P(BlendThreads, BandsGiveTheOneThreadBlend)
{
    for (int drift : {1, 5}) {
        frame_pair one, many;
        one.fill_patterns();
        many.fill_patterns();
        blend_with_previous(&one.current, &one.previous, drift);
        {
            pool_threads threads(GetParam());
            blend_with_previous(&many.current, &many.previous, drift);
        }
        EXPECT_TRUE(one.current_pixels == many.current_pixels) << "drift " << drift;
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, BlendThreads, ::testing::Values(2, 3, 8, 64),
                         [](const ::testing::TestParamInfo<int>& i) { return std::to_string(i.param); });

class Frames : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(console.open(W, H, MODE_32BPP, WINDOW_FULLSCREEN));
        frames_create(&console);
    }
    void TearDown() override { frames_destroy(); }
    _kynPTC console;
};

// The fade and the flash, in bands of several threads, give what the
// surface library's blit of a black layer and its fill give (as one thread
// draws them): every byte of every pixel, the fourth one too.
class FadeThreads : public Frames, public ::testing::WithParamInterface<int> {};

TEST_P(FadeThreads, EveryLevelLaysTheBlackLayerAsTheBlitDoes)
{
    _kynSurface black(W, H, _kynFormat(FORMAT_XRGB8888));
    pool_threads threads(GetParam());
    for (int level = 0; level < 260; ++level) {
        std::vector<uint32_t> expected(W * H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint32_t v = static_cast<uint32_t>((x + 320 * y) * 2654435761u + level * 40503u);
                set_pixel32(*frame_current, x, y, v);
                expected[y * W + x] = v;
            }
        _kynSurface reference(expected.data(), W, H, W * 4, _kynFormat(FORMAT_XRGB8888));
        black.setAlpha(level);
        black.blit(&reference, 0, 0);
        fade_layer(level);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(pixel32(*frame_current, x, y), expected[y * W + x])
                    << "level " << level << " at " << x << ", " << y;
    }
}

TEST_P(FadeThreads, TheFlashFillsAsTheSurfaceFillDoes)
{
    pool_threads threads(GetParam());
    _kynSurface reference(W, H, _kynFormat(FORMAT_XRGB8888));
    reference.fill(0x123456);
    reference.fill(0xFAFAFA);
    frame_current->fill(0x123456);
    flash_fill();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(pixel32(*frame_current, x, y), pixel32(reference, x, y)) << x << ", " << y;
}

INSTANTIATE_TEST_SUITE_P(Threads, FadeThreads, ::testing::Values(2, 3, 8),
                         [](const ::testing::TestParamInfo<int>& i) { return std::to_string(i.param); });

// A frame gathered for several threads (scene rows, blend, then the steps
// in their order, band by band) against the same steps done one after the
// other by one thread, through the surface library: every level of the
// fade and of the text's alpha, the line across band edges and cut by the
// frame's edges, flashes before and after it, more steps than a frame
// gathers.
struct gathered_case {
    const char* name;
    const char* steps;  // W flash, T text, F fade, in order
};

class GatheredFrame : public Frames, public ::testing::WithParamInterface<std::tuple<gathered_case, int>> {
protected:
    // The scene's stand-in: rows of a pattern of the frame's number.
    struct drawing {
        uint8_t* pixels;
        long pitch;
        uint32_t frame;
    };
    static void draw_rows(void* context, int top, int end)
    {
        const auto* d = static_cast<const drawing*>(context);
        for (int y = top; y < end; ++y)
            for (int x = 0; x < W; ++x) {
                const uint32_t v = (static_cast<uint32_t>(x) * 2654435761u) ^ (y * 40503u + d->frame * 97u);
                std::memcpy(d->pixels + y * d->pitch + x * 4, &v, 4);
            }
    }

    // One frame: the previous frame's pattern, then the scene and the steps.
    std::vector<uint32_t> compose(_kynSurface& line, int level, int x, int y, bool gathered)
    {
        auto* previous = static_cast<uint8_t*>(frame_previous->lock());
        for (int py = 0; py < H; ++py)
            for (int px = 0; px < W; ++px) {
                const uint32_t v = static_cast<uint32_t>(px * 2246822519u ^ (py + level) * 3266489917u);
                std::memcpy(previous + py * frame_previous->pitch() + px * 4, &v, 4);
            }
        frame_previous->unlock();
        drawing d = {static_cast<uint8_t*>(frame_current->lock()), frame_current->pitch(), static_cast<uint32_t>(level)};
        frame_current->unlock();
        if (gathered) {
            EXPECT_EQ(frames_gather(draw_rows, &d), 1);
        } else {
            draw_rows(&d, 0, H);
            blend_frames();
        }
        int fades = 0;
        for (const char* c = std::get<0>(GetParam()).steps; *c; ++c) {
            if (*c == 'W')
                flash_fill();
            else if (*c == 'T')
                frames_lay_text(&line, x, y, level);
            else
                fade_layer((level + 101 + 37 * fades++) % 260);
        }
        frames_finish();
        std::vector<uint32_t> out(W * H);
        const auto* current = static_cast<const uint8_t*>(frame_current->lock());
        for (int py = 0; py < H; ++py)
            std::memcpy(&out[py * W], current + py * frame_current->pitch(), W * 4);
        frame_current->unlock();
        return out;
    }
};

TEST_P(GatheredFrame, GivesWhatTheStepsGiveOneAfterTheOther)
{
    // A line of every colour byte, its fourth byte too, a third of it the key.
    constexpr int LW = 288, LH = 8;
    std::vector<uint32_t> line_pixels(LW * LH);
    for (int i = 0; i < LW * LH; ++i)
        line_pixels[i] = i % 3 == 0 ? 0u : i % 7 == 0 ? 0xAB000000u : static_cast<uint32_t>(i) * 2654435761u;
    _kynSurface line(line_pixels.data(), LW, LH, LW * 4, _kynFormat(FORMAT_XRGB8888));
    line.setColorKey(0, 0);
    // Band edges of 3 and 8 threads fall on rows 9, 17, 25, 28 .. 31; the
    // line also crosses the top, left, right and bottom edges.
    const int places[][2] = {{5, 170}, {-7, 9}, {40, 24}, {100, 28}, {250, -3}, {-300, 150}, {3, 196}};
    // Each level twice: the AVX2 twins where the processor has them, then
    // the SSE2 loops (or the plain ones twice where there is no choice).
#if SILENT_AVX2
    const int32_t machine_avx2 = raster_simd_avx2;
    auto twins = [&](bool wide) { raster_simd_avx2 = wide ? machine_avx2 : 0; };
#else
    auto twins = [](bool) {};
#endif
    for (int level = 0; level < 520; ++level) {
        const int* at = places[level % (sizeof places / sizeof places[0])];
        const std::vector<uint32_t> one = compose(line, level % 260, at[0], at[1], false);
        std::vector<uint32_t> many;
        {
            pool_threads threads(std::get<1>(GetParam()));
            twins(level < 260);
            many = compose(line, level % 260, at[0], at[1], true);
            twins(true);
        }
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < one.size(); ++i)
            if (one[i] != many[i] && differ++ == 0)
                first = i;
        ASSERT_EQ(differ, 0u) << "level " << level % 260 << (level < 260 ? "" : " (narrow twins)") << ", line at " << at[0] << ", " << at[1] << ": first at "
                              << first % W << ", " << first / W << ": " << std::hex << one[first] << " against "
                              << many[first];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, GatheredFrame,
    ::testing::Combine(::testing::Values(gathered_case{"Fade", "F"}, gathered_case{"TextFade", "TF"},
                                         gathered_case{"FlashTextFade", "WTF"},
                                         gathered_case{"TextFlashTextFadeFade", "TWTFF"},
                                         gathered_case{"MoreThanAFrameGathers", "TFTFTFTFTFW"}),
                       ::testing::Values(2, 3, 8)),
    [](const ::testing::TestParamInfo<std::tuple<gathered_case, int>>& i) {
        return std::string(std::get<0>(i.param).name) + "_" + std::to_string(std::get<1>(i.param));
    });

TEST_F(Frames, CreatesTwoBlackFrameSurfacesForTheConsole)
{
    ASSERT_NE(frame_current, nullptr);
    ASSERT_NE(frame_previous, nullptr);
    EXPECT_NE(frame_current, frame_previous);
    for (_kynSurface* s : {frame_current, frame_previous}) {
        EXPECT_EQ(s->width(), W);
        EXPECT_EQ(s->height(), H);
        EXPECT_EQ(s->pitch(), W * 4);
        EXPECT_TRUE(s->format().sameLayout(_kynFormat(FORMAT_XRGB8888)));
        EXPECT_EQ(s->inSystemMemory(), 1);
        EXPECT_EQ(s->console, &console);
        EXPECT_EQ(pixel32(*s, W - 1, H - 1), 0u);
    }
}

TEST_F(Frames, FlashAndFadeLayer)
{
    flash_fill();
    EXPECT_EQ(pixel32(*frame_current, 0, 0), 0x00FAFAFAu);
    EXPECT_EQ(pixel32(*frame_previous, 0, 0), 0u);

    fade_layer(128);
    const uint32_t half = pixel32(*frame_current, 10, 10) & 0xFF;
    EXPECT_GT(half, 0x40u);
    EXPECT_LT(half, 0xC0u);
    fade_layer(255);
    EXPECT_EQ(pixel32(*frame_current, W - 1, H - 1) & 0xFFFFFF, 0u) << "alpha 255 covers the frame";

    flash_fill();
    fade_layer(256 + 255);  // only the low 8 bits are the alpha
    EXPECT_EQ(pixel32(*frame_current, 0, 0) & 0xFFFFFF, 0u);
}

TEST_F(Frames, PresentsOnlyTheDrawnRectangleThenSwaps)
{
    _kynSurface* drawn = frame_current;
    _kynSurface* older = frame_previous;
    SDL_FillRect(console.screen, nullptr, 0);
    flash_fill();
    present_and_swap();
    EXPECT_EQ(frame_previous, drawn);
    EXPECT_EQ(frame_current, older);

    const uint32_t white = 0x00FAFAFA;
    EXPECT_EQ(screen_pixel(console, 10, 10) & 0xFFFFFF, white);
    EXPECT_EQ(screen_pixel(console, 305, 189) & 0xFFFFFF, white);
    for (const auto& outside : {std::make_pair(9, 10), std::make_pair(10, 9), std::make_pair(306, 100),
                                std::make_pair(100, 190), std::make_pair(0, 0), std::make_pair(319, 199)})
        EXPECT_EQ(screen_pixel(console, outside.first, outside.second) & 0xFFFFFF, 0u)
            << "pixel " << outside.first << ", " << outside.second << " reached the screen";
}

TEST_F(Frames, ClearBlanksBothFrames)
{
    frame_current->fill(0x123456);
    frame_previous->fill(0x654321);
    frames_clear();
    EXPECT_EQ(pixel32(*frame_current, 3, 3), 0u);
    EXPECT_EQ(pixel32(*frame_previous, 3, 3), 0u);
}

TEST(FramesLifetime, DestroyForgetsTheSurfacesAndStepsBecomeHarmless)
{
    _kynPTC console;
    ASSERT_TRUE(console.open(W, H, MODE_32BPP, WINDOW_FULLSCREEN));
    frames_create(&console);
    frames_destroy();
    EXPECT_EQ(frame_current, nullptr);
    EXPECT_EQ(frame_previous, nullptr);
    flash_fill();
    fade_layer(10);
    present_and_swap();
    frames_clear();
    frames_destroy();
}

TEST(FramesDeathTest, ClosedConsoleEndsWithTheSurfaceMessage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            _kynPTC console;
            frames_create(&console);
        },
        ::testing::ExitedWithCode(1), "could not create surface");
}

}  // namespace
