// sdlptc_imageloader.cpp: the PNG, BMP and TGA decoders.
#include "sdlptc_imageloader.h"

// The browser build decodes no PNG: its pictures come as TGA made at build
// time by this decoder.
#ifndef SILENT_NO_PNG
#include <png.h>
#endif

#include <csetjmp>
#include <cstdio>

#include "binfile.h"
#include "checked_alloc.h"
#include "sbinfile.h"
#include "sdlptc_rwops.h"
#include "sdlptc_surface.h"

namespace {

uint32_t le16(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8;
}

uint32_t le32(const uint8_t* bytes)
{
    return le16(bytes) | le16(bytes + 2) << 16;
}

// Refuses dimensions whose pixels could not be held, before anything is
// allocated for them.
bool size_acceptable(int64_t width, int64_t height, int64_t bytesPerPixel)
{
    return width > 0 && height > 0 && width <= IMAGE_MAX_SIDE && height <= IMAGE_MAX_SIDE &&
           width * height * bytesPerPixel <= IMAGE_MAX_BYTES;
}

int load_file(const char* fileName, _kynSurface& target, int (*decode)(binfile&, _kynSurface&))
{
    sbinfile file;
    if (!file.open(fileName, OPEN_READ))
        return 0;
    target.free();
    int loaded = decode(file, target);
    file.close();
    return loaded;
}

// ---- PNG ----
#ifndef SILENT_NO_PNG

// Why the last PNG decode failed; libpng's handlers below keep it here
// instead of printing it.
char png_reason[128] = "";

void keep_png_reason(const char* message)
{
    while (message && *message == '\n')
        ++message;
    std::snprintf(png_reason, sizeof png_reason, "%s", message ? message : "");
}

// An error handler must not return to libpng, which would then print the
// message with its own handler.
[[noreturn]] void png_error_silently(png_structp png, png_const_charp message)
{
    keep_png_reason(message);
    png_longjmp(png, 1);
}

// Warnings do not stop decoding; an error that follows carries the reason.
void png_warning_silently(png_structp, png_const_charp) {}

void png_read_stream(png_structp png, png_bytep destination, png_size_t length)
{
    binfile* stream = static_cast<binfile*>(png_get_io_ptr(png));
    if (!stream)
        png_error(png, "\npng: not valid callback file ptr!");
    const int32_t wanted = static_cast<int32_t>(length);
    if (length > INT32_MAX || stream->read(destination, wanted) != wanted)
        png_error(png, "\npng: fatal error reading png file!");
}

void install_png_palette(_kynSurface& target, const png_color* colours, int count)
{
    _kynPalette palette;
    uint32_t* entries = palette.lock();
    if (count > PALETTE_ENTRIES)
        count = PALETTE_ENTRIES;
    for (int i = 0; entries && i < count; ++i)
        entries[i] = colours[i].red * 65536u + colours[i].green * 256u + colours[i].blue;
    palette.unlock();
    target.setPalette(palette);
}

// Everything from here may end in png_error, which returns to the setjmp
// below: only plain locals live in this frame, and those read after the
// jump are volatile.
int decode_png(png_structp png, png_infop info, binfile& stream, _kynSurface& target)
{
    png_bytep* volatile rows = nullptr;
    volatile int locked = 0;
    if (setjmp(png_jmpbuf(png))) {
        if (rows)
            checked_free(rows, __FILE__, __LINE__);
        if (locked)
            target.unlock();
        png_structp read = png;
        png_infop header = info;
        png_destroy_read_struct(&read, &header, nullptr);
        target.free();
        return 0;
    }

    png_set_read_fn(png, &stream, png_read_stream);
    png_set_sig_bytes(png, 4);
    png_set_user_limits(png, IMAGE_MAX_SIDE, IMAGE_MAX_SIDE);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // Mutated inputs rarely keep their checksums; let them reach the decoder.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
#endif
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colourType = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, nullptr, nullptr, nullptr);

