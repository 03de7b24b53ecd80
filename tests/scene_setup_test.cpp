// scene_setup_test.cpp: the intro's scene after set-up and over many frames
// of animation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "frames.h"
#include "mesh.h"
#include "ring.h"
#include "scene.h"
#include "scene_render.h"
#include "sdlptc_surface.h"
#include "textures.h"
#include "trig.h"
#include "world.h"

namespace {

class SceneSetUp : public ::testing::Test {
protected:
    _kynSurface frame{320, 200, _kynFormat(FORMAT_XRGB8888)};

    void SetUp() override
    {
        trig_init();
        std::srand(7);
        texture_arena_allocate();
        frame_current = &frame;
        scene_set_up();
    }

    void TearDown() override
    {
        scene_release();
        texture_arena_release();
        frame_current = nullptr;
    }

    static void expect_near(const worldVec3& p, float x, float y, float z, float tolerance, const char* what)
    {
        EXPECT_NEAR(p.x, x, tolerance) << what;
        EXPECT_NEAR(p.y, y, tolerance) << what;
        EXPECT_NEAR(p.z, z, tolerance) << what;
    }
};

TEST_F(SceneSetUp, BuildsThreeObjectsWithTheirModesAndTheSortTable)
{
    ASSERT_EQ(scene->object_count, 3);
    const struct {
        uint16_t faces;
        int32_t mode;
        uint8_t* texture;
    } expected[] = {
        {1276, SHADE_TEXTURE_GOURAUD, texture_slot(3)},  // extrusion
        {224, SHADE_TEXTURE_GOURAUD, texture_slot(3)},   // planet
        {256, SHADE_TEXTURE, texture_slot(1)},           // sky
    };
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(scene->objects[i]->face_count, expected[i].faces) << "object " << i;
        EXPECT_EQ(scene->objects[i]->shading_mode, expected[i].mode) << "object " << i;
        EXPECT_EQ(scene->objects[i]->texture, expected[i].texture) << "object " << i;
    }
    EXPECT_EQ(planet_object, scene->objects[1]);
    EXPECT_EQ(scene->sort_table_size, 2756);
    EXPECT_EQ(scene->observer, observer);
    EXPECT_EQ(raster_pitch, frame.pitch());
    EXPECT_EQ(clip_x_min, 10.0f);
    EXPECT_EQ(clip_y_min, 10.0f);
    EXPECT_EQ(clip_x_max, 310.0f);
    EXPECT_EQ(clip_y_max, 190.0f);
    expect_near(observer->axes->origin.world, 220, 220, 100, 0, "eye");
    expect_near(light_position.world, 100, 300, 200, 0, "light");
    ASSERT_NE(drawn_ring, nullptr);
}

TEST_F(SceneSetUp, PlacesTheObjects)
{
    // The planet's local sphere is scaled to radius 100 about its origin.
    const worldObject* planet = scene->objects[1];
    float largest = 0;
    for (int i = 0; i < planet->vertex_count; i++) {
        const worldVec3& p = planet->vertices[i].local;
        largest = std::fmax(largest, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z));
    }
    EXPECT_NEAR(largest, 100, 1);
    // The sky's world positions lie 100 times further out than its local ones.
    const worldObject* sky = scene->objects[2];
    const worldVertex& v = sky->vertices[0];
    EXPECT_NEAR(v.world.z, 100 * v.local.z, 1e-3f);
    EXPECT_GT(v.world.z, 9000);
}

TEST_F(SceneSetUp, CameraCirclesInTheXYPlaneOnceEvery1024Frames)
{
    for (int frame_number = 1; frame_number <= 1024; frame_number++) {
        scene_animate();
        EXPECT_FLOAT_EQ(light_position.world.z, 200) << "frame " << frame_number;
        if (frame_number == 256)
            expect_near(observer->axes->origin.world, 220, -220, 100, 0.05f, "eye after 256 frames");
    }
    expect_near(observer->axes->origin.world, 220, 220, 100, 0.05f, "eye after 1024 frames");
    // The camera keeps looking at (1, 1, 1).
    const worldVec3& eye = observer->axes->origin.world;
    const worldVec3& ahead = observer->axes->z_end.world;
    const float to[3] = {1 - eye.x, 1 - eye.y, 1 - eye.z};
    const float length = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
    EXPECT_NEAR(ahead.x - eye.x, to[0] / length, 1e-4f);
    EXPECT_NEAR(ahead.y - eye.y, to[1] / length, 1e-4f);
    EXPECT_NEAR(ahead.z - eye.z, to[2] / length, 1e-4f);
}

