// Text lines: the glyph table, glyph copies into line surfaces, their
// release, and the music cue's line switching as the frame loop sees it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame_geometry.h"
#include "frame_loop.h"
#include "frames.h"
#include "sdlptc_surface.h"
#include "typewriter.h"

namespace {

// Checks glyph copying, line creation and release, cue handling and blending, mostly pixel by
// pixel against a synthetic font. font_is_white feeds both make_font, which paints that font, and
// expected_pixel, which predicts a line, so the expectation never reads the surface under test.
// The fixture builds the font and glyph table before a test and frees the lines after it. The text
// step keeps its state in globals such as text_line, text_alpha, text_x and flash_frames, so a
// test sets those it depends on before calling in, and clears frame_current before its local frame
// goes away.
constexpr uint32_t WHITE = 0xFFFFFF;
constexpr uint32_t MAGENTA = 0xFF00FF;
// Neither black nor the colour key, so a copy that took a ninth column would show up as a wrong
// pixel.
constexpr uint32_t SPACING = 0x739CBD;  // (115, 156, 189)

uint32_t pixel(_kynSurface& s, int x, int y)
{
    auto* row = static_cast<uint8_t*>(s.lock()) + y * s.pitch();
    // The top byte of an XRGB pixel carries no colour and is masked off, so callers can compare
    // with plain 0xRRGGBB values.
    const uint32_t value = reinterpret_cast<uint32_t*>(row)[x] & 0xFFFFFF;
    s.unlock();
    return value;
}

// A font of the real layout whose glyphs all differ: white pixels on
// magenta, blue-grey spacing column and row.
bool font_is_white(int x, int y)
{
    const int glyph = x / GLYPH_CELL, gx = x % GLYPH_CELL;
    // The second condition lights one full-height column, glyph % GLYPH_SIZE, so no glyph is
    // empty. Glyph 7 (H, at x 63) has its column 7 solid, glyph 8 its column 0.
    return (gx * 3 + y * 5 + glyph) % 4 == 0 || gx == glyph % GLYPH_SIZE;
}

void make_font(_kynSurface& font)
{
    ASSERT_TRUE(font.create(CHARSET_SIZE * GLYPH_CELL, GLYPH_CELL, _kynFormat(FORMAT_XRGB8888)));
    auto* base = static_cast<uint8_t*>(font.lock());
    for (int y = 0; y < GLYPH_CELL; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(base + y * font.pitch());
        for (int x = 0; x < font.width(); ++x)
            row[x] = (x % GLYPH_CELL == GLYPH_SIZE || y == GLYPH_SIZE) ? SPACING
                     : font_is_white(x, y)                           ? WHITE
                                                                     : MAGENTA;
    }
    font.unlock();
    // With magenta as the key, a keyed copy skips the background and leaves the line's black
    // there, which is why expected_pixel knows just white and 0.
    font.setColorKey(MAGENTA, 0);
}

// What a line of `text` holds at (x, y): the font's white where the glyph is.
uint32_t expected_pixel(const std::string& text, int x, int y)
{
    const size_t cell = static_cast<size_t>(x / GLYPH_CELL);
    const int gx = x % GLYPH_CELL;
    if (cell >= text.size() || text[cell] == ' ' || gx == GLYPH_SIZE)
        return 0;
    const char* found = std::strchr(charset, text[cell]);
    const int font_x = found ? GLYPH_CELL * static_cast<int>(found - charset) : 0;
    return font_is_white(font_x + gx, y) ? WHITE : 0;
}

void expect_line(_kynSurface& line, const std::string& text)
{
    ASSERT_EQ(line.width(), TEXT_LINE_WIDTH);
    ASSERT_EQ(line.height(), GLYPH_SIZE);
    // Mismatches are counted on past the third but no longer reported, so one misplaced glyph does
    // not flood the log.
    int wrong = 0;
    for (int y = 0; y < GLYPH_SIZE; ++y)
        for (int x = 0; x < TEXT_LINE_WIDTH; ++x)
            if (pixel(line, x, y) != expected_pixel(text, x, y) && ++wrong <= 3)
                ADD_FAILURE() << "\"" << text << "\" at " << x << "," << y << ": got " << std::hex
                              << pixel(line, x, y) << " expected " << expected_pixel(text, x, y);
}

class Typewriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        make_font(font);
        build_glyph_table();
    }
    void TearDown() override { free_text_lines(); }

    _kynSurface font;
};

