// The display console under SDL's dummy video driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sdlptc_console.h"
#include "presenter.h"

namespace {

SDL_Event key_event(SDLKey key)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    return e;
}

SDL_Event quit_event()
{
    SDL_Event e{};
    e.type = SDL_QUIT;
    return e;
}

class ConsoleTest : public ::testing::Test {
protected:
    _kynPTC console;

    void SetUp() override
    {
        ASSERT_EQ(console.open(320, 200, MODE_32BPP, 0), 1);
        console.pollKey();  // whatever the mode set queued
    }
};

struct poll_case {
    const char* name;
    std::vector<SDL_Event> events;
    int key;
};

TEST_F(ConsoleTest, PollKeyReturnsTheLastKeyAndQuitAsEscape)
{
    const poll_case cases[] = {
        {"none", {}, 0},
        {"Q then Escape", {key_event(SDLK_q), key_event(SDLK_ESCAPE)}, 27},
        {"close then S", {quit_event(), key_event(SDLK_s)}, 115},
        {"close alone", {quit_event()}, 27},
        {"Enter", {key_event(SDLK_RETURN)}, 13},
    };
    for (const poll_case& c : cases) {
        for (SDL_Event e : c.events)
            ASSERT_EQ(SDL_PushEvent(&e), 0) << c.name;
        EXPECT_EQ(console.pollKey(), c.key) << c.name;
        EXPECT_EQ(console.pollKey(), 0) << c.name << ": the queue is drained";
    }
}

TEST_F(ConsoleTest, KeyPendingSeesKeysAndQuit)
{
    EXPECT_EQ(console.keyPending(), 0);
    SDL_Event e = quit_event();
    SDL_PushEvent(&e);
    EXPECT_EQ(console.keyPending(), 1);
}

TEST_F(ConsoleTest, UnknownModeCodeSetsThirtyTwoBits)
{
    ASSERT_EQ(console.open(320, 200, 999, 0), 1);
    EXPECT_EQ(console.screen->format->BitsPerPixel, 32);
    EXPECT_EQ(console.width(), 320);
    EXPECT_EQ(console.height(), 200);
    ASSERT_EQ(console.open(320, 200, MODE_16BPP, 0), 1);
    EXPECT_EQ(console.screen->format->BitsPerPixel, 16);
}

TEST_F(ConsoleTest, CaptionRoundTrips)
{
    char title[64] = "";
    EXPECT_EQ(console.setCaption("SILENT ORBIT", nullptr), 1);
    EXPECT_EQ(console.getCaption(title), 1);
    EXPECT_STREQ(title, "SILENT ORBIT");
    EXPECT_EQ(console.getCaption(nullptr), 0);
    EXPECT_EQ(console.setIcon(nullptr), 0);
}

TEST_F(ConsoleTest, CloseForgetsTheScreen)
{
    console.close();
    EXPECT_EQ(console.screen, nullptr);
    EXPECT_EQ(console.width(), 0);
}

SDL_Event alt_enter_event()
{
    SDL_Event e = key_event(SDLK_RETURN);
    e.key.keysym.mod = KMOD_LALT;
    return e;
}

// The colour shown at (x, y) of the display, as 0xRRGGBB, read back from
// the pixels the presenter put it into.
uint32_t video_pixel(const _kynPTC& console, int x, int y)
{
    display_pixels d;
    if (!console.presentation() || !console.presentation()->shown(&d))
        return 0xDEADBEEF;
    const auto* row = d.pixels + static_cast<long>(y) * d.pitch;
    const Uint32 raw = d.bytes_per_pixel == 2 ? reinterpret_cast<const uint16_t*>(row)[x]
                                              : reinterpret_cast<const uint32_t*>(row)[x];
    Uint8 r, g, b;
    SDL_GetRGB(raw, console.screen->format, &r, &g, &b);
    return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
}

struct scaled_case {
    const char* name;
    int mode;
    int window_scale;
    int video_w, video_h;  // the mode, on the dummy driver's 1024x768 desktop
    int display_w, display_h;
    int scale;
};