TEST_F(SceneSetUp, RingTurnsAboutTheXAxisAndThePlanetStandsStill)
{
    std::vector<float> axis_distance(RING_DOT_COUNT);
    std::vector<float> start_angle(RING_DOT_COUNT);
    for (int i = 0; i < RING_DOT_COUNT; i++) {
        axis_distance[i] = std::hypot(drawn_ring[i].local.y, drawn_ring[i].local.z);
        start_angle[i] = std::atan2(drawn_ring[i].local.z, drawn_ring[i].local.y);
    }
    // Two table steps a frame; the angle turned, wrapped to (-pi, pi].
    const double step = 2 * M_PI / TRIG_STEPS;
    auto turned = [&](int i) {
        const double a = std::atan2(drawn_ring[i].world.z, drawn_ring[i].world.y) - start_angle[i];
        return std::remainder(a, 2 * M_PI);
    };
    scene_animate();
    const worldVec3 planet_vertex = planet_object->vertices[5].world;
    for (int i = 0; i < RING_DOT_COUNT; i++)
        ASSERT_NEAR(turned(i), 2 * step, 1e-4) << "dot " << i << " after one frame";
    for (int frame_number = 0; frame_number < 100; frame_number++)
        scene_animate();
    for (int i = 0; i < RING_DOT_COUNT; i++) {
        const worldSaturnRingDot& dot = drawn_ring[i];
        ASSERT_NEAR(turned(i), 202 * step, 1e-3) << "dot " << i << " after 101 frames";
        ASSERT_NEAR(std::hypot(dot.world.y, dot.world.z), axis_distance[i], 0.01f) << "dot " << i;
        ASSERT_EQ(dot.world.x, dot.local.x) << "dot " << i;
    }
    expect_near(planet_object->vertices[5].world, planet_vertex.x, planet_vertex.y, planet_vertex.z, 0,
                "planet vertex");
}

TEST_F(SceneSetUp, DrawingFillsTheClipRectangleOnly)
{
    frame.fill(0x123456);
    scene_animate();
    scene_draw();
    const uint8_t* pixels = static_cast<const uint8_t*>(frame.lock());
    int untouched_inside = 0;
    int touched_outside = 0;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            const uint32_t p = reinterpret_cast<const uint32_t*>(pixels + y * frame.pitch())[x];
            const bool inside = x >= 10 && x < 310 && y >= 10 && y < 190;
            if (inside)
                untouched_inside += p == 0x123456;
            else
                touched_outside += p != 0x123456;
        }
    frame.unlock();
    // The sky surrounds the eye, so every pixel of the rectangle is drawn.
    EXPECT_EQ(untouched_inside, 0);
    EXPECT_EQ(touched_outside, 0);
    EXPECT_EQ(frame.lockCount, 0);
}

TEST_F(SceneSetUp, FirstFrameSortsEveryEntryFarthestFirst)
{
    scene_animate();
    scene_draw();
    const sortEntry* table = scene->sort_table;
    int dots = 0;
    for (int i = 0; i < scene->sort_table_size; i++) {
        dots += table[i].owner == ring_dot_marker;
        if (i > 0) {
            // Entries the frame did not use are still zero and sort last.
            ASSERT_GE(table[i - 1].depth, table[i].depth) << "entry " << i;
            ASSERT_LE(sort_entry_compare(&table[i - 1], &table[i]), 0) << "entry " << i;
        }
    }
    EXPECT_GT(dots, 0);
}

TEST(SceneDrawDeathTest, MissingFrameSurfaceIsFatal)
{
    frame_current = nullptr;
    EXPECT_EXIT(scene_draw(), ::testing::ExitedWithCode(1), "could not lock surface");
}

}  // namespace