TEST(GlyphTable, HoldsEachCharsetPositionAndAElsewhere)
{
    EXPECT_EQ(build_glyph_table(), 48);
    const struct {
        unsigned char c;
        // Expected offsets are charset position times 9: H is 7 and gives 63, the closing bracket
        // is 47 and gives 423. Small a, the comma, 0xFF and 0 have no position and share the
        // offset of A.
        int x;
    } cases[] = {{'A', 0}, {'a', 0}, {',', 0}, {0xFF, 0}, {0, 0}, {'H', 63},
                 {'I', 72}, {':', 270}, {'(', 414}, {')', 423}};
    for (const auto& c : cases)
        EXPECT_EQ(glyph_x[c.c], c.x) << "character code " << int(c.c);
    for (int i = 0; i < CHARSET_SIZE; ++i)
        EXPECT_EQ(glyph_x[static_cast<unsigned char>(charset[i])], 9 * i) << charset[i];
}

TEST_F(Typewriter, DrawTextCopiesGlyphPixelsOnlyAndLeavesSpacesBlack)
{
    const char* texts[] = {
        "HI                              ",  // H from x 63..70, I from 72..79
        "HI",                               // short: the rest stays black
        "H  I",
        "   ",
        "a,Z",                              // outside the charset: the glyph of A
    };
    for (const char* text : texts) {
        _kynSurface line(TEXT_LINE_WIDTH, GLYPH_SIZE, _kynFormat(FORMAT_XRGB8888));
        ASSERT_TRUE(line.isValid());
        // Black has to be there beforehand, since spaces and spacing columns are expected to
        // receive no pixels.
        line.fill(0);
        draw_text(&line, &font, text);
        expect_line(line, text);
    }
}

TEST_F(Typewriter, LinesShowTheirTextsAndAreReleasedOnce)
{
    ASSERT_EQ(create_text_lines(&font), 1);
    for (int i = 0; i < TEXT_LINE_COUNT; ++i) {
        ASSERT_NE(text_lines[i], nullptr) << "line " << i;
        EXPECT_TRUE(text_lines[i]->format().sameLayout(_kynFormat(FORMAT_XRGB8888)));
        EXPECT_TRUE(text_lines[i]->attributes() & ATTRIBUTE_COLORKEY) << "black is keyed out";
        expect_line(*text_lines[i], text_line_texts[i]);
    }
    free_text_lines();
    for (_kynSurface* line : text_lines)
        EXPECT_EQ(line, nullptr);
    // The first call must have cleared the pointers, or this one and the one in TearDown would
    // release the same surfaces again.
    free_text_lines();
    for (_kynSurface* line : text_lines)
        EXPECT_EQ(line, nullptr);
}

// The embedded font: glyph cells keyed so that only white is ever copied.
TEST(TextStart, EmbeddedFontGivesWhiteOnBlackLines)
{
    text_start();
    ASSERT_NE(font_surface, nullptr);
    EXPECT_EQ(font_surface->width(), 432);
    EXPECT_EQ(font_surface->height(), 9);
    // Counted so that a set of wholly black lines, which passes the per-pixel checks, still fails
    // at the end.
    int white = 0;
    for (int i = 0; i < TEXT_LINE_COUNT; ++i) {
        ASSERT_NE(text_lines[i], nullptr);
        for (int y = 0; y < GLYPH_SIZE; ++y)
            for (int x = 0; x < TEXT_LINE_WIDTH; ++x) {
                const uint32_t p = pixel(*text_lines[i], x, y);
                ASSERT_TRUE(p == 0 || p == WHITE)
                    << "line " << i << " at " << x << "," << y << std::hex << ": " << p;
                // The text is indexed by cell over the whole line width, so each text needs at
                // least TEXT_LINE_WIDTH / GLYPH_CELL characters.
                const bool blank = text_line_texts[i][x / GLYPH_CELL] == ' ' || x % GLYPH_CELL == GLYPH_SIZE;
                if (blank) {
                    ASSERT_EQ(p, 0u) << "line " << i << " at " << x << "," << y;
                }
                white += p == WHITE;
            }
    }
    EXPECT_GT(white, 0);
    text_stop();
    EXPECT_EQ(font_surface, nullptr);
    for (_kynSurface* line : text_lines)
        EXPECT_EQ(line, nullptr);
}

