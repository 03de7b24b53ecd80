// intro_steps.h: what every way of running the intro does alike, the live
// intro, the recording and the browser's page: the preparation before
// anything is shown, and the steps that compose and show a frame.
#pragma once

struct frame_loop_io;

// First: the tables, the banner and the texture arena, before the live
// intro makes its console.
void intro_prepare();

// The steps that compose and show a frame, the same live and recorded:
// scene, blend, flash, text, fade, music fade, presentation and cues. The
// clock, keys, screenshot and rest are the caller's.
void intro_frame_steps(frame_loop_io* io);
