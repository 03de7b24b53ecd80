// sdlptc_storage.cpp: loading images into surfaces and saving screenshots.
#include "sdlptc_surface.h"

int _kynSurface::loadFile(const char*, int)
{
    return 0;
}

int _kynSurface::loadStream(binfile&, int)
{
    return 0;
}

int _kynSurface::loadResource(const char*, int, int)
{
    return 0;
}

int _kynSurface::saveBMP(const char*)
{
    return 0;
}
