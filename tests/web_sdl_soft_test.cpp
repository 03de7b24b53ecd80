// web_sdl_soft_test.cpp: the browser build's SDL surfaces against the native
// SDL, operation for operation, on the kinds of surface the intro uses: every
// source, destination and alpha value of a blend, colour-keyed copies, fills
// and the conversions of its pictures. The colours must come out the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sdl_soft.h"

namespace {

// The tests run the same operation on an SDL surface and on its soft_SDL_ counterpart, then
// compare what comes out. surface_pair creates both surfaces, paint gives them identical raw
// pixels, and compare_colours decodes them to RGB and reports the first difference as text. State
// such as a colour key, an alpha or a palette has to be set on both sides before the blit or
// conversion, or the results differ for that reason alone. The BMP test has no such pair: the soft
// side writes the picture and SDL's own reader decodes it.
constexpr Uint32 R = 0xFF0000, G = 0xFF00, B = 0xFF;

// One surface of each kind, with the same bytes.
struct surface_pair {
    SDL_Surface* real;
    SDL_Surface* soft;
    // The alpha mask is 0, so pixels carry no alpha of their own and a blend depends on the
    // surface alpha alone.
    surface_pair(int w, int h, int depth, Uint32 r, Uint32 g, Uint32 b)
        : real(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, depth, r, g, b, 0)),
          soft(soft_SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, depth, r, g, b, 0))
    {
    }
    ~surface_pair()
    {
        SDL_FreeSurface(real);
        soft_SDL_FreeSurface(soft);
    }
    // A copy would free both surfaces a second time in its destructor.
    surface_pair(const surface_pair&) = delete;
    surface_pair& operator=(const surface_pair&) = delete;

    // Fills both with fill(x, y), a raw pixel value.
    void paint(const std::function<Uint32(int, int)>& fill)
    {
        // fill runs over the whole real surface and then over the soft one, so it must depend on x
        // and y only; a counter kept inside it would give the two different pictures.
        for (SDL_Surface* s : {real, soft})
            for (int y = 0; y < s->h; ++y)
                for (int x = 0; x < s->w; ++x) {
                    uint8_t* p = static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
                    const Uint32 v = fill(x, y);
                    // Only the pixel's own bytes are written: four would spill into the next pixel
                    // at 8 or 24 bits, and past the buffer at the last one.
                    std::memcpy(p, &v, s->format->BytesPerPixel);
                }
    }
};

// The colours of two surfaces, pixel by pixel: "" when equal, else the first
// that differs.
std::string compare_colours(SDL_Surface* real, SDL_Surface* soft)
{
    // A null surface also ends here with a non-empty text, so a failed creation or conversion
    // fails the test instead of being dereferenced.
    if (!real || !soft || real->w != soft->w || real->h != soft->h)
        return "surfaces of different sizes";
    for (int y = 0; y < real->h; ++y)
        for (int x = 0; x < real->w; ++x) {
            // The copies below fill one to four bytes, so the rest must start at zero for the
            // value to be a valid pixel.
            Uint32 a = 0, b = 0;
            std::memcpy(&a, static_cast<uint8_t*>(real->pixels) + y * real->pitch + x * real->format->BytesPerPixel,
                        real->format->BytesPerPixel);
            std::memcpy(&b, static_cast<uint8_t*>(soft->pixels) + y * soft->pitch + x * soft->format->BytesPerPixel,
                        soft->format->BytesPerPixel);
            Uint8 ar, ag, ab, br, bg, bb;
            // Each value is decoded through its own surface's format, so raw values that differ
            // but stand for the same colour count as equal.
            SDL_GetRGB(a, real->format, &ar, &ag, &ab);
            soft_SDL_GetRGB(b, soft->format, &br, &bg, &bb);
            if (ar != br || ag != bg || ab != bb) {
                char text[128];
                std::snprintf(text, sizeof text, "(%d, %d): SDL %02x%02x%02x, ours %02x%02x%02x", x, y, ar, ag, ab,
                              br, bg, bb);
                return text;
            }
        }
    return "";
}

// Source red and blue run along x, destination's along y: every pair of
// channel values meets once.
Uint32 source_pixel(int x, int y) { return Uint32(x) << 16 | Uint32(y) << 8 | Uint32(x); }
Uint32 destination_pixel(int x, int y) { return Uint32(y) << 16 | Uint32(x) << 8 | Uint32(y); }

struct blend_case {
    const char* name;
    bool keyed;
};

class SoftBlend : public ::testing::TestWithParam<blend_case> {};

