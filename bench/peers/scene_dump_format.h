// scene_dump_format.h: the file in which the scene dump tool hands the
// intro's frames to the peer renderers: textures, the world state each frame
// starts from, and what our renderer drew, in the order it drew it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace scene_dump {

constexpr char MAGIC[8] = {'S', 'O', 'D', 'U', 'M', 'P', '0', '2'};
// The classic frame; a dump made at another screen size holds the frame of
// that size (the picture without its bars).
constexpr int CLASSIC_WIDTH = 320;
constexpr int CLASSIC_HEIGHT = 200;
constexpr int MAX_WIDTH = 7680;
constexpr int MAX_HEIGHT = 4320;

// How a texture's raw bytes are laid out.
constexpr uint32_t LAYOUT_STRIP_TILED = 1;   // 256x256 32-bit texels in 8-wide strips
constexpr uint32_t LAYOUT_INDEXED_SHADE = 2;  // 256x256 indices, then the shade table
constexpr uint32_t NO_TEXTURE = 0xffffffffu;

constexpr uint32_t ITEM_POLYGON = 1;
constexpr uint32_t ITEM_DOT = 2;

struct texture {
    uint32_t layout = 0;
    std::vector<uint8_t> raw;       // the bytes our fillers read
    std::vector<uint32_t> texels;   // 256x256 row-major 0x00RRGGBB, plain colours
};

// A vertex of a polygon as the filler received it, back in pixels and texels.
// i is the light level (0..63) of the shaded mode, 0 otherwise.
struct vertex {
    float x, y, u, v, i;
};

struct point {
    int32_t x, y;
    uint32_t colour;
};

struct offset {
    int32_t dx, dy;
};

// One drawing step of our renderer: a clipped convex polygon, or the trail
// of one ring dot: the centres of its drawn trail points, in the order they
// were stored (each covers the file's disc, see dot_pixels).
struct item {
    uint32_t kind = 0;
    uint32_t mode = 0;                // shading mode of the polygon's object
    uint32_t texture = NO_TEXTURE;    // index into the file's textures
    std::vector<vertex> polygon;      // counter-clockwise on screen, 3..7 vertices
    std::vector<point> points;        // in the order they were stored
};

struct object_state {
    uint32_t vertex_count = 0, face_count = 0;
    int32_t shading_mode = 0;
    uint32_t texture = NO_TEXTURE;
    std::vector<uint8_t> vertices;    // raw worldVertex records
    std::vector<uint8_t> faces;       // raw worldFace records
};

struct frame {
    uint32_t index = 0;               // scene_animate call, counted from 0
    std::vector<object_state> objects;
    std::vector<uint8_t> observer_axes;  // raw worldAxes of the observer
    std::vector<uint8_t> light;          // raw worldVertex of the light
    std::vector<uint8_t> ring;           // raw worldSaturnRingDot table
    uint32_t ring_count = 0;
    std::vector<item> items;
    std::vector<uint32_t> pixels;     // what our renderer drew over a cleared target
    uint32_t clear_value = 0;         // the value the target was cleared to
};

struct file {
    int32_t screen_width = CLASSIC_WIDTH;   // the size the intro was set to, bars included
    int32_t screen_height = CLASSIC_HEIGHT;
    int32_t width = CLASSIC_WIDTH;          // the frame drawn: width x height pixels
    int32_t height = CLASSIC_HEIGHT;
    float scale_x = 1, scale_y = 1;         // frame pixels per classic pixel
    uint32_t bilinear = 0;                  // texels sampled bilinearly
    // A dot covers these pixels around its centre, those strictly inside
    // the dot limits (x_low < x < x_high, y_low < y < y_high).
    std::vector<offset> disc = {{0, 0}};
    int32_t dot_limits[4] = {10, 310, 10, 190};  // x_low, x_high, y_low, y_high
    uint32_t record_sizes[3] = {0, 0, 0};  // worldVertex, worldAxes, worldSaturnRingDot
    float clip[4] = {0, 0, 0, 0};          // clip_x_min, clip_y_min, clip_x_max, clip_y_max
    uint32_t sort_table_size = 0;          // entries of the scene's depth table
    std::vector<texture> textures;
    std::vector<frame> frames;
};

// The pixels a dot item covers, in the order they are stored.
inline std::vector<point> dot_pixels(const file& d, const item& it)
{
    std::vector<point> out;
    const int32_t* l = d.dot_limits;
    for (const point& p : it.points)
        for (const offset& o : d.disc) {
            const int32_t x = p.x + o.dx, y = p.y + o.dy;
            if (x > l[0] && x < l[1] && y > l[2] && y < l[3]) out.push_back({x, y, p.colour});
        }
    return out;
}