// The 320x200 screen stays what the surfaces blit into; the display shows
// it enlarged, centred, sharp, and black around it.
TEST_F(ConsoleTest, ScaledModesEnlargeTheScreenIntoTheCentre)
{
    const scaled_case cases[] = {
        {"full screen", MODE_32BPP, SCALED_FULLSCREEN, 320, 200, 1024, 768, 3},
        {"window 2", MODE_32BPP, 2, 640, 400, 640, 400, 2},
        {"window 1", MODE_32BPP, 1, 320, 200, 320, 200, 1},
        {"window within 80 %", MODE_32BPP, SCALED_WINDOW_AUTO, 640, 400, 640, 400, 2},
        // No 16-bit window surface to draw into: a desktop-sized mode.
        {"16 bits, full screen", MODE_16BPP, SCALED_FULLSCREEN, 1024, 768, 1024, 768, 3},
    };
    for (const scaled_case& c : cases) {
        ASSERT_EQ(console.openScaled(320, 200, c.mode, c.window_scale), 1) << c.name;
        ASSERT_EQ(console.width(), 320) << c.name;
        ASSERT_EQ(console.height(), 200) << c.name;
        const SDL_Surface* video = SDL_GetVideoSurface();
        ASSERT_EQ(video->w, c.video_w) << c.name;
        ASSERT_EQ(video->h, c.video_h) << c.name;
        const present_layout l = console.presentation()->layout();
        ASSERT_EQ(l.display_width, c.display_w) << c.name;
        ASSERT_EQ(l.display_height, c.display_h) << c.name;
        ASSERT_EQ(l.scale, c.scale) << c.name;
        SDL_Rect dot = {10, 20, 1, 1};
        SDL_FillRect(console.screen, &dot, SDL_MapRGB(console.screen->format, 0x10, 0x38, 0xFF));  // exact in 5-6-5 too
        console.updateScreen();
        // The compatibility layer's pump must not present its own screen over it.
        SDL_PumpEvents();
        SDL_PumpEvents();
        const int x0 = (c.display_w - 320 * c.scale) / 2 + 10 * c.scale;
        const int y0 = (c.display_h - 200 * c.scale) / 2 + 20 * c.scale;
        for (int k = 0; k < c.scale; ++k) {
            EXPECT_EQ(video_pixel(console, x0 + k, y0 + c.scale - 1), 0x1038FFu) << c.name;
            EXPECT_EQ(video_pixel(console, x0 + c.scale - 1, y0 + k), 0x1038FFu) << c.name;
        }
        EXPECT_EQ(video_pixel(console, x0 + c.scale, y0), 0u) << c.name;
        EXPECT_EQ(video_pixel(console, x0, y0 + c.scale), 0u) << c.name;
        EXPECT_EQ(video_pixel(console, 0, 0), 0u) << c.name;
        EXPECT_EQ(video_pixel(console, c.display_w - 1, c.display_h - 1), 0u) << c.name;
    }
}

// Updates enlarge only what is not black now or was not black before: a
// pixel that turned black must still turn black on the display.
TEST_F(ConsoleTest, ScaledUpdatesClearWhatTurnedBlack)
{
    ASSERT_EQ(console.openScaled(320, 200, MODE_32BPP, SCALED_FULLSCREEN), 1);
    const present_layout l = console.presentation()->layout();
    auto shown = [&](int x, int y) { return video_pixel(console, l.origin_x + x * l.scale, l.origin_y + y * l.scale); };
    const Uint32 white = SDL_MapRGB(console.screen->format, 255, 255, 255);
    SDL_Rect a = {15, 15, 1, 1};
    SDL_Rect b = {300, 180, 1, 1};
    SDL_FillRect(console.screen, &a, white);
    console.updateScreen();
    ASSERT_EQ(shown(15, 15), 0xFFFFFFu);
    SDL_FillRect(console.screen, nullptr, 0);
    SDL_FillRect(console.screen, &b, white);
    console.updateScreen();
    EXPECT_EQ(shown(15, 15), 0u) << "the old dot stayed on the display";
    EXPECT_EQ(shown(300, 180), 0xFFFFFFu);
    SDL_FillRect(console.screen, nullptr, 0);
    console.updateScreen();
    EXPECT_EQ(shown(300, 180), 0u) << "an all-black screen left the last dot";
}

