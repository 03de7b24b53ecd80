// screenshot.h: S saves the current frame.
#pragma once

void screenshot_save();
