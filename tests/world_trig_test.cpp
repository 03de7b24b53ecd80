// world_trig_test.cpp: trigonometry tables, array transforms, normals,
// observer aiming and projection.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "checked_alloc.h"
#include "ring.h"
#include "trig.h"
#include "world.h"

namespace {

// The tests build small scenes by hand, run one transform, aiming or projection call, and compare
// the result with values worked out on paper. Angles are table indices, 1024 to a turn, and
// trig_init must have filled the tables first, which the fixture sees to. The array functions take
// a selector, 0 for the world position and 1 for the local one, followed by a count. Projection
// also reads the global drawn_ring, so the projection fixture resets it before it frees the dots.
// Objects and observers handed to a scene are released with world_scene_free.
constexpr float EPS = 1e-5f;  // float rounding of table rotations

class TrigTest : public ::testing::Test {
protected:
    void SetUp() override { trig_init(); }
};

// An object of the given world positions (local equal to world), with its
// frame at the world origin, appended to the scene.
worldObject* add_object(worldScene* scene, const std::vector<worldVec3>& points,
                        const std::vector<worldFace>& faces = {})
{
    // The counts are set before the arrays are allocated from them, and are stored in 16 bits.
    worldObject* object = world_object_alloc();
    object->vertex_count = static_cast<uint16_t>(points.size());
    object->face_count = static_cast<uint16_t>(faces.size());
    object->vertices = world_vertices_alloc(object->vertex_count);
    object->faces = world_faces_alloc(object->face_count);
    object->axes = world_axes_new(0, 1, 1, 1);
    // The frame points back at its object, so the link has to be made by hand here.
    object->axes->owner = object;
    for (size_t i = 0; i < points.size(); i++)
        world_vertex_set(&object->vertices[i], points[i].x, points[i].y, points[i].z);
    for (size_t i = 0; i < faces.size(); i++)
        object->faces[i] = faces[i];
    // There is no check for room: the scene must have been created for at least as many objects as
    // are added.
    scene->objects[scene->object_count++] = object;
    return object;
}

void expect_vec(const worldVec3& got, float x, float y, float z, float eps = EPS)
{
    // A tolerance of 0 demands equal values; tests pass it where no rounding is expected, or where
    // nothing may have changed.
    EXPECT_NEAR(got.x, x, eps);
    EXPECT_NEAR(got.y, y, eps);
    EXPECT_NEAR(got.z, z, eps);
}

TEST_F(TrigTest, TablesHoldTheQuarterTurns)
{
    // A quarter turn is 256 entries, so the indices 0, 256, 512 and 768 are the four axis
    // directions.
    EXPECT_EQ(cos_table[0], 1.0f);
    EXPECT_EQ(sin_table[0], 0.0f);
    EXPECT_EQ(sin_table[256], 1.0f);
    EXPECT_EQ(cos_table[512], -1.0f);
    EXPECT_EQ(sin_table[768], -1.0f);
    // The zeros are exact, not the error of a long double pi (which differs
    // from one kind of long double to another).
    EXPECT_EQ(cos_table[256], 0.0f);
    EXPECT_EQ(sin_table[512], 0.0f);
    EXPECT_EQ(cos_table[768], 0.0f);
    for (int i : {1, 100, 333, 700, 1023}) {
        const double angle = i * 2 * 3.14159265358979323846 / 1024;
        // The entry is index * 2 pi / 1024 radians, so 100 stands for about 0.6136. The comparison
        // allows a few units in the last place of a float.
        EXPECT_FLOAT_EQ(cos_table[i], static_cast<float>(std::cos(angle))) << "entry " << i;
        EXPECT_FLOAT_EQ(sin_table[i], static_cast<float>(std::sin(angle))) << "entry " << i;
    }
}

// One axis in both forms: table_form takes an index out of 1024, degree_form takes degrees, and
// both must turn from into to.
struct rotation_case {
    const char* name;
    void (*table_form)(worldVertex*, int, int, int);
    void (*degree_form)(worldVertex*, int, int, double);
    worldVec3 from, to;
};

class RotationTest : public TrigTest, public ::testing::WithParamInterface<rotation_case> {};

TEST_P(RotationTest, QuarterTurnMapsOneAxisOntoTheNext)
{
    const rotation_case& c = GetParam();
    worldVertex v{};
    v.world = c.from;
    // Index 256 and the 90 degrees below are the same quarter turn. The three cases form a cycle,
    // x to y, y to z and z to x, so a wrong sign or a swapped axis shows.
    c.table_form(&v, 0, 1, 256);
    expect_vec(v.world, c.to.x, c.to.y, c.to.z);

    worldVertex d{};
    d.world = c.from;
    c.degree_form(&d, 0, 1, 90.0);
    expect_vec(d.world, c.to.x, c.to.y, c.to.z);
}

INSTANTIATE_TEST_SUITE_P(
    Axes, RotationTest,
    ::testing::Values(rotation_case{"z", vertices_rotate_z, vertices_rotate_z_deg, {1, 0, 0}, {0, 1, 0}},
                      rotation_case{"x", vertices_rotate_x, vertices_rotate_x_deg, {0, 1, 0}, {0, 0, 1}},
                      rotation_case{"y", vertices_rotate_y, vertices_rotate_y_deg, {0, 0, 1}, {1, 0, 0}}),
    [](const ::testing::TestParamInfo<rotation_case>& info) { return std::string(info.param.name); });

TEST_F(TrigTest, AngleIndexOutsideOneTurnIsCaughtInDebugAndStaysInTheTable)
{
    worldVertex v{};
    v.world = {1, 0, 0};
    // 1280 is one turn and a quarter. In a debug build the call dies in a child process and leaves
    // v here unturned; with NDEBUG it runs in this process, so only then can the result be
    // checked.
    EXPECT_DEBUG_DEATH(vertices_rotate_z(&v, 0, 1, 1024 + 256), "angle index");
#ifdef NDEBUG
    // 1280 less one turn of 1024 is 256, which turns x into y.
    expect_vec(v.world, 0, 1, 0);  // read as the same angle a turn earlier
#endif
}

TEST_F(TrigTest, WhichSelectsOnePositionOnly)
{
    worldVertex v[2]{};
    for (worldVertex& x : v) {
        x.world = {1, 2, 3};
        x.local = {4, 5, 6};
    }
    // Local goes from (4, 5, 6) to (14, 25, 36) by the shift, to (28, 50, 72) by the scale and to
    // (-28, -50, 72) by the half turn about z. World must not move.
    vertices_translate(v, 1, 2, 10, 20, 30);
    vertices_scale(v, 1, 2, 2, 2, 2);
    vertices_rotate_z(v, 1, 2, 512);
    for (const worldVertex& x : v) {
        expect_vec(x.world, 1, 2, 3, 0);
        expect_vec(x.local, -28, -50, 72);
    }
    // The selector is now 0 and the count 1, so only the world position of the first vertex
    // changes.
    vertices_translate(v, 0, 1, 1, 1, 1);
    expect_vec(v[0].world, 2, 3, 4, 0);
    expect_vec(v[1].world, 1, 2, 3, 0);  // outside the count
    expect_vec(v[0].local, -28, -50, 72);
}

TEST_F(TrigTest, NonPositiveCountLeavesVerticesAlone)
{
    worldVertex v{};
    v.world = {1, 2, 3};
    vertices_translate(&v, 0, 0, 5, 5, 5);
    // A negative count must behave like zero; read as unsigned it would run far past the single
    // vertex.
    vertices_scale(&v, 0, -1, 5, 5, 5);
    vertices_rotate_x(&v, 0, -3, 256);
    vertices_rotate_y_deg(&v, 0, 0, 45);
    expect_vec(v.world, 1, 2, 3, 0);
}

TEST_F(TrigTest, ObjectRoundTripThroughLocalKeepsWorld)
{
    worldScene* scene = world_scene_new(1);
    worldObject* object = add_object(scene, {{1.5f, -2, 7}, {100, 0, -3}});
    // The frame's origin is itself a vertex, so the ordinary array function can move it.
    vertices_translate(&object->axes->origin, 0, 1, 10, -20, 30);
    // Local is world less the frame's origin: (1.5 - 10, -2 + 20, 7 - 30) gives (-8.5, 18, -23).
    // scene_to_world then adds the origin back.
    object_from_world(object);
    expect_vec(object->vertices[0].local, -8.5f, 18, -23);
    scene_to_world(scene);
    expect_vec(object->vertices[0].world, 1.5f, -2, 7);
    expect_vec(object->vertices[1].world, 100, 0, -3);
    world_scene_free(scene);
}

TEST_F(TrigTest, TexcoordsScaleThenShift)
{
    worldScene* scene = world_scene_new(1);
    worldObject* object = add_object(scene, {{0, 0, 0}});
    object->vertices[0].u = 10;
    object->vertices[0].v = 20;
    // 10 * 2 + 1 = 21 and 20 * 0.5 - 1 = 9. Shifting first would give 22 and 9.5.
    vertices_texcoords_transform(object, 2, 0.5f, 1, -1);
    EXPECT_FLOAT_EQ(object->vertices[0].u, 21);
    EXPECT_FLOAT_EQ(object->vertices[0].v, 9);
    world_scene_free(scene);
}

// A tetrahedron about the origin, every face wound outward, and one vertex
// that no face uses.
TEST_F(TrigTest, NormalsOfAClosedMeshPointOutAndAnUnusedVertexGetsNone)
{
    worldScene* scene = world_scene_new(1);
    worldObject* object = add_object(scene, {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}, {5, 5, 5}},
                                     {{0, 1, 2, 0}, {0, 3, 1, 0}, {0, 2, 3, 0}, {1, 3, 2, 0}});
    scene_vertex_normals(scene);
    for (int i = 0; i < 4; i++) {
        const worldVertex& v = object->vertices[i];
        const float length = std::sqrt(v.normal.x * v.normal.x + v.normal.y * v.normal.y + v.normal.z * v.normal.z);
        EXPECT_NEAR(length, 1, EPS) << "vertex " << i;
        // Symmetric solid: the mean normal is the corner's own direction.
        const float s = 1 / std::sqrt(3.0f);
        // For corner (1, 1, 1) the three faces point along (1, 1, -1), (1, -1, 1) and (-1, 1, 1).
        // Their sum is (1, 1, 1), which has a length of 1 once multiplied by s, about 0.577.
        expect_vec(v.normal, v.world.x * s, v.world.y * s, v.world.z * s);
    }
    // No face adds to this vertex, so its sum is zero and must stay zero; dividing by its length
    // would give NaN.
    expect_vec(object->vertices[4].normal, 0, 0, 0, 0);
    world_scene_free(scene);
}

