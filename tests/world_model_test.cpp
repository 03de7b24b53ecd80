// world_model_test.cpp: allocation, linking and release of the world records.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "checked_alloc.h"
#include "mesh.h"
#include "trig.h"
#include "world.h"

namespace {

// Checks how the world records are created, linked and released. Loose vertices, frames, names and
// arrays go back through checked_free, while whatever is attached to a scene (objects, observer,
// sort table) goes with world_scene_free. Several tests therefore end by handing their observer to
// a scene, and leaks show up under a leak checker rather than through an assertion.
class WorldModelTest : public ::testing::Test {
protected:
    void SetUp() override { trig_init(); }
};

float distance(const worldVec3& a, const worldVec3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

TEST_F(WorldModelTest, VertexSetWithoutVertexMakesAFreshOne)
{
    worldVertex* v = world_vertex_set(nullptr, 1.5, -2, 3);
    EXPECT_EQ(v->world.x, 1.5f);
    EXPECT_EQ(v->world.y, -2.0f);
    EXPECT_EQ(v->world.z, 3.0f);
    // Compares bytes, so local must be an exact copy of world and not merely close to it.
    EXPECT_EQ(std::memcmp(&v->world, &v->local, sizeof v->world), 0);
    EXPECT_EQ(v->screen_x, 1.5f);
    EXPECT_EQ(v->screen_y, -2.0f);
    EXPECT_EQ(v->u, 0.0f);
    EXPECT_EQ(v->v, 0.0f);
    EXPECT_EQ(v->normal.x, 0.0f);
    EXPECT_EQ(v->normal.z, 0.0f);
    EXPECT_EQ(v->visible, 0);
    checked_free(v, __FILE__, __LINE__);
}

TEST_F(WorldModelTest, AxesNewPlacesTheAxisEnds)
{
    // The first argument is the frame id, the other three are the axis lengths; each end lies on
    // its own axis at that distance from the origin.
    worldAxes* a = world_axes_new(5, 2, 3, 4);
    EXPECT_EQ(a->id, 5);
    EXPECT_EQ(a->owner, nullptr);
    EXPECT_EQ(a->spare[0], 0.0);
    EXPECT_EQ(a->spare[2], 0.0);
    struct {
        // A reference into the frame, so the table must not be used after the frame is freed.
        const worldVertex& v;
        float x, y, z;
    } ends[] = {{a->origin, 0, 0, 0}, {a->x_end, 2, 0, 0}, {a->y_end, 0, 3, 0}, {a->z_end, 0, 0, 4}};
    for (const auto& e : ends)
        for (const worldVec3* p : {&e.v.world, &e.v.local}) {
            EXPECT_EQ(p->x, e.x);
            EXPECT_EQ(p->y, e.y);
            EXPECT_EQ(p->z, e.z);
        }
    // One call is enough, because the four vertices are stored inside the frame record.
    checked_free(a, __FILE__, __LINE__);
}

TEST_F(WorldModelTest, ObserverNewLooksAtTheWorldOrigin)
{
    worldObserver* o = world_observer_new(220, 220, 100, 1.33, 1.0);
    const worldAxes& f = *o->axes;
    EXPECT_EQ(o->x_scale, 1.33f);
    EXPECT_EQ(o->y_scale, 1.0f);
    EXPECT_EQ(o->extra, nullptr);
    EXPECT_EQ(f.owner, nullptr);
    EXPECT_EQ(f.origin.world.x, 220);
    EXPECT_EQ(f.origin.world.y, 220);
    EXPECT_EQ(f.origin.world.z, 100);
    EXPECT_NEAR(distance(f.z_end.world, f.origin.world), 1, 1e-5);
    // The side axis carries the horizontal scale and the up axis the vertical one as their
    // lengths, while the view axis has length 1.
    EXPECT_NEAR(distance(f.x_end.world, f.origin.world), 1.33, 1e-4);
    EXPECT_NEAR(distance(f.y_end.world, f.origin.world), 1, 1e-4);
    // The view direction is the unit vector towards the origin.
    const double eye = std::sqrt(220.0 * 220 + 220 * 220 + 100 * 100);
    EXPECT_NEAR(f.z_end.world.x - 220, -220 / eye, 1e-5);
    EXPECT_NEAR(f.z_end.world.y - 220, -220 / eye, 1e-5);
    EXPECT_NEAR(f.z_end.world.z - 100, -100 / eye, 1e-5);
    // Up is perpendicular to the view and leans towards +Y.
    const worldVec3 d = {f.z_end.world.x - 220, f.z_end.world.y - 220, f.z_end.world.z - 100};
    const worldVec3 up = {f.y_end.world.x - 220, f.y_end.world.y - 220, f.y_end.world.z - 100};
    EXPECT_NEAR(d.x * up.x + d.y * up.y + d.z * up.z, 0, 1e-5);
    EXPECT_GT(up.y, 0);
    // The scene exists to take over the observer, so that one call releases both.
    worldScene* scene = world_scene_new(1);
    world_scene_set_observer(scene, o);
    EXPECT_EQ(scene->observer, o);
    world_scene_free(scene);
}

TEST_F(WorldModelTest, SortTableHoldsEveryFaceOfTheIntroMeshesAndTheExtra)
{
    worldScene* scene = world_scene_new(10);
    EXPECT_EQ(scene->object_count, 0);
    EXPECT_EQ(scene->observer, nullptr);
    EXPECT_EQ(scene->sort_table, nullptr);
    for (const meshList* list : {&mesh_extrusion, &mesh_planet, &mesh_sky})
        mesh_build(scene, list);
    // The second argument is room beyond the faces present: 1276 + 224 + 256 + 1000 = 2756
    // entries, the last at index 2755. The meshes have to be built first, since their faces are
    // counted at this point.
    face_sort_table* table = world_sort_table_new(scene, 1000);
    EXPECT_EQ(table, scene->sort_table);
    EXPECT_EQ(scene->sort_table_size, 2756);
    EXPECT_EQ(table[2755].item, nullptr);  // zeroed, and inside the block under ASan
    EXPECT_EQ(table[2755].owner, nullptr);
    // A second table replaces the first.
    world_sort_table_new(scene, 0);
    EXPECT_EQ(scene->sort_table_size, 1756);
    world_scene_free(scene);
}

TEST_F(WorldModelTest, NameNewAppendsTheNumber)
{
    struct {
        int number;
        const char* expected;
    } cases[] = {{12, "obj12"}, {-3, "obj-3"}, {0, "obj0"}, {INT_MIN, "obj-2147483648"}};
    for (const auto& c : cases) {
        char* name = world_name_new("obj", c.number);
        EXPECT_STREQ(name, c.expected);
        checked_free(name, __FILE__, __LINE__);
    }
    char* text = world_text_alloc(16);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(text[i], 0);
    checked_free(text, __FILE__, __LINE__);
}

TEST_F(WorldModelTest, SceneFreeReleasesEverythingWithOrWithoutObserverExtra)
{
    for (bool extra : {false, true}) {
        worldScene* scene = world_scene_new(3);
        for (const meshList* list : {&mesh_planet, &mesh_sky})
            mesh_build(scene, list);
        world_sort_table_new(scene, 10);
        worldObserver* o = world_observer_new(0, 0, 50, 1, 1);
        // The extra block is allocated separately and then belongs to the observer, so releasing
        // the scene must free it as well.
        if (extra)
            o->extra = checked_calloc(1, 32, __FILE__, __LINE__, "test extra");
        world_scene_set_observer(scene, o);
        world_scene_free(scene);  // LeakSanitizer reports anything left behind
    }
    // A null scene is accepted and ignored.
    world_scene_free(nullptr);
}

TEST_F(WorldModelTest, EmptyArraysAreStillValidBlocks)
{
    worldVertex* v = world_vertices_alloc(0);
    // A negative count is treated like an empty array and must not turn into a huge unsigned size.
    worldFace* f = world_faces_alloc(-5);
    EXPECT_NE(v, nullptr);
    EXPECT_NE(f, nullptr);
    checked_free(v, __FILE__, __LINE__);
    checked_free(f, __FILE__, __LINE__);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in a nested #if because a compiler without __has_feature could not parse
// the call on the same line as defined().
#define WORLD_TEST_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define WORLD_TEST_UNDER_ASAN 1
#endif

// The sanitizer's allocator reports a huge request itself instead of
// answering null, so the exhaustion path is checked in plain builds only.
#if !defined(WORLD_TEST_UNDER_ASAN)
TEST(WorldModelDeathTest, VertexArrayExhaustionNamesOneVertexAndItsLabel)
{
    // The pattern is a regular expression matched against stderr, hence the escaped brackets. The
    // size in the message is that of one vertex, not of the whole request.
    const std::string expected = "memory callocation \\(" + std::to_string(sizeof(worldVertex)) +
                                 " bytes\\) error: \"allokacja wierzcholka\"";
    EXPECT_EXIT(world_vertices_alloc(INT_MAX), ::testing::ExitedWithCode(1), expected);
}
#endif

}  // namespace
