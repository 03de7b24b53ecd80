// Cost of the text lines: rendering all 22 at start-up, and the alpha
// blended line blit of each frame.
#include <benchmark/benchmark.h>

#include "frames.h"
#include "frame_loop.h"
#include "sdlptc_surface.h"
#include "typewriter.h"

namespace {

// Times building and drawing text lines from one shared font surface, which is loaded, converted,
// colour-keyed and given its glyph table on first use, then kept for the whole process. Each
// benchmark frees the lines it creates.
_kynSurface* embedded_font()
{
    static _kynSurface* font = [] {
        auto* f = new _kynSurface;
        f->loadResource("FONTS8X8", SYSTEM_MEMORY, 0);
        f->convert(_kynFormat(FORMAT_XRGB8888));
        f->setColorKey(0xFF00FF, 0);
        build_glyph_table();
        return f;
    }();
    return font;
}

void BM_create_text_lines(benchmark::State& state)
{
    _kynSurface* font = embedded_font();
    for (auto _ : state) {
        create_text_lines(font);
        // Freed inside the timed loop, so the figure covers release as well as creation.
        free_text_lines();
    }
}
BENCHMARK(BM_create_text_lines);

void BM_text_draw_current(benchmark::State& state)
{
    create_text_lines(embedded_font());
    _kynSurface frame(320, 200, _kynFormat(FORMAT_XRGB8888));
    frame.fill(0x204060);
    frame_current = &frame;
    flash_frames = 0;
    for (auto _ : state) {
        // Set again on every pass, so each draw starts from the same state.
        text_line = text_lines[0];
        text_alpha = 128;
        text_x = TEXT_START_X;
        text_draw_current();
    }
    // The global points at a local surface and must not outlive it.
    frame_current = nullptr;
    free_text_lines();
}
BENCHMARK(BM_text_draw_current);

}  // namespace