TEST_F(TrigTest, AimingStraightUpUsesTheNegativeZAxisAsUp)
{
    worldObserver* observer = world_observer_new(0, 0, 0, 2.0, 0.5);
    // The view direction is parallel to the usual up axis, so their cross product vanishes and
    // gives no right-hand axis; another up direction has to step in.
    observer_aim(observer, nullptr, 0, 7, 0);
    const worldAxes& f = *observer->axes;
    expect_vec(f.z_end.world, 0, 1, 0);
    // The axis ends keep the lengths the observer was created with, 2 for x and 0.5 for y, while z
    // has length 1.
    expect_vec(f.y_end.world, 0, 0, -0.5f);
    expect_vec(f.x_end.world, 2, 0, 0);

    // A target at the eye changes nothing, through a frame as well.
    worldAxes* target = world_axes_new(9, 1, 1, 1);
    // Eye and target coincide, so there is no direction to normalise and the frame must stay
    // exactly as it was.
    observer_aim(observer, target, 0, 0, 0);
    expect_vec(f.z_end.world, 0, 1, 0, 0);
    expect_vec(f.y_end.world, 0, 0, -0.5f, 0);
    // No scene owns this frame, so it is freed here; the observer goes into a scene below and is
    // released with it.
    checked_free(target, __FILE__, __LINE__);
    worldScene* scene = world_scene_new(1);
    world_scene_set_observer(scene, observer);
    world_scene_free(scene);
}

