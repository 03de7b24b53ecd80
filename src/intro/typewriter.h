// typewriter.h: the 8x8 font, the 22 pre-rendered text lines and the music
// cue that flashes the screen and brings up the next line.
#pragma once

#include <cstdint>

class _kynSurface;

// The font image's characters, in image order; glyph i is at x 9 * i.
constexpr char charset[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ.?!-:'1234567890*$#@()";
constexpr int CHARSET_SIZE = sizeof charset - 1;
constexpr int GLYPH_SIZE = 8;   // pixels of a glyph, either way
constexpr int GLYPH_CELL = 9;   // a glyph and its spacing column

constexpr int TEXT_LINE_COUNT = 22;
constexpr int TEXT_LINE_LENGTH = 32;  // characters of a line
constexpr int TEXT_LINE_WIDTH = TEXT_LINE_LENGTH * GLYPH_CELL;
constexpr int TEXT_LINE_Y = 170;     // where lines are drawn on the frame
constexpr int TEXT_START_X = 5;
constexpr int TEXT_FULL_ALPHA = 255;
constexpr int TEXT_FADE_STEP = 6;    // alpha less per frame
constexpr int TEXT_REPLACE_ALPHA = 50;  // a cue replaces the line at or below this

// Font x of each character code (as an unsigned byte); 0 (the glyph of A)
// for codes outside the charset.
extern int32_t glyph_x[256];
extern const char text_line_texts[TEXT_LINE_COUNT][TEXT_LINE_LENGTH + 1];
extern _kynSurface* text_lines[TEXT_LINE_COUNT];
extern _kynSurface* font_surface;

// The line being shown; written by the music cue, which the frame loop runs
// on its own thread.
extern _kynSurface* text_line;
extern int32_t text_alpha;
extern int32_t text_x;
extern int32_t next_text_line;

// Fills glyph_x; the number of characters in the charset.
int build_glyph_table();
// Renders every text into its own 288x8 surface, enlarged by the glyph
// factor of frame_geometry_current: 1, or 0 as soon as one cannot be
// created (the lines made so far stay).
int create_text_lines(_kynSurface* font);
// Destroys every line surface; entries become null. Also hides the line
// being shown, which pointed into them.
void free_text_lines();
// Draws `text` into `destination` from its top-left corner, glyph by glyph.
void draw_text(_kynSurface* destination, _kynSurface* font, const char* text);

// The font image among the program's resources.
constexpr const char* FONT_RESOURCE = "FONTS8X8";

// Start-up: load and key the font, build the table and the lines.
void text_start(const char* font_resource = FONT_RESOURCE);
// Frame step: the line being shown, onto frame_current, one fade step on.
void text_draw_current();
// The music cue: flash, and bring up the next line once this one has faded.
// On the frame loop's thread only.
void music_sync_proc(uint32_t handle, uint32_t data);
// Shutdown: the lines, then the font.
void text_stop();
