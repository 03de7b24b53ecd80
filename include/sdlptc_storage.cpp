// sdlptc_storage.cpp: loading images into surfaces from files, streams and
// the program's embedded resources, and saving BMP screenshots.
#include <cstdint>

#include "binfile.h"
#include "mbinfile.h"
#include "resources.h"
#include "sdlptc_imageloader.h"
#include "sdlptc_surface.h"

namespace {

// Each decoder reads from the start of the source, so one source serves the
// three in turn; the weakest probe (TGA has no signature) goes last.
template <typename Source>
int load_any(_kynSurface& target, Source& source, int memoryType)
{
    target.free();
    if (!loadPNG(source, target)) {
        target.free();
        if (!loadBMP(source, target)) {
            target.free();
            if (!loadTGA(source, target))
                target.free();
        }
    }
    // A refused move keeps the loaded system-memory surface.
    if (target.surface && memoryType == VIDEO_MEMORY)
        target.setMemoryType(VIDEO_MEMORY, 0);
    return target.surface ? 1 : 0;
}

}  // namespace

int _kynSurface::loadFile(const char* fileName, int memoryType)
{
    return load_any(*this, fileName, memoryType);
}

int _kynSurface::loadStream(binfile& stream, int memoryType)
{
    return load_any(*this, stream, memoryType);
}

int _kynSurface::loadResource(const char* name, int memoryType, int)
{
    const unsigned char* data = nullptr;
    uint32_t size = 0;
    if (!resource_find("RT_RCDATA", name, &data, &size) || !data || size == 0 || size > INT32_MAX)
        return 0;
    // Read in place: the bytes stay with the executable and are never owned.
    mbinfile stream;
    if (!stream.open(const_cast<unsigned char*>(data), static_cast<int32_t>(size), 0))
        return 0;
    loadStream(stream, memoryType);
    stream.close();
    return surface ? 1 : 0;
}

int _kynSurface::saveBMP(const char* fileName)
{
    if (!surface || !fileName)
        return 0;
    SDL_RWops* file = SDL_RWFromFile(fileName, "wb");
    if (!file)
        return 0;
    return SDL_SaveBMP_RW(surface, file, 1) == 0 ? 1 : 0;
}