// Observer at the origin looking along +Z: right +X, up +Y.
class ProjectionTest : public TrigTest {
protected:
    void SetUp() override
    {
        TrigTest::SetUp();
        scene = world_scene_new(2);
        world_scene_set_observer(scene, world_observer_new(0, 0, 0, 1.33, 1.0));
    }
    void TearDown() override
    {
        // Reset before the array is deleted, so that no later projection follows a dangling
        // pointer.
        drawn_ring = nullptr;
        delete[] ring;
        world_scene_free(scene);
    }
    worldScene* scene = nullptr;
    // Stays null in tests without a ring, and deleting null does nothing.
    worldSaturnRingDot* ring = nullptr;
};

TEST_F(ProjectionTest, VerticesInFrontAreProjectedAndTheRestKeepTheirScreen)
{
    worldObject* object = add_object(scene, {{1.33f, 1, 10}, {5, 5, 0}, {0, 0, -4}});
    // Set beforehand, so the test shows that the projection clears the flag and does not merely
    // leave it at 0.
    object->vertices[1].visible = 1;
    scene_project(scene, 320, 200, 1, 1);
    const worldVertex* v = object->vertices;
    EXPECT_EQ(v[0].visible, 1);
    // 120.3 is 160 / 1.33, half the width over the observer's x length, so this vertex lands 16
    // pixels right of the centre.
    EXPECT_NEAR(v[0].screen_x, 176, 1e-3);  // 160 + 120.3 * 1.33 / 10
    EXPECT_NEAR(v[0].screen_y, 90, 1e-3);   // 100 - 100 * 1 / 10
    EXPECT_EQ(v[1].visible, 0) << "depth 0 is not in front";
    EXPECT_EQ(v[1].screen_x, 5);
    EXPECT_EQ(v[1].screen_y, 5);
    EXPECT_EQ(v[2].visible, 0);
    EXPECT_EQ(v[2].screen_x, 0);

    scene_project(scene, 320, 200, 2, 0.5f);
    // The last two arguments scale the offsets from the centre, not the centre itself: 160 + 16 *
    // 2 = 192 and 100 - 10 * 0.5 = 95.
    EXPECT_NEAR(v[0].screen_x, 192, 1e-3);
    EXPECT_NEAR(v[0].screen_y, 95, 1e-3);
}

