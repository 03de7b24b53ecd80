// screenshot.cpp: screenshot (not built yet: does nothing).
#include "screenshot.h"

void screenshot_save() {}