TEST_F(ConsoleTest, AltEnterTogglesFullScreenAndIsNoKey)
{
    ASSERT_EQ(console.openScaled(320, 200, MODE_32BPP, 2), 1);
    console.pollKey();
    SDL_Event e = alt_enter_event();
    ASSERT_EQ(SDL_PushEvent(&e), 0);
    EXPECT_EQ(console.pollKey(), 0);
    EXPECT_EQ(console.scaledWindow(), SCALED_FULLSCREEN);
    EXPECT_EQ(console.presentation()->layout().display_width, 1024);
    EXPECT_EQ(console.width(), 320);
    console.pollKey();
    ASSERT_EQ(SDL_PushEvent(&e), 0);
    EXPECT_EQ(console.pollKey(), 0);
    EXPECT_EQ(console.scaledWindow(), 2) << "back to the window it left";
    EXPECT_EQ(console.presentation()->layout().display_width, 640);

    SDL_Event enter = key_event(SDLK_RETURN);
    ASSERT_EQ(SDL_PushEvent(&enter), 0);
    EXPECT_EQ(console.pollKey(), 13) << "plain Enter still quits";
}

TEST_F(ConsoleTest, AltEnterWithoutAScaledModeChangesNothing)
{
    SDL_Surface* before = console.screen;
    SDL_Event e = alt_enter_event();
    ASSERT_EQ(SDL_PushEvent(&e), 0);
    EXPECT_EQ(console.pollKey(), 0);
    EXPECT_EQ(console.screen, before);
}

TEST(Console, WithoutVideoEverythingAnswersZero)
{
    const char* saved = std::getenv("SDL_VIDEODRIVER");
    const std::string driver = saved ? saved : "";
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    {
        _kynPTC console;
        EXPECT_EQ(console.open(320, 200, MODE_32BPP, WINDOW_FULLSCREEN), 0);
        EXPECT_EQ(console.openScaled(320, 200, MODE_32BPP, SCALED_FULLSCREEN), 0);
        EXPECT_EQ(console.toggleFullscreen(), 0);
        EXPECT_EQ(console.isOpen, 0);
        EXPECT_EQ(console.width(), 0);
        EXPECT_EQ(console.height(), 0);
        console.updateScreen();  // nothing to update, nothing happens
        console.updateRect(0, 0, 10, 10);
        EXPECT_EQ(console.isHardware(), 0);
        EXPECT_EQ(console.isSoftware(), 0);
        EXPECT_EQ(console.videoMemory(), 0);
        EXPECT_EQ(console.videoCapabilities(), 0);
        EXPECT_EQ(console.screenFlags(), 0);
    }
    setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
}

TEST(Console, GlAttributeCodesOutsideTheTableFail)
{
    _kynPTC console;
    int value = 0;
    EXPECT_EQ(console.setGlAttribute(0, 8), 0);
    EXPECT_EQ(console.setGlAttribute(13, 8), 0);
    EXPECT_EQ(console.getGlAttribute(1, nullptr), 0);
    EXPECT_EQ(console.getGlAttribute(13, &value), 0);
}

struct extension_case {
    const char* list;
    const char* name;
    int found;
};

TEST(GlExtensions, NameMustBeAWholeWord)
{
    const extension_case cases[] = {
        {"GL_ARB_multitexture GL_EXT_abgr", "GL_EXT_abgr", 1},
        {"GL_ARB_multitexture GL_EXT_abgr", "GL_ARB_multitexture", 1},
        {"GL_EXT_abgrx GL_EXT_abg", "GL_EXT_abg", 1},     // prefix first, whole word later
        {"GL_EXT_abgrx GL_EXT_abgry", "GL_EXT_abgr", 0},  // only as a prefix
        {"XGL_EXT_abgr", "GL_EXT_abgr", 0},               // only as a suffix
        {"", "GL_EXT_abgr", 0},
        {"GL_EXT_abgr", "", 0},
    };
    for (const extension_case& c : cases)
        EXPECT_EQ(extension_listed(c.list, c.name), c.found) << c.list << " / " << c.name;
}

}  // namespace