// The message box keeps its fixed text and names the font and the reason after
// it, on the same line.
TEST(TextStartDeathTest, FontThatFailsToLoadNamesItsReason)
{
    // expected is a regular expression matched against stderr, hence the escaped parentheses. The
    // first name is missing from the resources, the second is found but is no picture, so each
    // reaches a different reason.
    struct Case {
        const char* font;
        const char* expected;
    } cases[] = {
        {"NOFONT", "can't load file from resources! \\(NOFONT: not among the program's resources\\)"},
        {"SKYTUNE.XM", "can't load file from resources! \\(SKYTUNE.XM: not a PNG, BMP or TGA image\\)"},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(text_start(c.font), ::testing::ExitedWithCode(1), c.expected) << c.font;
}

TEST(TextLineTexts, KeepTheirFixedLines)
{
    const struct {
        int line;
        const char* text;
    } fixed[] = {
        {2, "    ALSO KNOWN UNDER TITLE:     "}, {4, " DO YOU REMEMBER OUR OLD DEMO   "},
        {8, "     IF YOU REALLY WANT TO      "}, {9, "  VISIT OUR FANCLUB PAGES AT:   "},
        {11, "PLEASE ALSO KEEP ON VOTING AT:  "}, {13, "THIS IS OUR UNOFFICIAL RELEASE  "},
        {14, "MADE JUST FOR PURE FUN HEHEHE!  "}, {19, " TRY TO FIND HIDDEN KEYS:)      "},
    };
    for (const auto& f : fixed)
        EXPECT_STREQ(text_line_texts[f.line], f.text);
    EXPECT_NE(std::string(text_line_texts[3]).find("SILENT ORBIT"), std::string::npos);
}

TEST_F(Typewriter, CueFlashesAndSwitchesLinesOnlyOnceFadedEnough)
{
    ASSERT_EQ(create_text_lines(&font), 1);
    _kynSurface* shown = text_lines[7];
    const struct {
        int32_t alpha, next;
        bool switches;
        int32_t next_after;
    } cases[] = {
        {255, 3, false, 3}, {51, 3, false, 3}, {50, 3, true, 4},
        {-4, 0, true, 1},   {0, 21, true, 0},  // after the last line comes the first
    };
    for (const auto& c : cases) {
        flash_frames = 0;
        text_line = shown;
        text_alpha = c.alpha;
        text_x = 30;
        next_text_line = c.next;
        music_sync_proc(0, 0);
        EXPECT_EQ(flash_frames.load(), FLASH_LENGTH) << "every cue flashes";
        EXPECT_EQ(text_line, c.switches ? text_lines[c.next] : shown) << "alpha " << c.alpha;
        EXPECT_EQ(text_alpha, c.switches ? 255 : c.alpha);
        EXPECT_EQ(text_x, c.switches ? 5 : 30);
        EXPECT_EQ(next_text_line, c.next_after);
    }
}

// The frame loop with the real text step; the cue arrives before frame 2.
struct frame_record {
    bool flashed;
    // Inferred from a change of text_alpha, which drops by 6 when a line is drawn and stays put
    // otherwise.
    bool drawn;
    int32_t x, alpha;
    _kynSurface* line;
};
int frame_number = 0;
bool frame_flashed = false;
frame_record current{};
std::vector<frame_record> frames_seen;
uint32_t fake_ms = 0;

TEST_F(Typewriter, FirstCueShowsLineZeroAtFiveOnceTheFlashEnds)
{
    ASSERT_EQ(create_text_lines(&font), 1);
    _kynSurface frame(320, 200, _kynFormat(FORMAT_XRGB8888));
    frame_current = &frame;
    frame_loop_reset();
    text_line = nullptr;
    text_alpha = 0;
    text_x = TEXT_START_X;
    next_text_line = 0;
    frame_number = 0;
    frames_seen.clear();

    frame_loop_io io = {};
    io.clock = [] { return fake_ms += 30; };
    // Polling marks the start of a frame here: the cue falls in frame 2, recorded as
    // frames_seen[1], and Escape comes in frame 20.
    io.poll_key = [] {
        ++frame_number;
        if (frame_number == 2)
            music_sync_proc(0, 0);
        return frame_number == 20 ? KEY_ESCAPE : 0;
    };
    io.screenshot = [] {};
    io.draw_scene = [] { frame_current->fill(0); };
    io.blend = [] {};
    io.flash = [] { frame_flashed = true; };
    io.draw_text = [] {
        // Taken first, because text_draw_current moves text_x on and lowers text_alpha.
        const int32_t x = text_x, alpha = text_alpha;
        _kynSurface* line = text_line;
        text_draw_current();
        current = {frame_flashed, text_alpha != alpha, x, alpha, line};
    };
    io.fade = [](int32_t) {};
    io.music_fade = [] {};
    // Closes the frame: the record is stored and the flash mark cleared, so a later frame counts
    // as flashed only if io.flash runs in it.
    io.present = [] {
        frames_seen.push_back(current);
        frame_flashed = false;
    };
    frame_loop_run(io);
    frame_current = nullptr;

    ASSERT_GT(frames_seen.size(), 13u);
    EXPECT_FALSE(frames_seen[0].drawn) << "no line before the first cue";
    for (size_t f = 1; f < 10; ++f) {
        EXPECT_TRUE(frames_seen[f].flashed) << "frame " << f;
        EXPECT_FALSE(frames_seen[f].drawn) << "frame " << f << " during the flash";
    }
    // The count reaches 0 in the tenth flashed frame, and the line follows.
    const frame_record& first = frames_seen[10];
    EXPECT_TRUE(first.drawn);
    EXPECT_EQ(first.line, text_lines[0]);
    EXPECT_EQ(first.x, 5);
    EXPECT_EQ(first.alpha, 255);
    EXPECT_FALSE(frames_seen[11].flashed);
    EXPECT_EQ(frames_seen[11].x, 6);
    EXPECT_EQ(frames_seen[11].alpha, 249);
    EXPECT_EQ(next_text_line, 1);
}

// On a 1280x800 frame the lines are the 320x200 ones enlarged 4 times,
// placed 4 times as far in and sliding 4 pixels a frame.
TEST_F(Typewriter, OnALargerFrameLinesAreEnlargedAndPlacedToTheClassicLayout)
{
    ASSERT_TRUE(frame_geometry_set(1280, 800));
    const int made = create_text_lines(&font);
    // Put back before the result is checked, so that a failed assertion does not leave the large
    // geometry to later tests.
    ASSERT_TRUE(frame_geometry_set(320, 200));
    ASSERT_EQ(made, 1);
    const std::string text = text_line_texts[3];
    _kynSurface& line = *text_lines[3];
    ASSERT_EQ(line.width(), TEXT_LINE_WIDTH * 4);
    ASSERT_EQ(line.height(), GLYPH_SIZE * 4);
    for (int y = 0; y < GLYPH_SIZE * 4; ++y)
        for (int x = 0; x < TEXT_LINE_WIDTH * 4; ++x)
            ASSERT_EQ(pixel(line, x, y), expected_pixel(text, x / 4, y / 4)) << "at " << x << "," << y;

    _kynSurface frame(1280, 800, _kynFormat(FORMAT_XRGB8888));
    frame.fill(0);
    frame_current = &frame;
    flash_frames = 0;
    text_line = &line;
    text_alpha = 255;
    text_x = TEXT_START_X + 2;  // two frames on
    ASSERT_TRUE(frame_geometry_set(1280, 800));
    text_draw_current();
    ASSERT_TRUE(frame_geometry_set(320, 200));
    frame_current = nullptr;
    // text_x stays in classic units: 5 + 2 gives 7, and times 4 puts the left edge at 28.
    const int left = (TEXT_START_X + 2) * 4, top = TEXT_LINE_Y * 4;
    for (int y = 0; y < GLYPH_SIZE * 4; ++y)
        for (int x = 0; x < TEXT_LINE_WIDTH * 4; ++x)
            ASSERT_EQ(pixel(frame, left + x, top + y), expected_pixel(text, x / 4, y / 4)) << "at " << x << "," << y;
    EXPECT_EQ(pixel(frame, left - 1, top), 0u);
}

TEST_F(Typewriter, LineIsBlendedAtItsAlphaAndSlidesRight)
{
    ASSERT_EQ(create_text_lines(&font), 1);
    _kynSurface frame(320, 200, _kynFormat(FORMAT_XRGB8888));
    frame.fill(0);
    frame_current = &frame;
    flash_frames = 0;
    text_line = text_lines[0];
    text_alpha = 255;
    text_x = TEXT_START_X;
    text_draw_current();
    const std::string text = text_line_texts[0];
    for (int x = 0; x < TEXT_LINE_WIDTH; ++x)
        for (int y = 0; y < GLYPH_SIZE; ++y)
            ASSERT_EQ(pixel(frame, TEXT_START_X + x, TEXT_LINE_Y + y), expected_pixel(text, x, y))
                << "at " << x << "," << y;
    EXPECT_EQ(text_alpha, 249);
    EXPECT_EQ(text_x, 6);

    // Over black, a half-faded line leaves a grey glyph and black around it.
    frame.fill(0);
    text_alpha = 128;
    text_draw_current();
    // One grey pixel among the white positions of the top row is enough; exact blend values are
    // not pinned down.
    bool grey = false;
    for (int x = 0; x < TEXT_LINE_WIDTH; ++x) {
        const uint32_t p = pixel(frame, 6 + x, TEXT_LINE_Y);
        if (expected_pixel(text, x, 0) == WHITE)
            grey = grey || (p != 0 && p != WHITE);
        else {
            ASSERT_EQ(p, 0u) << "at " << x;
        }
    }
    EXPECT_TRUE(grey);

    flash_frames = 3;
    text_alpha = 200;
    text_draw_current();
    EXPECT_EQ(text_alpha, 200) << "held back while the flash shows";
    flash_frames = 0;
    text_alpha = 0;
    text_draw_current();
    // The 7 comes from the half-faded draw; neither the held-back call nor this one moved the
    // line.
    EXPECT_EQ(text_x, 7) << "a faded line is not drawn";
    frame_current = nullptr;
}

}  // namespace
