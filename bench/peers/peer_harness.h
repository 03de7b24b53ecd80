// peer_harness.h: runs our scene renderer and one peer renderer on the same
// dumped frames, alternating frame by frame, as Google Benchmark cases.
#pragma once

#include <cstdint>
#include <string>

#include "scene_dump_format.h"

// A renderer that draws the dumped frames into a 32-bit target of the dump's
// frame size.
class frame_renderer {
public:
    virtual ~frame_renderer() = default;
    virtual const char* name() const = 0;
    // Builds what the renderer needs from the dump; false with a reason.
    virtual bool init(const scene_dump::file& dump, std::string& why) = 0;
    // Untimed work before each timed render of frame k (restoring state).
    virtual void prepare(size_t k) { (void)k; }
    // Draws frame k of the dump; when it returns the pixels are in memory.
    virtual void render(size_t k) = 0;
    // Leaves out the polygons of the unlit textured mode (the sky, which
    // covers every pixel) from the following renders, so that a pixel count
    // sees the lit objects and the dots.
    virtual void skip_unlit(bool skip) = 0;
    // Asks the renderer to draw on `threads` threads; returns the number it
    // will use.
    virtual int use_threads(int threads) { (void)threads; return 1; }
    // Fills the target with a value no drawing writes (for pixel counts).
    virtual void clear_for_count() = 0;
    // The target, the dump's width x height pixels, rows top first, `stride`
    // pixels apart.
    virtual const uint32_t* pixels(int& stride) = 0;
};

// Our renderer, replaying each dumped world state through scene_render.
frame_renderer* make_our_renderer();

// The program's entry for a peer binary: loads the dump named by --dump=,
// checks pixel coverage, writes PPM pictures to --pictures= if given (of
// every frame, or of the dumped frame --picture-frame= names), and runs the
// alternating benchmarks: --alternations= pairs per frame (300) after
// --warm-up= pairs (at least 20 and a tenth of the pairs), ours on
// --threads= threads (1) where it can. Google Benchmark flags pass through.
int peer_main(int argc, char** argv, frame_renderer* peer);