    if (depth == 16)
        png_set_strip_16(png);
    else if (depth == 1 || depth == 2 || depth == 4)
        png_set_packing(png);
    else if (depth != 8)
        png_error(png, "\npng: bad image bit depth");
    if (colourType == PNG_COLOR_TYPE_RGB || colourType == PNG_COLOR_TYPE_RGB_ALPHA)
        png_set_bgr(png);
    // Rows of interlaced images are assembled by png_read_image.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    int formatId;
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE: formatId = FORMAT_INDEX8; break;
    case PNG_COLOR_TYPE_RGB: formatId = FORMAT_RGB888; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: formatId = FORMAT_XRGB8888; break;
    default: png_error(png, "\npng: bad image color type");
    }

    const png_size_t rowBytes = png_get_rowbytes(png, info);
    if (!size_acceptable(width, height, _kynFormat(formatId).bytes()) ||
        static_cast<int64_t>(rowBytes) * height > IMAGE_MAX_BYTES)
        png_error(png, "\npng: image too large");
    if (!target.create(static_cast<int>(width), static_cast<int>(height), _kynFormat(formatId),
                       SYSTEM_MEMORY, 0))
        png_error(png, "\npng: error initializing surface");

    if (png_get_valid(png, info, PNG_INFO_PLTE)) {
        png_colorp colours = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &colours, &count);
        if (!colours)
            png_error(png, "\npng: error locking palette");
        install_png_palette(target, colours, count);
    }
    if (colourType == PNG_COLOR_TYPE_GRAY) {
        _kynPalette grey;
        grey.setGreyscale();
        target.setPalette(grey);
    }

    if (rowBytes > static_cast<png_size_t>(target.pitch()))
        png_error(png, "\npng: image pitch too short");
    png_bytep pixels = static_cast<png_bytep>(target.lock());
    if (!pixels)
        png_error(png, "\npng: error locking surface");
    locked = 1;

    rows = static_cast<png_bytep*>(
        checked_calloc(height, sizeof(png_bytep), __FILE__, __LINE__, "png_row_pointers"));
    const size_t pitch = static_cast<size_t>(target.pitch());
    for (png_uint_32 i = 0; i < height; ++i)
        rows[i] = pixels + i * pitch;
    png_read_image(png, rows);
    checked_free(rows, __FILE__, __LINE__);
    rows = nullptr;
    target.unlock();
    locked = 0;

    png_read_end(png, nullptr);
    png_structp read = png;
    png_infop header = info;
    png_destroy_read_struct(&read, &header, nullptr);
    return 1;
}

#endif  // SILENT_NO_PNG

// ---- TGA ----

int tga_pixel_format(int bits)
{
    switch (bits) {
    case 8: return FORMAT_INDEX8;
    case 16: return FORMAT_XRGB1555;
    case 24: return FORMAT_RGB888;
    case 32: return FORMAT_XRGB8888;
    default: return 0;
    }
}

int tga_entry_format(int bits)
{
    return bits == 8 ? 0 : tga_pixel_format(bits);
}

// Reads `count` colour-map entries at `offset` through a one-row surface of
// their own format, converted to 0x00RRGGBB, into the target's palette.
bool read_tga_colour_map(binfile& stream, _kynSurface& target, int32_t offset, int count,
                         int entryFormat)
{
    _kynSurface* entries = new (__FILE__, __LINE__, "tga colour map") _kynSurface;
    bool ok = entries->create(count, 1, _kynFormat(entryFormat), SYSTEM_MEMORY, 0);
    if (ok) {
        uint8_t* bytes = static_cast<uint8_t*>(entries->lock());
        const int32_t length = count * _kynFormat(entryFormat).bytes();
        ok = bytes && stream.seek(offset) == offset && stream.read(bytes, length) == length;
        if (bytes)
            entries->unlock();
    }
    ok = ok && entries->convert(_kynFormat(FORMAT_XRGB8888));
    if (ok) {
        const uint32_t* words = static_cast<const uint32_t*>(entries->lock());
        ok = words != nullptr && entries->width() >= count;
        if (ok) {
            _kynPalette palette;
            uint32_t* colours = palette.lock();
            for (int i = 0; colours && i < count; ++i)
                colours[i] = words[i] & 0x00FFFFFF;
            palette.unlock();
            target.setPalette(palette);
        }
        if (words)
            entries->unlock();
    }
    delete entries;
    return ok;
}