TEST_F(ProjectionTest, RingDotsTakeTheColourOfTheirDistanceBand)
{
    // The object is needed although nothing checks it, because a scene without objects does not
    // project the ring.
    add_object(scene, {{0, 0, 1}});
    // drawn_ring carries no length, so the array must hold the full RING_DOT_COUNT dots.
    ring = new worldSaturnRingDot[RING_DOT_COUNT];
    for (int i = 0; i < RING_DOT_COUNT; i++)
        ring[i].world = {0, 0, 100};
    // Each limit is tested at its exact value and at the next float above it: 350 is still near
    // and 500 still mid.
    struct band {
        float distance;
        uint32_t colour;
    } bands[] = {
        {350, dot_colour_near},
        {std::nextafter(350.0f, 1000.0f), dot_colour_mid},
        {500, dot_colour_mid},
        {std::nextafter(500.0f, 1000.0f), dot_colour_far},
    };
    for (int i = 0; i < 4; i++)
        ring[i].world = {0, 0, bands[i].distance};
    // Its distance of 600 would make it far, but it lies behind the eye, so its colour must not be
    // touched.
    ring[4].world = {0, 0, -600};
    ring[4].colour = 0x123456;
    drawn_ring = ring;

    scene_project(scene, 320, 200, 1, 1);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(ring[i].colour, bands[i].colour) << "distance " << bands[i].distance;
        EXPECT_EQ(ring[i].visible, 1);
    }
    EXPECT_EQ(ring[4].visible, 0);
    EXPECT_EQ(ring[4].colour, 0x123456u) << "a dot behind keeps its colour";
    EXPECT_EQ(ring[5].colour, dot_colour_near);
    EXPECT_NEAR(ring[5].screen_x, 160, 1e-4);
}

TEST_F(ProjectionTest, SceneWithoutObjectsLeavesTheRingUntouched)
{
    // Every dot in front of the eye, with values a projection would replace.
    ring = new worldSaturnRingDot[RING_DOT_COUNT];
    for (int i = 0; i < RING_DOT_COUNT; i++) {
        // Straight ahead at distance 100, a projection would give visible 1, screen x 160 and the
        // near colour, all different from the values set here.
        ring[i].world = {0, 0, 100};
        ring[i].screen_x = -7;
        ring[i].screen_y = -9;
        ring[i].visible = 0;
        ring[i].colour = 0x123456;
    }
    drawn_ring = ring;
    scene_project(scene, 320, 200, 1, 1);
    for (int i = 0; i < RING_DOT_COUNT; i++) {
        ASSERT_EQ(ring[i].visible, 0) << "dot " << i;
        ASSERT_EQ(ring[i].screen_x, -7) << "dot " << i;
        ASSERT_EQ(ring[i].screen_y, -9) << "dot " << i;
        ASSERT_EQ(ring[i].colour, 0x123456u) << "dot " << i;
    }
    // With an object the same dots are projected.
    add_object(scene, {{0, 0, 1}});
    // The same call on the same dots now takes effect, so the object was the only thing lacking
    // before.
    scene_project(scene, 320, 200, 1, 1);
    EXPECT_EQ(ring[0].visible, 1);
    EXPECT_NEAR(ring[0].screen_x, 160, 1e-4);
    EXPECT_EQ(ring[0].colour, dot_colour_near);
}

TEST_F(ProjectionTest, WithoutARingOnlyObjectsAreProjected)
{
    worldObject* object = add_object(scene, {{0, 0, 10}});
    // drawn_ring is null here, and the projection must skip the dots rather than follow it. A
    // vertex on the view axis lands in the middle column, 160.
    scene_project(scene, 320, 200, 1, 1);
    EXPECT_EQ(object->vertices[0].visible, 1);
    EXPECT_NEAR(object->vertices[0].screen_x, 160, 1e-4);
}

}  // namespace