TEST_P(SoftBlend, EveryAlphaBlendsAsSDLDoes)
{
    for (int alpha = 0; alpha < 256; ++alpha) {
        // A blit changes the destination, and key and alpha stay on the source, so each alpha
        // value starts from new surfaces.
        surface_pair src(256, 256, 32, R, G, B), dst(256, 256, 32, R, G, B);
        src.paint(source_pixel);
        dst.paint(destination_pixel);
        if (GetParam().keyed) {
            // The key is a colour of the source, so that some pixels are kept out.
            SDL_SetColorKey(src.real, SDL_SRCCOLORKEY, source_pixel(7, 9));
            // The key is 0x070907, which the source holds at (7, 9); with the offset used below,
            // the destination must keep its own colour at (10, 7).
            soft_SDL_SetColorKey(src.soft, SDL_SRCCOLORKEY, source_pixel(7, 9));
        }
        SDL_SetAlpha(src.real, SDL_SRCALPHA, Uint8(alpha));
        soft_SDL_SetAlpha(src.soft, SDL_SRCALPHA, Uint8(alpha));
        // The offset forces clipping on two sides: the 256 x 256 source loses its top two rows and
        // its last three columns. SDL writes the clipped rectangle back, here {3, 0, 253, 254},
        // which is why each call gets its own copy and the four fields are compared afterwards.
        SDL_Rect a = {3, -2, 0, 0}, b = a;
        SDL_UpperBlit(src.real, nullptr, dst.real, &a);
        soft_SDL_UpperBlit(src.soft, nullptr, dst.soft, &b);
        ASSERT_EQ(compare_colours(dst.real, dst.soft), "") << "alpha " << alpha;
        ASSERT_EQ(a.x, b.x);
        ASSERT_EQ(a.y, b.y);
        ASSERT_EQ(a.w, b.w);
        ASSERT_EQ(a.h, b.h);
    }
}

INSTANTIATE_TEST_SUITE_P(Surfaces, SoftBlend,
                         ::testing::Values(blend_case{"SurfaceAlpha", false}, blend_case{"KeyAndSurfaceAlpha", true}),
                         [](const ::testing::TestParamInfo<blend_case>& i) { return i.param.name; });

TEST(SoftSurfaces, KeyedCopyOfAPartLeavesTheKeyOut)
{
    surface_pair src(64, 16, 32, R, G, B), dst(40, 30, 32, R, G, B);
    // Two pixels in three hold the key. Source (5, 2) has the sum 7 and is left out, while (7, 2)
    // has the sum 9 and is copied as 0x070207.
    src.paint([](int x, int y) { return (x + y) % 3 ? Uint32(0xFF00FF) : source_pixel(x, y); });
    dst.paint(destination_pixel);
    SDL_SetColorKey(src.real, SDL_SRCCOLORKEY, 0xFF00FF);
    soft_SDL_SetColorKey(src.soft, SDL_SRCCOLORKEY, 0xFF00FF);
    // Only 20 columns and 5 rows fit between (20, 25) and the corner of the 40 x 30 destination,
    // so the 30 x 12 part is cut to 20 x 5.
    SDL_Rect from = {5, 2, 30, 12}, a = {20, 25, 0, 0}, b = a;
    SDL_UpperBlit(src.real, &from, dst.real, &a);
    soft_SDL_UpperBlit(src.soft, &from, dst.soft, &b);
    EXPECT_EQ(compare_colours(dst.real, dst.soft), "");
    EXPECT_EQ(a.w, b.w);
    EXPECT_EQ(a.h, b.h);
}

TEST(SoftSurfaces, FillsAClippedRectangleWithAMappedColour)
{
    surface_pair s(50, 40, 32, R, G, B);
    s.paint(destination_pixel);
    // Sticks out at the top and the right of the 50 x 40 surface; columns 30 to 49 and rows 0 to
    // 14 remain to be filled.
    SDL_Rect a = {30, -5, 40, 20}, b = a;
    SDL_FillRect(s.real, &a, SDL_MapRGB(s.real->format, 250, 250, 250));
    soft_SDL_FillRect(s.soft, &b, soft_SDL_MapRGB(s.soft->format, 250, 250, 250));
    EXPECT_EQ(compare_colours(s.real, s.soft), "");
}

struct convert_case {
    const char* name;
    int depth;
    Uint32 r, g, b;
};

class SoftConvert : public ::testing::TestWithParam<convert_case> {};

