// png_frame.cpp: PNG writing through libpng with a silent error handler.
#include "png_frame.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "upscale.h"

namespace {

struct png_failure {
    char message[160];
};

void on_error(png_structp png, png_const_charp message)
{
    png_failure* f = static_cast<png_failure*>(png_get_error_ptr(png));
    std::snprintf(f->message, sizeof f->message, "%s", message);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Everything touched after a longjmp lives outside this function, so no
// local needs to be volatile and no destructor is skipped.
int write_rows(png_structp png, png_infop info, FILE* file, const uint32_t* pixels, int pitch, int width,
               int height, int scale, uint32_t* row)
{
    if (setjmp(png_jmpbuf(png)))
        return 0;
    png_init_io(png, file);
    const png_uint_32 out_w = static_cast<png_uint_32>(width) * scale;
    const png_uint_32 out_h = static_cast<png_uint_32>(height) * scale;
    png_set_IHDR(png, info, out_w, out_h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Speed over size: unfiltered rows at deflate's fastest level measured
    // quickest by far, and at most a tenth larger than the best filters.
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_write_info(png, info);
    // 0x00RRGGBB in memory is B, G, R, unused: swap and drop the fourth byte.
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    const uint8_t* src = reinterpret_cast<const uint8_t*>(pixels);
    for (int y = 0; y < height; ++y, src += pitch) {
        upscale_row(reinterpret_cast<const uint32_t*>(src), width, scale, row);
        for (int i = 0; i < scale; ++i)
            png_write_row(png, reinterpret_cast<png_bytep>(row));
    }
    png_write_end(png, nullptr);
    return 1;
}

}  // namespace

int png_frame_write(FILE* file, const uint32_t* pixels, int pitch, int width, int height, int scale,
                    std::string* error)
{
    if (!file || !pixels || width < 1 || height < 1 || scale < 1) {
        *error = "cannot write a frame of that size";
        return 0;
    }
    png_failure failure;
    std::strcpy(failure.message, "libpng failed");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, on_error, on_warning);
    if (!png) {
        *error = "cannot set up libpng";
        return 0;
    }
    png_infop info = png_create_info_struct(png);
    std::vector<uint32_t> row(static_cast<size_t>(width) * scale);
    const int ok = info && write_rows(png, info, file, pixels, pitch, width, height, scale, row.data());
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!ok)
        *error = failure.message;
    return ok;
}
