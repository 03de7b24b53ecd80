// imageloader_fuzz.cpp: every decoder, and the loader that tries them in
// turn, over a memory stream of arbitrary bytes. A decoder answers 1 with a
// readable surface or 0 with the target empty.
#include <cstdint>
#include <cstdlib>

#include <SDL.h>

#include "mbinfile.h"
#include "sdlptc_imageloader.h"
#include "sdlptc_surface.h"

namespace {

// Reads every byte the surface claims to hold, so a surface that lies
// about its size shows up under the sanitizers.
void touch_pixels(_kynSurface& s)
{
    const uint8_t* p = static_cast<const uint8_t*>(s.lock());
    if (!p)
        std::abort();
    const long long rowBytes = static_cast<long long>(s.width()) * s.bytesPerPixel();
    volatile uint8_t sink = 0;
    for (int y = 0; y < s.height(); ++y)
        for (long long x = 0; x < rowBytes; ++x)
            sink = sink ^ p[y * static_cast<long long>(s.pitch()) + x];
    s.unlock();
}

void check(int loaded, _kynSurface& target)
{
    if (!loaded) {
        if (target.surface)
            std::abort();  // a failed decoder must leave the target empty
        return;
    }
    if (!target.surface)
        std::abort();
    touch_pixels(target);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    static bool started = SDL_Init(0) == 0;
    (void)started;
    mbinfile stream;
    stream.open(const_cast<uint8_t*>(data), static_cast<int32_t>(size), 0);

    int (*const decoders[])(binfile&, _kynSurface&) = {loadPNG, loadBMP, loadTGA};
    for (auto decode : decoders) {
        _kynSurface target;
        target.create(3, 3, _kynFormat(FORMAT_XRGB8888));
        stream.seek(static_cast<int32_t>(size / 2));  // decoders start at 0 on their own
        check(decode(stream, target), target);
    }
    _kynSurface any;
    check(any.loadStream(stream, SYSTEM_MEMORY), any);
    stream.close();
    return 0;
}
