// our_replay.cpp: our renderer in a peer binary. The world is rebuilt from
// the dump with the world's own allocators; before each frame the dumped
// vertices, observer frame, light and ring table are copied in, and
// scene_render draws it exactly as in the intro, at the dump's frame size
// with its texel sampling and dot size.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "band_pool.h"
#include "peer_harness.h"
#include "raster.h"
#include "ring.h"
#include "scene_render.h"
#include "trig.h"
#include "world.h"

namespace {

constexpr uint32_t CLEAR_VALUE = 0x7f010203u;  // no texel has bits in the top byte

class our_renderer : public frame_renderer {
public:
    ~our_renderer() override
    {
        if (scene_) world_scene_free(scene_);
        delete[] drawn_ring;
        drawn_ring = nullptr;
        for (uint8_t* t : textures_) std::free(t);
        frame_pool().set_threads(1);
    }
    const char* name() const override { return "ours"; }

    bool init(const scene_dump::file& dump, std::string& why) override
    {
        dump_ = &dump;
        if (dump.record_sizes[0] != sizeof(worldVertex) || dump.record_sizes[1] != sizeof(worldAxes) ||
            dump.record_sizes[2] != sizeof(worldSaturnRingDot)) {
            why = "the dump was written by a build with other world records";
            return false;
        }
        trig_init();
        // The trail ramps are written by the generator: run it on one dot.
        worldSaturnRingDot scratch[1];
        ring_generate_wide(1, 180, 250, scratch, 0, 0, 0);

        for (const scene_dump::texture& t : dump.textures) {
            // 64 KB aligned, as the arena's slots are: the shaded filler needs it.
            const size_t size = (t.raw.size() + 0xffff) & ~size_t(0xffff);
            uint8_t* copy = static_cast<uint8_t*>(std::aligned_alloc(0x10000, size ? size : 0x10000));
            std::memcpy(copy, t.raw.data(), t.raw.size());
            textures_.push_back(copy);
        }

        const scene_dump::frame& first = dump.frames[0];
        scene_ = world_scene_new(static_cast<int>(first.objects.size()));
        long faces = 0;
        for (size_t k = 0; k < first.objects.size(); ++k) {
            const scene_dump::object_state& s = first.objects[k];
            if (s.vertices.size() != s.vertex_count * sizeof(worldVertex) ||
                s.faces.size() != s.face_count * sizeof(worldFace)) {
                why = "object records of the wrong size";
                return false;
            }
            worldObject* o = world_object_alloc();
            o->vertex_count = static_cast<uint16_t>(s.vertex_count);
            o->face_count = static_cast<uint16_t>(s.face_count);
            o->vertices = world_vertices_alloc(static_cast<int>(s.vertex_count));
            o->faces = world_faces_alloc(static_cast<int>(s.face_count));
            std::memcpy(o->faces, s.faces.data(), s.faces.size());
            o->axes = world_axes_new(static_cast<int16_t>(k), 1.0, 1.0, 1.0);
            o->axes->owner = o;
            o->texture = s.texture == scene_dump::NO_TEXTURE ? nullptr : textures_.at(s.texture);
            o->shading_mode = s.shading_mode;
            scene_->objects[scene_->object_count++] = o;
            faces += s.face_count;
        }
        world_sort_table_new(scene_, static_cast<int>(dump.sort_table_size - faces));
        world_scene_set_observer(scene_, world_observer_new(220, 220, 100, 1.33, 1.0));
        drawn_ring = first.ring_count ? new worldSaturnRingDot[first.ring_count] : nullptr;

        raster_pitch = dump.width * 4;
        raster_bilinear = static_cast<int32_t>(dump.bilinear);
        ring_set_dot_scale(dump.scale_x, dump.scale_y);
        clip_x_min = dump.clip[0];
        clip_y_min = dump.clip[1];
        clip_x_max = dump.clip[2];
        clip_y_max = dump.clip[3];
        target_.assign(static_cast<size_t>(dump.width) * dump.height, 0);

        // The replay must draw what the intro drew, pixel for pixel.
        for (size_t k = 0; k < dump.frames.size(); ++k) {
            std::fill(target_.begin(), target_.end(), dump.frames[k].clear_value);
            prepare(k);
            render(k);
            if (target_ != dump.frames[k].pixels) {
                why = "the replay of frame " + std::to_string(dump.frames[k].index) + " differs from the intro's";
                return false;
            }
        }
        return true;
    }

    void prepare(size_t k) override
    {
        const scene_dump::frame& f = dump_->frames[k];
        // Drawing the same frame repeatedly skips these copies; only the ring has to be restored
        // each time.
        if (loaded_ != k) {
            for (int o = 0; o < scene_->object_count; ++o)
                std::memcpy(scene_->objects[o]->vertices, f.objects[o].vertices.data(), f.objects[o].vertices.size());
            worldAxes* axes = scene_->observer->axes;
            std::memcpy(static_cast<void*>(axes), f.observer_axes.data(), sizeof(worldAxes));
            // The copied bytes include a pointer from the process that wrote the dump, which means
            // nothing here.
            axes->owner = nullptr;
            std::memcpy(static_cast<void*>(&light_position), f.light.data(), sizeof(worldVertex));
            loaded_ = k;
        }
        // Drawing a dot moves its trail: every frame starts from the dump's.
        if (drawn_ring) std::memcpy(static_cast<void*>(drawn_ring), f.ring.data(), f.ring.size());
    }

    void render(size_t) override
    {
        raster_pixels = target_.data();
        scene_render(scene_);
    }

    void skip_unlit(bool skip) override
    {
        // The mode is read from the dump, not from the object, so passing false restores what an
        // earlier true replaced. Objects with other modes are left alone.
        for (int o = 0; o < scene_->object_count; ++o) {
            worldObject* object = scene_->objects[o];
            const int32_t dumped = dump_->frames[0].objects[o].shading_mode;
            if (dumped == SHADE_TEXTURE) object->shading_mode = skip ? SHADE_NONE : dumped;
        }
    }

    // The frame in bands of rows over the frame pool's threads.
    int use_threads(int threads) override
    {
        frame_pool().set_threads(threads);
        return frame_pool().threads();
    }

    // render() does not clear the target, so after a draw this value remains wherever no pixel was
    // written.
    void clear_for_count() override { std::fill(target_.begin(), target_.end(), CLEAR_VALUE); }

    const uint32_t* pixels(int& stride) override
    {
        stride = dump_->width;
        return target_.data();
    }

private:
    const scene_dump::file* dump_ = nullptr;
    worldScene* scene_ = nullptr;
    std::vector<uint8_t*> textures_;
    std::vector<uint32_t> target_;
    // The largest size_t matches no frame index, so the first prepare() always loads.
    size_t loaded_ = static_cast<size_t>(-1);
};

}  // namespace

// Ownership of the new object passes to the caller.
frame_renderer* make_our_renderer()
{
    return new our_renderer;
}
