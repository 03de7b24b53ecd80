// sdlptc_rwops.cpp: the SDL_RWops bridge over a binfile.
#include "sdlptc_rwops.h"

#include <cstring>

#include "binfile.h"

namespace {

binfile* stream_of(SDL_RWops* context)
{
    return context ? static_cast<binfile*>(context->hidden.unknown.data1) : nullptr;
}

}  // namespace

void sdlptc_rwops_init(SDL_RWops* ops, binfile* stream)
{
    std::memset(ops, 0, sizeof *ops);
    ops->seek = sdlptc_rwops_seek;
    ops->read = sdlptc_rwops_read;
    ops->write = nullptr;
    ops->close = nullptr;
    ops->hidden.unknown.data1 = stream;
}

int sdlptc_rwops_seek(SDL_RWops* context, int offset, int whence)
{
    binfile* stream = stream_of(context);
    if (!stream)
        return -1;
    switch (whence) {
    case 1: return stream->seekRelative(offset);
    case 2: return stream->seekFromEnd(offset);
    default: return stream->seek(offset);
    }
}

int sdlptc_rwops_read(SDL_RWops* context, void* destination, int size, int count)
{
    binfile* stream = stream_of(context);
    if (!stream)
        return 0;
    // A request that cannot be a 32-bit byte count is as short as any.
    int64_t wanted = static_cast<int64_t>(size) * count;
    if (size < 0 || count < 0 || wanted > INT32_MAX)
        return -1;
    int32_t n = static_cast<int32_t>(wanted);
    int32_t got = stream->read(destination, n);
    if (got == n)
        return count;
    // Nothing at all is the end of the data, not an error: SDL's RLE reader
    // loops until a read gives no item, and would spin forever on -1.
    return got == 0 ? 0 : -1;
}
