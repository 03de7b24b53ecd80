// screenshot.cpp: S writes the current frame surface to "screenshot.bmp".
#include "screenshot.h"

#include "frames.h"
#include "messages.h"
#include "sdlptc_surface.h"

void screenshot_save()
{
    // A failed save is not worth stopping the intro for; the previous
    // screenshot stays and one line says why.
    if (frame_current && !frame_current->saveBMP("screenshot.bmp"))
        console_diagnostic("\n screenshot not saved: %s", saveBMPFailureReason());
}
