// scene_dump.cpp: runs the intro's scene (fixed seed) through a camera
// circle and writes, for frames 0, 128, ..., 896 of scene_animate, the world
// state scene_render starts from and every polygon and ring-dot trail it
// draws, in drawing order, for the peer renderers.
//
//   scene_dump [--resolution=WxH] [--nearest] [PATH]
//
// With --resolution the scene is drawn as the intro draws it on a screen of
// that size (its frame geometry: the 16:10 picture, bilinear texels, round
// dots); without it, the classic 320x200 frame. --nearest samples the
// nearest texel instead, as the classic frame does: the same work per pixel
// as a peer that cannot filter.
//
// The polygons are taken where the triangle drivers hand them to the span
// fillers (after culling, sorting and clipping), the dots after ring_dot_paint;
// both calls are wrapped at link time (see CMakeLists.txt).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "clip_bounds.h"
#include "fatal.h"
#include "frame_geometry.h"
#include "messages.h"
#include "raster.h"
#include "ring.h"
#include "scene.h"
#include "scene_dump_format.h"
#include "scene_render.h"
#include "sdlptc_console.h"
#include "textures.h"
#include "trig.h"
#include "world.h"

namespace {

constexpr unsigned SEED = 20261222;
constexpr int FRAME_STEP = 128;
constexpr int SAMPLES = 8;
constexpr uint32_t CLEAR_VALUE = 0x7f010203u;  // no texel has bits in the top byte

scene_dump::file dump;
scene_dump::frame* recording = nullptr;
std::vector<const uint8_t*> texture_bases;

// What the check redraws a recorded polygon with: the filler's own 16.16
// vertices (a float holds x = 310 only to 1/32768) and gradients.
struct gradients {
    int32_t du, dv, di;
    std::vector<int32_t> fields;
};
std::vector<gradients> recorded_gradients;

uint32_t texture_id(const void* base)
{
    for (size_t k = 0; k < texture_bases.size(); ++k)
        if (texture_bases[k] == base) return static_cast<uint32_t>(k);
    return scene_dump::NO_TEXTURE;
}

template <class V>
void record_polygon(uint32_t mode, const void* base, const V* v, int count, bool lit, gradients g)
{
    scene_dump::item it;
    it.kind = scene_dump::ITEM_POLYGON;
    it.mode = mode;
    it.texture = texture_id(base);
    for (int k = 0; k < count; ++k) {
        const int32_t* f = reinterpret_cast<const int32_t*>(&v[k]);
        it.polygon.push_back({f[0] / 65536.f, f[1] / 65536.f, f[2] / 65536.f, f[3] / 65536.f,
                              lit ? f[4] / 65536.f : 0.f});
        g.fields.insert(g.fields.end(), f, f + sizeof(V) / 4);
    }
    recording->items.push_back(std::move(it));
    recorded_gradients.push_back(std::move(g));
}

bool inside(int32_t x, int32_t y)
{
    const dot_limits& f = clip_dot_limits();
    return x > f.x_low && x < f.x_high && y > f.y_low && y < f.y_high;
}

}  // namespace

