// scene.cpp: the intro's scene (not built yet: the steps do nothing).
#include "scene.h"

void scene_set_up() {}
void scene_animate() {}
void scene_draw() {}
void scene_release() {}
