// sdlptc_storage.cpp: loading images into surfaces from files, streams and
// the program's embedded resources, and saving BMP screenshots.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "binfile.h"
#include "checked_alloc.h"
#include "mbinfile.h"
#include "resources.h"
#include "sbinfile.h"
#include "sdlptc_imageloader.h"
#include "sdlptc_surface.h"

namespace {

char load_reason[160] = "";

int keep_load_reason(const char* reason)
{
    std::snprintf(load_reason, sizeof load_reason, "%s", reason);
    return 0;
}

// Data that begins as a PNG failed in the PNG decoder, which knows why; the
// other decoders keep no reason.
const char* undecodable_reason(binfile& source)
{
    static const uint8_t png_signature[4] = {0x89, 'P', 'N', 'G'};
    uint8_t start[4];
    const bool png = source.seek(0) == 0 && source.read(start, 4) == 4 &&
                     std::memcmp(start, png_signature, 4) == 0;
    return png ? pngFailureReason() : "not a PNG, BMP or TGA image";
}

const char* undecodable_reason(const char* fileName)
{
    sbinfile file;
    if (!fileName)
        return "no file name";
    errno = 0;
    if (!file.open(fileName, OPEN_READ))
        return errno ? std::strerror(errno) : "cannot be opened";
    return undecodable_reason(file);
}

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
            if (!loadTGA(source, target)) {
                target.free();
                return keep_load_reason(undecodable_reason(source));
            }
        }
    }
    // A refused move keeps the loaded system-memory surface.
    if (target.surface && memoryType == VIDEO_MEMORY)
        target.setMemoryType(VIDEO_MEMORY, 0);
    return target.surface ? 1 : 0;
}

char save_reason[256] = "";
unsigned temporary_serial = 0;  // tells apart the temporaries of one process

int keep_save_reason(const char* step, const char* fileName, int error)
{
    std::snprintf(save_reason, sizeof save_reason, "%s %s: %s", step, fileName,
                  error ? std::strerror(error) : "failed");
    return 0;
}

// Room for SDL's largest BMP of the surface: the file and the longest info
// header, a full palette, and rows of up to four bytes a pixel padded to a
// multiple of four.
size_t bmp_bound(const SDL_Surface* surface)
{
    const size_t row = (static_cast<size_t>(surface->w) * 4 + 3) & ~size_t(3);
    return 14 + 124 + 256 * 4 + row * static_cast<size_t>(surface->h);
}

// The whole file in memory first: writing the file itself then has only
// system calls to fail, each with its own reason.
bool encode_bmp(SDL_Surface* surface, uint8_t** bytes, size_t* length)
{
    const size_t bound = bmp_bound(surface);
    if (bound > INT32_MAX)
        return false;
    uint8_t* block = static_cast<uint8_t*>(checked_malloc(bound, __FILE__, __LINE__, "bmp file"));
    SDL_RWops* memory = SDL_RWFromMem(block, static_cast<int>(bound));
    const bool saved = memory && SDL_SaveBMP_RW(surface, memory, 0) == 0;
    const int end = memory ? SDL_RWtell(memory) : -1;
    if (memory)
        SDL_RWclose(memory);
    if (!saved || end <= 0) {
        checked_free(block, __FILE__, __LINE__);
        return false;
    }
    *bytes = block;
    *length = static_cast<size_t>(end);
    return true;
}

// A name of our own next to fileName, created exclusively (never an existing
// file or link); the mode is what a plain create gives, as SDL's writer did.
int create_temporary(const std::string& fileName, std::string* temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = fileName + ".tmp-" + std::to_string(getpid()) + "-" +
                     std::to_string(temporary_serial++);
        const int fd = open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool write_all(int fd, const uint8_t* bytes, size_t length)
{
    while (length > 0) {
        const ssize_t n = write(fd, bytes, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Writes, flushes to the disk (a full disk may only say so here) and closes
// the temporary file, then renames it over fileName. On failure the
// temporary is removed and errno tells why.
bool replace_file(const char* fileName, const uint8_t* bytes, size_t length, const char** step)
{
    std::string temporary;
    *step = "creating a file next to";
    const int fd = create_temporary(fileName, &temporary);
    if (fd < 0)
        return false;
    bool ok = true;
    int error = 0;
    auto check = [&](bool done, const char* what) {
        if (ok && !done) {
            ok = false;
            *step = what;
            error = errno;
        }
    };
    check(write_all(fd, bytes, length), "writing");
    check(fsync(fd) == 0, "flushing");
    check(close(fd) == 0, "closing");
    if (ok)
        check(rename(temporary.c_str(), fileName) == 0, "renaming over");
    if (!ok) {
        unlink(temporary.c_str());
        errno = error;
    }
    return ok;
}

}  // namespace

const char* loadFailureReason()
{
    return load_reason;
}

const char* saveBMPFailureReason()
{
    return save_reason;
}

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
    if (!resource_find("RT_RCDATA", name, &data, &size) || !data)
        return keep_load_reason("not among the program's resources");
    if (size == 0 || size > INT32_MAX)
        return keep_load_reason(size == 0 ? "an empty resource" : "a resource too large to read");
    // Read in place: the bytes stay with the executable and are never owned.
    mbinfile stream;
    if (!stream.open(const_cast<unsigned char*>(data), static_cast<int32_t>(size), 0))
        return keep_load_reason("its bytes cannot be read");
    loadStream(stream, memoryType);
    stream.close();
    return surface ? 1 : 0;
}

int _kynSurface::saveBMP(const char* fileName)
{
    if (!fileName)
        return keep_save_reason("saving", "(no name)", EINVAL);
    if (!surface)
        return keep_save_reason("saving an empty surface as", fileName, 0);
    uint8_t* bytes = nullptr;
    size_t length = 0;
    if (!encode_bmp(surface, &bytes, &length))
        return keep_save_reason("encoding", fileName, 0);
    const char* step = "";
    const bool saved = replace_file(fileName, bytes, length, &step);
    const int error = errno;
    checked_free(bytes, __FILE__, __LINE__);
    return saved ? 1 : keep_save_reason(step, fileName, error);
}