// The link-time wrappers: __real_ is the rasterizer's own function.
extern "C" {
void __real__Z20fill_texture_gouraudPK15spanVertexXYUVIiPKhiii(const spanVertexXYUVI*, int, const uint8_t*,
                                                               int32_t, int32_t, int32_t);
void __real__Z12fill_texturePK14spanVertexXYUViPKjii(const spanVertexXYUV*, int, const uint32_t*, int32_t,
                                                     int32_t);
void __real__Z14ring_dot_paintPK18worldSaturnRingDot(const worldSaturnRingDot*);
void __real__Z29fill_texture_gouraud_bilinearPK15spanVertexXYUVIiPKhiii(const spanVertexXYUVI*, int, const uint8_t*,
                                                                        int32_t, int32_t, int32_t);
void __real__Z21fill_texture_bilinearPK14spanVertexXYUViPKjii(const spanVertexXYUV*, int, const uint32_t*, int32_t,
                                                              int32_t);

void __wrap__Z20fill_texture_gouraudPK15spanVertexXYUVIiPKhiii(const spanVertexXYUVI* v, int n, const uint8_t* base,
                                                               int32_t du, int32_t dv, int32_t di)
{
    if (recording) record_polygon(SHADE_TEXTURE_GOURAUD, base, v, n, true, {du, dv, di, {}});
    __real__Z20fill_texture_gouraudPK15spanVertexXYUVIiPKhiii(v, n, base, du, dv, di);
}

void __wrap__Z12fill_texturePK14spanVertexXYUViPKjii(const spanVertexXYUV* v, int n, const uint32_t* texels,
                                                     int32_t du, int32_t dv)
{
    if (recording) record_polygon(SHADE_TEXTURE, texels, v, n, false, {du, dv, 0, {}});
    __real__Z12fill_texturePK14spanVertexXYUViPKjii(v, n, texels, du, dv);
}

void __wrap__Z29fill_texture_gouraud_bilinearPK15spanVertexXYUVIiPKhiii(const spanVertexXYUVI* v, int n,
                                                                        const uint8_t* base, int32_t du, int32_t dv,
                                                                        int32_t di)
{
    if (recording) record_polygon(SHADE_TEXTURE_GOURAUD, base, v, n, true, {du, dv, di, {}});
    __real__Z29fill_texture_gouraud_bilinearPK15spanVertexXYUVIiPKhiii(v, n, base, du, dv, di);
}

void __wrap__Z21fill_texture_bilinearPK14spanVertexXYUViPKjii(const spanVertexXYUV* v, int n, const uint32_t* texels,
                                                              int32_t du, int32_t dv)
{
    if (recording) record_polygon(SHADE_TEXTURE, texels, v, n, false, {du, dv, 0, {}});
    __real__Z21fill_texture_bilinearPK14spanVertexXYUViPKjii(v, n, texels, du, dv);
}

void __wrap__Z14ring_dot_paintPK18worldSaturnRingDot(const worldSaturnRingDot* dot)
{
    __real__Z14ring_dot_paintPK18worldSaturnRingDot(dot);
    if (!recording) return;
    const postab& newest = dot->trail[dot->trail_index & 7];
    if (!inside(newest.x, newest.y)) return;
    scene_dump::item it;
    it.kind = scene_dump::ITEM_DOT;
    for (int k = 0; k < RING_TRAIL_LENGTH; ++k) {
        const postab& e = dot->trail[(dot->trail_index + k) & 7];
        if (!inside(e.x, e.y)) continue;
        const uint32_t* ramp = e.colour == dot_colour_far   ? trail_ramp_far
                               : e.colour == dot_colour_mid ? trail_ramp_mid
                                                            : trail_ramp_near;
        it.points.push_back({e.x, e.y, ramp[k]});
    }
    recording->items.push_back(std::move(it));
    recorded_gradients.push_back({0, 0, 0, {}});
}
}

namespace {

scene_dump::texture texture_of(const uint8_t* base, int32_t mode)
{
    scene_dump::texture t;
    t.texels.resize(65536);
    if (mode == SHADE_TEXTURE_GOURAUD) {
        t.layout = scene_dump::LAYOUT_INDEXED_SHADE;
        t.raw.assign(base, base + 2 * 65536);
        const uint32_t* shade = reinterpret_cast<const uint32_t*>(base + SHADE_TABLE_OFFSET);
        for (int i = 0; i < 65536; ++i) t.texels[i] = shade[base[i] * SHADE_LEVELS + 31] & 0xffffff;
    } else {
        t.layout = scene_dump::LAYOUT_STRIP_TILED;
        t.raw.assign(base, base + 4 * 65536);
        const uint32_t* strips = reinterpret_cast<const uint32_t*>(base);
        for (uint32_t y = 0; y < 256; ++y)
            for (uint32_t x = 0; x < 256; ++x) t.texels[y * 256 + x] = strips[strip_texel_index(x, y)] & 0xffffff;
    }
    return t;
}

template <class T>
std::vector<uint8_t> raw(const T* p, size_t count)
{
    const uint8_t* b = reinterpret_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + sizeof(T) * count);
}

