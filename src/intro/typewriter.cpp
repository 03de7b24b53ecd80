// typewriter.cpp: text lines rendered once from the 8x8 font, shown one at a
// time on the music's cue, fading out while they slide right.
#include "typewriter.h"

#include <cstring>

#include "checked_alloc.h"
#include "fatal.h"
#include "frame_geometry.h"
#include "frame_loop.h"
#include "frames.h"
#include "sdlptc_surface.h"
#include "upscale.h"

constexpr uint32_t FONT_BACKGROUND = 0xFF00FF;  // magenta around the glyphs
constexpr uint32_t LINE_BACKGROUND = 0x000000;  // black, keyed out on the frame

constexpr char text_line_texts[TEXT_LINE_COUNT][TEXT_LINE_LENGTH + 1] = {
    "     NULL VECTOR CREW PRESENTS  ",
    "     OUR PRODUCTION NUMBER 7    ",
    "    ALSO KNOWN UNDER TITLE:     ",
    "         SILENT ORBIT           ",
    " DO YOU REMEMBER OUR OLD DEMO   ",
    "        - DEEP DRIFT -          ",
    "THIS ONE IS DEDICATED TO ALL    ",
    "   THE LOVERS OF DEEP DRIFT!    ",
    "     IF YOU REALLY WANT TO      ",
    "  VISIT OUR FANCLUB PAGES AT:   ",
    "  WWW.SILENTORBIT.EXAMPLE.ORG   ",
    "PLEASE ALSO KEEP ON VOTING AT:  ",
    "   WWW.DEMOVOTE.EXAMPLE.ORG     ",
    "THIS IS OUR UNOFFICIAL RELEASE  ",
    "MADE JUST FOR PURE FUN HEHEHE!  ",
    "      AND NOW THE CREDITS:      ",
    "   CODE........... BYTEWEAVER   ",
    "   FONTS.......... PIXELMOTH    ",
    "   MUSIC.......... TAPEHISS     ",
    " TRY TO FIND HIDDEN KEYS:)      ",
    "SEE YOU IN OUR NEXT RELEASE!    ",
    "   (C) NULL VECTOR CREW 2026    ",
};

namespace {

constexpr bool drawable(char c)
{
    if (c == ' ')
        return true;
    for (int i = 0; i < CHARSET_SIZE; ++i)
        if (charset[i] == c)
            return true;
    return false;
}

constexpr bool texts_are_lines()
{
    for (const auto& text : text_line_texts) {
        if (text[TEXT_LINE_LENGTH] != '\0')
            return false;
        for (int p = 0; p < TEXT_LINE_LENGTH; ++p)
            if (text[p] == '\0' || !drawable(text[p]))
                return false;
    }
    return true;
}

}  // namespace

static_assert(texts_are_lines(), "every text line is 32 characters of the font or spaces");

int32_t glyph_x[256];
_kynSurface* text_lines[TEXT_LINE_COUNT];
_kynSurface* font_surface = nullptr;

_kynSurface* text_line = nullptr;
int32_t text_alpha = 0;
int32_t text_x = TEXT_START_X;
int32_t next_text_line = 0;

int build_glyph_table()
{
    for (int32_t& x : glyph_x)
        x = 0;
    for (int i = 0; i < CHARSET_SIZE; ++i)
        glyph_x[static_cast<unsigned char>(charset[i])] = GLYPH_CELL * i;
    return CHARSET_SIZE;
}

void draw_text(_kynSurface* destination, _kynSurface* font, const char* text)
{
    if (!destination || !font || !text)
        return;
    const size_t length = std::strlen(text);
    for (size_t p = 0; p < length; ++p) {
        const unsigned char c = static_cast<unsigned char>(text[p]);
        if (c == ' ')
            continue;
        // A failed glyph blit leaves its cell black.
        font->blit(destination, _kynRect(glyph_x[c], 0, GLYPH_SIZE, GLYPH_SIZE),
                   _kynRect(GLYPH_CELL * static_cast<int32_t>(p), 0, GLYPH_SIZE, GLYPH_SIZE));
    }
}

