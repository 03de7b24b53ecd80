// lifecycle.h: the intro's start-up and shutdown, one sequence for the live
// intro (with its console) and the recording (without one).
#pragma once

#include "intro_steps.h"
#include "music.h"

class _kynPTC;

// Then the textures; with a console, the display at `display_scale`
// (display_open's), or as `open_display` opens it when given (a host's
// window), and its caption; the frame surfaces, the scene, the text and the
// music on `music`; frame_pool's threads: `threads`, or 0 for
// frame_threads_for the frame's size (1 at 320x200). Every failure is
// fatal, reported through the console's box when there is one.
void intro_start_up(_kynPTC* console, int display_scale, music_output music,
                    void (*open_display)(_kynPTC& console) = nullptr, int threads = 0);

// Everything intro_start_up made, in the order that lets each part go:
// the music stops before the console closes and is destroyed after it.
void intro_shut_down(_kynPTC* console);