// Byte-order is that of the machine: the file never leaves the build tree.
class writer {
public:
    explicit writer(FILE* f) : f_(f) {}
    void u32(uint32_t v) { ok_ &= std::fwrite(&v, 4, 1, f_) == 1; }
    void f32(float v) { ok_ &= std::fwrite(&v, 4, 1, f_) == 1; }
    void bytes(const void* p, size_t n)
    {
        u32(static_cast<uint32_t>(n));
        if (n) ok_ &= std::fwrite(p, n, 1, f_) == 1;
    }
    bool ok() const { return ok_; }

private:
    FILE* f_;
    bool ok_ = true;
};

class reader {
public:
    explicit reader(FILE* f) : f_(f) {}
    uint32_t u32()
    {
        uint32_t v = 0;
        ok_ &= std::fread(&v, 4, 1, f_) == 1;
        return v;
    }
    float f32()
    {
        float v = 0;
        ok_ &= std::fread(&v, 4, 1, f_) == 1;
        return v;
    }
    template <class T>
    void bytes(std::vector<T>& out, uint32_t limit)
    {
        const uint32_t n = u32();
        if (!ok_ || n > limit || n % sizeof(T)) {
            ok_ = false;
            return;
        }
        out.resize(n / sizeof(T));
        if (n) ok_ &= std::fread(out.data(), n, 1, f_) == 1;
    }
    bool ok() const { return ok_; }
    void fail() { ok_ = false; }

private:
    FILE* f_;
    bool ok_ = true;
};

// A frame's pixels at the largest size are the largest blob.
constexpr uint32_t MAX_BLOB = 4u * MAX_WIDTH * MAX_HEIGHT;
constexpr uint32_t MAX_COUNT = 1u << 20;
constexpr uint32_t MAX_POLYGON = 64;
constexpr uint32_t MAX_DISC = 1u << 12;
constexpr int32_t MAX_REACH = 64;

inline bool save(const char* path, const file& d)
{
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    writer w(f);
    std::fwrite(MAGIC, sizeof MAGIC, 1, f);
    w.u32(static_cast<uint32_t>(d.screen_width)), w.u32(static_cast<uint32_t>(d.screen_height));
    w.u32(static_cast<uint32_t>(d.width)), w.u32(static_cast<uint32_t>(d.height));
    w.f32(d.scale_x), w.f32(d.scale_y);
    w.u32(d.bilinear);
    w.bytes(d.disc.data(), d.disc.size() * sizeof(offset));
    for (int32_t l : d.dot_limits) w.u32(static_cast<uint32_t>(l));
    for (uint32_t s : d.record_sizes) w.u32(s);
    for (float c : d.clip) w.f32(c);
    w.u32(d.sort_table_size);
    w.u32(static_cast<uint32_t>(d.textures.size()));
    for (const texture& t : d.textures) {
        w.u32(t.layout);
        w.bytes(t.raw.data(), t.raw.size());
        w.bytes(t.texels.data(), t.texels.size() * 4);
    }
    w.u32(static_cast<uint32_t>(d.frames.size()));
    for (const frame& fr : d.frames) {
        w.u32(fr.index);
        w.u32(static_cast<uint32_t>(fr.objects.size()));
        for (const object_state& o : fr.objects) {
            w.u32(o.vertex_count);
            w.u32(o.face_count);
            w.u32(static_cast<uint32_t>(o.shading_mode));
            w.u32(o.texture);
            w.bytes(o.vertices.data(), o.vertices.size());
            w.bytes(o.faces.data(), o.faces.size());
        }
        w.bytes(fr.observer_axes.data(), fr.observer_axes.size());
        w.bytes(fr.light.data(), fr.light.size());
        w.u32(fr.ring_count);
        w.bytes(fr.ring.data(), fr.ring.size());
        w.u32(static_cast<uint32_t>(fr.items.size()));
        for (const item& it : fr.items) {
            w.u32(it.kind);
            w.u32(it.mode);
            w.u32(it.texture);
            if (it.kind == ITEM_POLYGON) {
                w.u32(static_cast<uint32_t>(it.polygon.size()));
                for (const vertex& v : it.polygon) {
                    w.f32(v.x), w.f32(v.y), w.f32(v.u), w.f32(v.v), w.f32(v.i);
                }
            } else {
                w.u32(static_cast<uint32_t>(it.points.size()));
                for (const point& p : it.points) {
                    w.u32(static_cast<uint32_t>(p.x)), w.u32(static_cast<uint32_t>(p.y)), w.u32(p.colour);
                }
            }
        }
        w.u32(fr.clear_value);
        w.bytes(fr.pixels.data(), fr.pixels.size() * 4);
    }
    const bool ok = w.ok();
    return std::fclose(f) == 0 && ok;
}

