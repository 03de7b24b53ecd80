// The display console under SDL's dummy video driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sdlptc_console.h"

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

TEST(Console, WithoutVideoEverythingAnswersZero)
{
    const char* saved = std::getenv("SDL_VIDEODRIVER");
    const std::string driver = saved ? saved : "";
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    {
        _kynPTC console;
        EXPECT_EQ(console.open(320, 200, MODE_32BPP, WINDOW_FULLSCREEN), 0);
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

TEST(GlExtensions, BadNamesAnswerZero)
{
    _kynPTC console;
    EXPECT_EQ(console.hasGlExtension(nullptr), 0);
    EXPECT_EQ(console.hasGlExtension(""), 0);
    EXPECT_EQ(console.hasGlExtension("GL_EXT a"), 0);
}

}  // namespace