namespace {

// The line enlarged `scale` times, keyed as the line is; null when it
// cannot be made.
_kynSurface* enlarged_line(_kynSurface* line, int scale)
{
    _kynSurface* big = new (__FILE__, __LINE__, "text surf")
        _kynSurface(TEXT_LINE_WIDTH * scale, GLYPH_SIZE * scale, _kynFormat(FORMAT_XRGB8888), SYSTEM_MEMORY, 0);
    int done = 0;
    if (big->isValid()) {
        const uint8_t* from = static_cast<const uint8_t*>(line->lock());
        uint8_t* to = static_cast<uint8_t*>(big->lock());
        done = from && to &&
               upscale_nearest(from, line->pitch(), TEXT_LINE_WIDTH, GLYPH_SIZE, 4, to, big->pitch(), scale);
        if (to)
            big->unlock();
        if (from)
            line->unlock();
    }
    if (!done) {
        delete big;
        return nullptr;
    }
    big->setColorKey(LINE_BACKGROUND, 0);
    return big;
}

}  // namespace

int create_text_lines(_kynSurface* font)
{
    const int scale = frame_geometry_current().glyph_scale;
    for (int i = 0; i < TEXT_LINE_COUNT; ++i) {
        _kynSurface* line = new (__FILE__, __LINE__, "text surf")
            _kynSurface(TEXT_LINE_WIDTH, GLYPH_SIZE, _kynFormat(FORMAT_XRGB8888), SYSTEM_MEMORY, 0);
        if (!line->isValid()) {
            delete line;
            return 0;
        }
        line->fill(LINE_BACKGROUND);
        line->setColorKey(LINE_BACKGROUND, 0);
        draw_text(line, font, text_line_texts[i]);
        if (scale > 1) {
            _kynSurface* big = enlarged_line(line, scale);
            delete line;
            if (!big)
                return 0;
            line = big;
        }
        delete text_lines[i];
        text_lines[i] = line;
    }
    return 1;
}

void free_text_lines()
{
    text_line = nullptr;
    for (_kynSurface*& line : text_lines) {
        delete line;
        line = nullptr;
    }
}

void text_start(const char* font_resource)
{
    font_surface = new (__FILE__, __LINE__, "font_surface") _kynSurface;
    font_surface->loadResource(font_resource, SYSTEM_MEMORY, 0);
    if (!font_surface->isValid())
        fatal_failure("can't load file from resources! (%s: %s)", font_resource, loadFailureReason());
    if (!font_surface->convert(_kynFormat(FORMAT_XRGB8888)))
        fatal_failure("can't convert surface!");
    font_surface->setColorKey(FONT_BACKGROUND, 0);
    build_glyph_table();
    if (!create_text_lines(font_surface))
        fatal_failure("can't create text lines!");
}

void text_draw_current()
{
    if (!text_line || flash_frames.load(std::memory_order_relaxed) != 0 || text_alpha <= 0)
        return;
    // Placed where the 320x200 line stands; it slides by the glyphs' factor.
    const frame_geometry& g = frame_geometry_current();
    frames_lay_text(text_line, frame_edge(TEXT_START_X, g.scale_x) + (text_x - TEXT_START_X) * g.glyph_scale,
                    frame_edge(TEXT_LINE_Y, g.scale_y), text_alpha);
    text_alpha -= TEXT_FADE_STEP;
    text_x += 1;
}

void music_sync_proc(uint32_t, uint32_t)
{
    flash_frames.store(FLASH_LENGTH, std::memory_order_relaxed);
    if (text_alpha > TEXT_REPLACE_ALPHA)
        return;
    if (next_text_line < 0 || next_text_line >= TEXT_LINE_COUNT)
        next_text_line = 0;
    text_line = text_lines[next_text_line];
    next_text_line = next_text_line + 1 == TEXT_LINE_COUNT ? 0 : next_text_line + 1;
    text_alpha = TEXT_FULL_ALPHA;
    text_x = TEXT_START_X;
}

void text_stop()
{
    free_text_lines();
    delete font_surface;
    font_surface = nullptr;
}