TEST_P(SoftConvert, ToThirtyTwoBitsGivesSDLsColours)
{
    const convert_case& c = GetParam();
    surface_pair s(256, 4, c.depth, c.r, c.g, c.b);
    // At 8 bits on a little-endian machine the low byte is the index: it grows by 3 per column,
    // and as 3 is odd, a row of 256 pixels goes through all 256 palette entries once.
    s.paint([](int x, int y) { return Uint32(x * 0x010203 + y * 0x405060) & 0xFFFFFF; });
    if (c.depth == 8) {
        SDL_Color colours[256];
        // Red and blue wrap at 256 (entry 40 is 24, 215, 8), but green differs in every entry, so
        // a wrong index shows as a wrong colour.
        for (int i = 0; i < 256; ++i)
            colours[i] = SDL_Color{Uint8(i * 7), Uint8(255 - i), Uint8(i * 13), 0};
        SDL_SetColors(s.real, colours, 0, 256);
        soft_SDL_SetColors(s.soft, colours, 0, 256);
    }
    SDL_PixelFormat wanted;
    // Zeroing leaves the palette pointer null and the alpha mask 0; only the depth and the three
    // colour masks are then asked for.
    std::memset(&wanted, 0, sizeof wanted);
    wanted.BitsPerPixel = 32;
    wanted.Rmask = R;
    wanted.Gmask = G;
    wanted.Bmask = B;
    SDL_Surface* real = SDL_ConvertSurface(s.real, &wanted, 0);
    SDL_Surface* soft = soft_SDL_ConvertSurface(s.soft, &wanted, 0);
    EXPECT_EQ(compare_colours(real, soft), "");
    SDL_FreeSurface(real);
    soft_SDL_FreeSurface(soft);
}

INSTANTIATE_TEST_SUITE_P(Surfaces, SoftConvert,
                         ::testing::Values(convert_case{"Indexed", 8, 0, 0, 0}, convert_case{"Rgb888", 24, R, G, B}),
                         [](const ::testing::TestParamInfo<convert_case>& i) { return i.param.name; });

TEST(SoftSurfaces, MapsToTheNearestPaletteEntryAsSDLDoes)
{
    surface_pair s(4, 4, 8, 0, 0, 0);
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = SDL_Color{Uint8(i / 16 * 17), Uint8(i % 16 * 17), Uint8(i * 5), 0};
    SDL_SetColors(s.real, colours, 0, 256);
    soft_SDL_SetColors(s.soft, colours, 0, 256);
    // The returned indices are compared, not the colours, so ties must be resolved alike too. For
    // c = 0 the request is (0, 255, 0): entry 14 (0, 238, 70) lies at a squared distance of 17*17
    // + 70*70 = 5189 and beats entry 15 (0, 255, 75) at 5625.
    for (int c = 0; c < 256; c += 5)
        ASSERT_EQ(SDL_MapRGB(s.real->format, Uint8(c), Uint8(255 - c), Uint8(c / 2)),
                  soft_SDL_MapRGB(s.soft->format, Uint8(c), Uint8(255 - c), Uint8(c / 2)))
            << "colour " << c;
}

TEST(SoftSurfaces, SavesABmpOfTheSurfacesColours)
{
    SDL_Surface* s = soft_SDL_CreateRGBSurface(0, 5, 3, 32, R, G, B, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            reinterpret_cast<Uint32*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x] = source_pixel(x * 40, y * 70);
    // Ample room: a 24-bit BMP of 5 x 3 pixels takes 54 header bytes and three rows padded to 16,
    // 102 in all.
    std::vector<uint8_t> bytes(256);
    SDL_RWops* out = soft_SDL_RWFromMem(bytes.data(), int(bytes.size()));
    ASSERT_EQ(soft_SDL_SaveBMP_RW(s, out, 0), 0);
    // The save was told not to close the stream, so its position can still be read here; it is the
    // file's length as long as the writer ends at the end of its data.
    const int length = out->seek(out, 0, RW_SEEK_CUR);
    out->close(out);
    // Read back with SDL's own reader.
    SDL_Surface* back = SDL_LoadBMP_RW(SDL_RWFromMem(bytes.data(), length), 1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->w, 5);
    EXPECT_EQ(back->h, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            Uint32 p = 0;
            std::memcpy(&p, static_cast<uint8_t*>(back->pixels) + y * back->pitch + x * back->format->BytesPerPixel,
                        back->format->BytesPerPixel);
            Uint8 r, g, b;
            SDL_GetRGB(p, back->format, &r, &g, &b);
            EXPECT_EQ(Uint32(r << 16 | g << 8 | b), source_pixel(x * 40, y * 70)) << x << ", " << y;
        }
    SDL_FreeSurface(back);
    soft_SDL_FreeSurface(s);
}

}  // namespace