int decode_tga(binfile& stream, _kynSurface& target)
{
    if (stream.seek(0) != 0)
        return 0;
    uint8_t header[18];
    if (stream.read(header, 18) != 18)
        return 0;
    const int idLength = header[0];
    const int mapType = header[1];
    const int imageType = header[2];
    const int mapLength = static_cast<int>(le16(header + 5));
    const int entryBits = header[7];
    const int width = static_cast<int>(le16(header + 12));
    const int height = static_cast<int>(le16(header + 14));
    const int depth = header[16];
    const bool topDown = (header[17] & 0x20) != 0;

    const int formatId = tga_pixel_format(depth);
    if (!formatId || (imageType != 1 && imageType != 2))
        return 0;
    const bool hasMap = mapType != 0 && mapLength != 0;
    const int entryFormat = tga_entry_format(entryBits);
    if (hasMap && (mapLength > 256 || !entryFormat))
        return 0;
    const int32_t mapOffset = 18 + idLength;
    const int32_t pixelOffset = mapOffset + (mapType ? mapLength * entryBits / 8 : 0);
    const int64_t rowBytes = static_cast<int64_t>(width) * (depth / 8);
    // Pixels the stream cannot hold would fail to read anyway; refusing them
    // first keeps a lying header from allocating their surface.
    if (!size_acceptable(width, height, depth / 8) ||
        pixelOffset + rowBytes * height > stream.length())
        return 0;

    if (!target.create(width, height, _kynFormat(formatId), SYSTEM_MEMORY, 0))
        return 0;
    if (hasMap && !read_tga_colour_map(stream, target, mapOffset, mapLength, entryFormat)) {
        target.free();
        return 0;
    }
    uint8_t* pixels = static_cast<uint8_t*>(target.lock());
    if (!pixels) {
        target.free();
        return 0;
    }
    const int64_t pitch = target.pitch();
    bool ok = rowBytes <= pitch && stream.seek(pixelOffset) == pixelOffset;
    for (int i = 0; ok && i < height; ++i) {
        const int row = topDown ? i : height - 1 - i;
        const int32_t length = static_cast<int32_t>(rowBytes);
        ok = stream.read(pixels + row * pitch, length) == length;
    }
    target.unlock();
    if (!ok) {
        target.free();
        return 0;
    }
    return 1;
}

// ---- BMP ----

// SDL's reader sizes its allocations from header fields it reads without
// checking that they arrived, and allocates the whole surface before it
// reads a pixel. So a BMP header must be complete and its sizes and colour
// count sane before SDL sees it; data without the BMP magic is left to SDL,
// which refuses it before allocating anything.
bool bmp_header_acceptable(binfile& stream)
{
    uint8_t file[18];
    if (stream.seek(0) != 0 || stream.read(file, 2) != 2 || file[0] != 'B' || file[1] != 'M')
        return true;
    if (stream.read(file + 2, 16) != 16)
        return false;
    const uint32_t infoSize = le32(file + 14);
    int64_t width;
    int64_t height;
    int64_t colours = 0;
    uint32_t bits;
    uint8_t info[36];
    if (infoSize == 12) {
        if (stream.read(info, 8) != 8)
            return false;
        width = le16(info);
        height = le16(info + 2);
        bits = le16(info + 6);
    } else if (infoSize >= 40 && infoSize <= 256) {
        if (stream.read(info, 36) != 36)
            return false;
        width = static_cast<int32_t>(le32(info));
        height = static_cast<int32_t>(le32(info + 4));
        bits = le16(info + 10);
        colours = le32(info + 28);
    } else {
        return false;
    }
    if (height < 0)
        height = -height;
    // The colour count sizes a palette only where there is one; deeper
    // images may carry any count, and SDL ignores it.
    return size_acceptable(width, height, 4) && (bits > 8 || colours <= 256);
}

}  // namespace

#ifndef SILENT_NO_PNG
int loadPNG(binfile& stream, _kynSurface& target)
{
    target.free();
    png_byte signature[4];
    if (stream.seek(0) != 0 || stream.read(signature, 4) != 4 ||
        png_sig_cmp(signature, 0, 4) != 0) {
        keep_png_reason("png: no PNG signature");
        return 0;
    }
    keep_png_reason("");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_error_silently,
                                             png_warning_silently);
    if (!png) {
        keep_png_reason("png: no memory for the decoder");
        return 0;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        keep_png_reason("png: no memory for the decoder");
        return 0;
    }
    return decode_png(png, info, stream, target);
}

const char* pngFailureReason()
{
    return png_reason;
}

#else
int loadPNG(binfile&, _kynSurface& target)
{
    target.free();
    return 0;
}

const char* pngFailureReason()
{
    return "png: no PNG decoder in this build";
}
#endif

int loadPNG(const char* fileName, _kynSurface& target)
{
    return load_file(fileName, target, loadPNG);
}

int loadBMP(binfile& stream, _kynSurface& target)
{
    target.free();
    if (!bmp_header_acceptable(stream))
        return 0;
    stream.seek(0);
    SDL_RWops ops;
    sdlptc_rwops_init(&ops, &stream);
    target.surface = SDL_LoadBMP_RW(&ops, 0);
    return target.surface ? 1 : 0;
}

int loadBMP(const char* fileName, _kynSurface& target)
{
    return load_file(fileName, target, loadBMP);
}

int loadTGA(binfile& stream, _kynSurface& target)
{
    target.free();
    return decode_tga(stream, target);
}

int loadTGA(const char* fileName, _kynSurface& target)
{
    return load_file(fileName, target, loadTGA);
}