void snapshot(scene_dump::frame& f, int index)
{
    f.index = static_cast<uint32_t>(index);
    for (int k = 0; k < scene->object_count; ++k) {
        const worldObject* o = scene->objects[k];
        scene_dump::object_state s;
        s.vertex_count = o->vertex_count;
        s.face_count = o->face_count;
        s.shading_mode = o->shading_mode;
        s.texture = texture_id(o->texture);
        s.vertices = raw(o->vertices, o->vertex_count);
        s.faces = raw(o->faces, o->face_count);
        f.objects.push_back(std::move(s));
    }
    f.observer_axes = raw(scene->observer->axes, 1);
    f.light = raw(&light_position, 1);
    f.ring_count = drawn_ring ? RING_DOT_COUNT : 0;
    if (drawn_ring) f.ring = raw(drawn_ring, RING_DOT_COUNT);
}

// Redraws the recorded items with the rasterizer's fillers and plain stores;
// the result must be the frame scene_render drew.
bool record_is_complete(const scene_dump::frame& f, std::vector<uint32_t>& target)
{
    std::fill(target.begin(), target.end(), CLEAR_VALUE);
    raster_pixels = target.data();
    for (size_t k = 0; k < f.items.size(); ++k) {
        const scene_dump::item& it = f.items[k];
        const gradients& g = recorded_gradients[k];
        if (it.kind == scene_dump::ITEM_DOT) {
            for (const scene_dump::point& p : scene_dump::dot_pixels(dump, it))
                target[static_cast<size_t>(p.y) * dump.width + p.x] = p.colour;
            continue;
        }
        if (it.texture == scene_dump::NO_TEXTURE) return false;
        const uint8_t* base = texture_bases[it.texture];
        const int n = static_cast<int>(it.polygon.size());
        if (it.mode == SHADE_TEXTURE_GOURAUD) {
            std::vector<spanVertexXYUVI> v(n);
            std::memcpy(v.data(), g.fields.data(), sizeof(spanVertexXYUVI) * n);
            (dump.bilinear ? __real__Z29fill_texture_gouraud_bilinearPK15spanVertexXYUVIiPKhiii
                           : __real__Z20fill_texture_gouraudPK15spanVertexXYUVIiPKhiii)(v.data(), n, base, g.du, g.dv,
                                                                                        g.di);
        } else {
            std::vector<spanVertexXYUV> v(n);
            std::memcpy(v.data(), g.fields.data(), sizeof(spanVertexXYUV) * n);
            (dump.bilinear ? __real__Z21fill_texture_bilinearPK14spanVertexXYUViPKjii
                           : __real__Z12fill_texturePK14spanVertexXYUViPKjii)(
                v.data(), n, reinterpret_cast<const uint32_t*>(base), g.du, g.dv);
        }
    }
    return target == f.pixels;
}

// The intro's texture loading: both images strip-tiled into slots 0 and 1,
// the shaded one into slot 3.
void load_intro_textures()
{
    static const char* const rgb_names[] = {"data\\splink.png", "data\\planet.png"};
    textures_load_rgb(2, rgb_names, texture_slot(0), TEXTURE_SLOT_BYTES, 0);
    texture_load_shaded("data\\splink.png", texture_slot(3), TEXTURE_SLOT_BYTES, 0);
}

// The pixels ring_dot_draw covers around a dot's centre at the frame's dot
// size: one dot with no trail yet, drawn at the middle of a cleared target.
void probe_dot_disc(std::vector<uint32_t>& target)
{
    std::fill(target.begin(), target.end(), CLEAR_VALUE);
    raster_pixels = target.data();
    const int32_t cx = dump.width / 2, cy = dump.height / 2;
    worldSaturnRingDot probe;
    for (postab& e : probe.trail) e.x = e.y = -1;
    probe.screen_x = static_cast<float>(cx);
    probe.screen_y = static_cast<float>(cy);
    probe.colour = dot_colour_near;
    ring_dot_draw(&probe);
    dump.disc.clear();
    for (int32_t y = 0; y < dump.height; ++y)
        for (int32_t x = 0; x < dump.width; ++x)
            if (target[static_cast<size_t>(y) * dump.width + x] != CLEAR_VALUE) dump.disc.push_back({x - cx, y - cy});
}

