// scene.h: the intro's scene: set-up, per-frame animation and drawing.
#pragma once

void scene_set_up();
void scene_animate();
void scene_draw();
void scene_release();