inline bool load(const char* path, file& d)
{
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    reader r(f);
    char magic[sizeof MAGIC];
    if (std::fread(magic, sizeof magic, 1, f) != 1 || std::memcmp(magic, MAGIC, sizeof magic)) r.fail();
    d.screen_width = static_cast<int32_t>(r.u32()), d.screen_height = static_cast<int32_t>(r.u32());
    d.width = static_cast<int32_t>(r.u32()), d.height = static_cast<int32_t>(r.u32());
    d.scale_x = r.f32(), d.scale_y = r.f32();
    d.bilinear = r.u32();
    r.bytes(d.disc, MAX_DISC * sizeof(offset));
    for (int32_t& l : d.dot_limits) l = static_cast<int32_t>(r.u32());
    for (const offset& o : d.disc)
        if (o.dx < -MAX_REACH || o.dx > MAX_REACH || o.dy < -MAX_REACH || o.dy > MAX_REACH) r.fail();
    if (d.disc.empty() || d.dot_limits[0] < -1 || d.dot_limits[1] > d.width || d.dot_limits[2] < -1 ||
        d.dot_limits[3] > d.height)
        r.fail();
    if (d.width < CLASSIC_WIDTH || d.height < CLASSIC_HEIGHT || d.width > d.screen_width ||
        d.height > d.screen_height || d.screen_width > MAX_WIDTH || d.screen_height > MAX_HEIGHT)
        r.fail();
    for (uint32_t& s : d.record_sizes) s = r.u32();
    for (float& c : d.clip) c = r.f32();
    d.sort_table_size = r.u32();
    const uint32_t textures = r.u32();
    if (textures > 16) r.fail();
    for (uint32_t k = 0; r.ok() && k < textures; ++k) {
        texture t;
        t.layout = r.u32();
        r.bytes(t.raw, MAX_BLOB);
        r.bytes(t.texels, MAX_BLOB);
        if (t.texels.size() != 65536) r.fail();
        d.textures.push_back(std::move(t));
    }
    const uint32_t frames = r.u32();
    if (frames > 4096) r.fail();
    for (uint32_t k = 0; r.ok() && k < frames; ++k) {
        frame fr;
        fr.index = r.u32();
        const uint32_t objects = r.u32();
        if (objects > 64) r.fail();
        for (uint32_t o = 0; r.ok() && o < objects; ++o) {
            object_state s;
            s.vertex_count = r.u32();
            s.face_count = r.u32();
            s.shading_mode = static_cast<int32_t>(r.u32());
            s.texture = r.u32();
            r.bytes(s.vertices, MAX_BLOB);
            r.bytes(s.faces, MAX_BLOB);
            fr.objects.push_back(std::move(s));
        }
        r.bytes(fr.observer_axes, MAX_BLOB);
        r.bytes(fr.light, MAX_BLOB);
        fr.ring_count = r.u32();
        r.bytes(fr.ring, MAX_BLOB);
        const uint32_t items = r.u32();
        if (items > MAX_COUNT) r.fail();
        for (uint32_t i = 0; r.ok() && i < items; ++i) {
            item it;
            it.kind = r.u32();
            it.mode = r.u32();
            it.texture = r.u32();
            const uint32_t n = r.u32();
            if (n > MAX_POLYGON) r.fail();
            if (it.kind == ITEM_POLYGON) {
                it.polygon.resize(r.ok() ? n : 0);
                for (vertex& v : it.polygon) {
                    v.x = r.f32(), v.y = r.f32(), v.u = r.f32(), v.v = r.f32(), v.i = r.f32();
                }
            } else if (it.kind == ITEM_DOT) {
                it.points.resize(r.ok() ? n : 0);
                for (point& p : it.points) {
                    p.x = static_cast<int32_t>(r.u32()), p.y = static_cast<int32_t>(r.u32()), p.colour = r.u32();
                }
            } else {
                r.fail();
            }
            if (it.texture != NO_TEXTURE && it.texture >= d.textures.size()) r.fail();
            fr.items.push_back(std::move(it));
        }
        fr.clear_value = r.u32();
        r.bytes(fr.pixels, MAX_BLOB);
        if (fr.pixels.size() != static_cast<size_t>(d.width) * d.height) r.fail();
        d.frames.push_back(std::move(fr));
    }
    std::fclose(f);
    return r.ok();
}

}  // namespace scene_dump