bool parse_size(const char* text, int& w, int& h)
{
    char tail = 0;
    return std::sscanf(text, "%dx%d%c", &w, &h, &tail) == 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* path = "scene_frames.bin";
    int screen_w = scene_dump::CLASSIC_WIDTH, screen_h = scene_dump::CLASSIC_HEIGHT;
    bool nearest = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--nearest")) {
            nearest = true;
        } else if (!std::strncmp(argv[i], "--resolution=", 13)) {
            if (!parse_size(argv[i] + 13, screen_w, screen_h) || !frame_geometry_set(screen_w, screen_h)) {
                std::fprintf(stderr, "scene_dump: the resolution must be WxH, 320x200 to 7680x4320\n");
                return 2;
            }
        } else {
            path = argv[i];
        }
    }
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    // The intro's start-up as far as the scene needs it, with a fixed seed.
    message_out = stdout;
    message_err = stderr;
    std::srand(SEED);
    trig_init();
    texture_arena_allocate();
    _kynPTC console;
    fatal_set_console(&console);
    load_intro_textures();
    scene_set_up();
    if (nearest) raster_bilinear = 0;

    const frame_geometry& g = frame_geometry_current();
    dump.screen_width = g.screen_width, dump.screen_height = g.screen_height;
    dump.width = g.width, dump.height = g.height;
    dump.scale_x = g.scale_x, dump.scale_y = g.scale_y;
    dump.bilinear = static_cast<uint32_t>(raster_bilinear != 0);
    std::vector<uint32_t> target(static_cast<size_t>(dump.width) * dump.height, 0);
    raster_pitch = dump.width * 4;
    probe_dot_disc(target);
    const dot_limits& limits = clip_dot_limits();
    dump.dot_limits[0] = limits.x_low, dump.dot_limits[1] = limits.x_high;
    dump.dot_limits[2] = limits.y_low, dump.dot_limits[3] = limits.y_high;
    std::printf("frame %dx%d on a %dx%d screen, %s texels, dots of %zu pixels\n", dump.width, dump.height,
                dump.screen_width, dump.screen_height, dump.bilinear ? "bilinear" : "nearest", dump.disc.size());
    dump.record_sizes[0] = sizeof(worldVertex);
    dump.record_sizes[1] = sizeof(worldAxes);
    dump.record_sizes[2] = sizeof(worldSaturnRingDot);
    dump.clip[0] = clip_x_min, dump.clip[1] = clip_y_min, dump.clip[2] = clip_x_max, dump.clip[3] = clip_y_max;
    dump.sort_table_size = static_cast<uint32_t>(scene->sort_table_size);
    for (int k = 0; k < scene->object_count; ++k) {
        const worldObject* o = scene->objects[k];
        if (o->texture && texture_id(o->texture) == scene_dump::NO_TEXTURE) {
            texture_bases.push_back(o->texture);
            dump.textures.push_back(texture_of(o->texture, o->shading_mode));
        }
    }

    // Every frame is drawn, as in the intro, so the ring trails are those of
    // a running intro.
    for (int f = 0; f <= FRAME_STEP * (SAMPLES - 1); ++f) {
        scene_animate();
        raster_pixels = target.data();
        if (f % FRAME_STEP) {
            scene_render(scene);
            continue;
        }
        dump.frames.emplace_back();
        scene_dump::frame& fr = dump.frames.back();
        snapshot(fr, f);
        std::fill(target.begin(), target.end(), CLEAR_VALUE);
        recorded_gradients.clear();
        recording = &fr;
        scene_render(scene);
        recording = nullptr;
        fr.clear_value = CLEAR_VALUE;
        fr.pixels = target;
        long polygons = 0, dots = 0;
        for (const scene_dump::item& it : fr.items) (it.kind == scene_dump::ITEM_DOT ? dots : polygons)++;
        std::vector<uint32_t> check(target.size());
        const bool complete = record_is_complete(fr, check);
        std::printf("frame %d: %ld polygons, %ld dots%s\n", f, polygons, dots,
                    complete ? "" : "  (the record does not redraw the frame)");
        if (!polygons || !complete) {
            std::fprintf(stderr, "scene_dump: frame %d was not recorded completely\n", f);
            return 1;
        }
        target = fr.pixels;
    }
    if (!scene_dump::save(path, dump)) {
        std::fprintf(stderr, "scene_dump: cannot write %s\n", path);
        return 1;
    }
    std::printf("wrote %s\n", path);
    scene_release();
    texture_arena_release();
    fatal_set_console(nullptr);
    return 0;
}
