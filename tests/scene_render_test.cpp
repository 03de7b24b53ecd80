// scene_render_test.cpp: the painter's-algorithm renderer: which faces and
// dots are sorted and drawn, in which order, and with which attributes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "case_name.h"
#include "raster.h"
#include "ring.h"
#include "scene_render.h"
#include "textures.h"
#include "world.h"

namespace {

// Checks the renderer on small hand-built scenes: vertices are given their screen position, world
// position and visibility directly, so no projection has to run first. The fixture points the
// rasteriser's globals at a 320 by 200 buffer in memory. A test adds objects, allocates a sort
// table, runs scene_render or its stages scene_render_prepare and scene_render_draw, and reads
// back pixels, table entries or triangle slots; ring dots come in through the global drawn_ring.
// Faces and dots share one depth scale: a face has the sum of its corner distances times 1000, a
// dot its distance times 3000.
constexpr int W = 320;
constexpr int H = 200;

struct Corner {
    float sx, sy;    // screen position
    float x, y, z;   // world position
};

// A screen-space triangle that runs clockwise on the screen (drawn), at
// world distance `d` from the eye at the origin.
std::vector<Corner> clockwise_triangle(float d)
{
    // The right angle is at the top left and the legs are 140 and 120 pixels long, so about 8400
    // pixels are covered. All three corners share the world point (d, 0, 0), which makes the depth
    // 3 * d * 1000: d = 50 gives 150000.
    return {{60, 40, d, 0, 0}, {200, 40, d, 0, 0}, {60, 160, d, 0, 0}};
}

// The renderer's inputs are globals that outlive a test, so SetUp assigns each one the tests
// depend on instead of relying on what an earlier test left there.
class SceneRender : public ::testing::Test {
protected:
    // Zero stands for an untouched pixel. drawn_pixels() therefore counts only nonzero colours,
    // and a test that counts has to draw with one.
    std::vector<uint32_t> pixels = std::vector<uint32_t>(W * H, 0);
    worldScene* scene = nullptr;

    void SetUp() override
    {
        raster_pixels = pixels.data();
        // The pitch is in bytes, not pixels: 320 * 4 = 1280.
        raster_pitch = W * 4;
        clip_x_min = 10;
        clip_y_min = 10;
        clip_x_max = 310;
        clip_y_max = 190;
        drawn_ring = nullptr;
        environment_image = nullptr;
        // Some tests move the light, and the plain LightTerm test has no fixture to put it back,
        // so each scene test starts from a fresh one.
        light_position = worldVertex();
        scene = world_scene_new(10);
        // With the eye at the origin, a corner at (d, 0, 0) is exactly d away, so expected depths
        // can be worked out by hand.
        world_scene_set_observer(scene, world_observer_new(0, 0, 0, 1, 1));
    }

    void TearDown() override
    {
        // The dots live in a vector local to the test body, which is destroyed before TearDown
        // runs, so the global must not keep pointing at them.
        drawn_ring = nullptr;
        environment_image = nullptr;
        world_scene_free(scene);
    }

    // One object of `faces` triangles given as corner triples.
    worldObject* add_object(const std::vector<std::vector<Corner>>& faces, int32_t mode,
                            const void* texture = nullptr)
    {
        // Faces share no vertices: face f owns 3f, 3f + 1 and 3f + 2, so face 2 uses 6, 7 and 8. A
        // test can then hide or relight one face without touching its neighbours.
        worldObject* object = world_object_alloc();
        const int n = static_cast<int>(faces.size());
        object->vertex_count = static_cast<uint16_t>(3 * n);
        object->face_count = static_cast<uint16_t>(n);
        object->vertices = world_vertices_alloc(3 * n);
        object->faces = world_faces_alloc(n);
        object->axes = world_axes_new(0, 1, 1, 1);
        for (int f = 0; f < n; f++) {
            for (int k = 0; k < 3; k++) {
                const Corner& c = faces[f][k];
                worldVertex& v = object->vertices[3 * f + k];
                world_vertex_set(&v, c.x, c.y, c.z);
                v.screen_x = c.sx;
                v.screen_y = c.sy;
                // Visibility is set by hand like the screen position; a face with one corner left
                // at 0 would be skipped.
                v.visible = 1;
            }
            object->faces[f] = {uint16_t(3 * f), uint16_t(3 * f + 1), uint16_t(3 * f + 2), 0};
        }
        object->shading_mode = mode;
        // The object borrows the texture. The test's vector owns it and has to stay alive for as
        // long as the scene is rendered; the cast only fits the field's non-const type.
        object->texture = static_cast<uint8_t*>(const_cast<void*>(texture));
        // Nothing here checks the capacity of 10 passed to world_scene_new. The tests add at most
        // five objects to one scene.
        scene->objects[scene->object_count++] = object;
        return object;
    }

    void render()
    {
        // The table is sized from the faces present at this moment plus 1000 spare entries for
        // dots, so objects have to be added before the call. Tests that render a second time call
        // scene_render directly and keep this table.
        world_sort_table_new(scene, 1000);
        scene_render(scene);
    }

    uint32_t at(int x, int y) const { return pixels[y * W + x]; }

    int drawn_pixels() const
    {
        int count = 0;
        for (uint32_t p : pixels)
            count += p != 0;
        return count;
    }
};

std::vector<uint32_t> uniform_texture(uint32_t colour)
{
    // With 65536 equal texels, the pixel colour does not depend on the texture coordinates, so a
    // test can ignore u and v.
    return std::vector<uint32_t>(65536, colour);
}

// The dots are visible and lie inside the clip rectangle, so they would show if they were
// processed. The unchanged trail index proves they were not even prepared, which a blank picture
// alone would not.
TEST_F(SceneRender, SceneWithoutObjectsDrawsNothingEvenWithARing)
{
    std::vector<worldSaturnRingDot> ring(RING_DOT_COUNT);
    for (worldSaturnRingDot& dot : ring) {
        dot.visible = 1;
        dot.screen_x = 100;
        dot.screen_y = 100;
        dot.colour = dot_colour_near;
    }
    drawn_ring = ring.data();
    render();
    EXPECT_EQ(drawn_pixels(), 0);
    EXPECT_EQ(ring[0].trail_index, 0) << "no dot was handed to the drawer";
}

// The prepared table drawn band by band (scene_render_rows) is the table
// drawn whole: faces whose vertices lie on a band's edge or a hair off it,
// overlapping at different depths, and ring dots across the edges. The
// preparation moves each dot's trail once; the drawing moves it no more.
TEST_F(SceneRender, BandByBandIsTheWholeTableWithFacesOnTheBandEdges)
{
    const auto red = uniform_texture(0xFF0000), green = uniform_texture(0x00FF00), blue = uniform_texture(0x0000FF);
    // Both values are exact in a float: 100 + 1/1024 needs 17 significant bits of the 24
    // available, so the vertices really lie just beside the edge and do not round onto it.
    const float edge = 100.0f, hair = 1.0f / 1024;
    // The first face starts exactly on row 100 and the second stops 1/1024 above it, so a band cut
    // at 100 meets both sides of the rounding rule.
    add_object({{{60, edge, 90, 0, 0}, {200, edge, 90, 0, 0}, {60, 160, 90, 0, 0}},
                {{40, 20, 80, 0, 0}, {250, 20, 80, 0, 0}, {40, edge - hair, 80, 0, 0}}},
               SHADE_TEXTURE, red.data());
    add_object({{{100, edge + hair, 70, 0, 0}, {300, 30, 70, 0, 0}, {120, 180, 70, 0, 0}},
                {{20, 85, 60, 0, 0}, {160, 85, 60, 0, 0}, {20, 101, 60, 0, 0}}},
               SHADE_TEXTURE, green.data());
    // Rows 99 only, and 50 to 100 (a hair past row 100's top).
    add_object({{{150, 99, 50, 0, 0}, {180, 99, 50, 0, 0}, {150, 100, 50, 0, 0}},
                {{230, 50, 40, 0, 0}, {300, 50, 40, 0, 0}, {230, edge + hair, 40, 0, 0}}},
               SHADE_TEXTURE, blue.data());
    std::vector<worldSaturnRingDot> ring(RING_DOT_COUNT);
    // Rows 84 to 102 put dots on both sides of the cuts at 85, 99, 100, 101 and 102, and distances
    // 40 to 99 mix them in depth with the faces at 40 to 90. One dot in seven is visible.
    for (int i = 0; i < RING_DOT_COUNT; ++i) {
        ring[i].visible = i % 7 == 0;
        ring[i].screen_x = 15.0f + (i * 37) % 290;
        ring[i].screen_y = 84.0f + (i % 19);
        ring[i].colour = i % 2 ? dot_colour_near : dot_colour_far;
        world_vertex_set(&ring[i], 40.0f + i % 60, 0, 0);
    }
    drawn_ring = ring.data();
    // Preparing is kept apart from drawing because it advances the trails. The bands below reuse
    // this one prepared table; preparing again for each band would move the dots' trails and
    // change the picture.
    world_sort_table_new(scene, 1000);
    const int count = scene_render_prepare(scene);
    ASSERT_GT(count, 5);
    // Dot 0 is visible, since 0 % 7 is 0, so its trail has already advanced here and any further
    // step during drawing would show up at the end.
    const int32_t newest = ring[0].trail_index;
    scene_render_draw(scene, count);
    const std::vector<uint32_t> whole = pixels;
    ASSERT_GT(drawn_pixels(), 1000);

    // Each list holds the band limits from top to bottom, the upper limit included and the lower
    // one not. The second list makes bands of a single row, such as 99 to 100, where a wrong
    // rounding would lose or repeat a whole row.
    const std::vector<std::vector<int32_t>> cuts = {{0, 100, H}, {0, 85, 99, 100, 101, 102, H}, {0, 50, 150, H}};
    for (const std::vector<int32_t>& cut : cuts) {
        std::vector<uint32_t> banded(W * H, 0);
        for (size_t b = 0; b + 1 < cut.size(); ++b) {
            // Clearing first keeps pixels of the previous band or of the whole picture from
            // standing in for rows this band failed to draw.
            std::fill(pixels.begin(), pixels.end(), 0u);
            scene_render_rows(scene, count, cut[b], cut[b + 1]);
            for (int y = cut[b]; y < cut[b + 1]; ++y)
                for (int x = 0; x < W; ++x)
                    banded[y * W + x] = at(x, y);
        }
        // The first inner limit, 100, 85 or 50, is different in each list and so names the one
        // that failed.
        EXPECT_TRUE(banded == whole) << "cut at " << cut[1];
    }
    EXPECT_EQ(ring[0].trail_index, newest) << "drawing moved a trail";
}

// The parameter is the corner to hide. Trying each one shows that a single hidden corner is enough
// to drop the face.
class SceneRenderHidden : public SceneRender, public ::testing::WithParamInterface<int> {};

TEST_P(SceneRenderHidden, FaceWithAVertexBehindTheEyeIsNotDrawn)
{
    const auto texture = uniform_texture(0x00FF00);
    worldObject* object = add_object({clockwise_triangle(50)}, SHADE_TEXTURE, texture.data());
    // The triangle stays clockwise and inside the clip rectangle, so the cleared flag is the only
    // reason left to reject it.
    object->vertices[GetParam()].visible = 0;
    render();
    EXPECT_EQ(drawn_pixels(), 0);
    EXPECT_EQ(scene->sort_table[0].item, nullptr) << "the face took a table entry";
}

INSTANTIATE_TEST_SUITE_P(EachCorner, SceneRenderHidden, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return "Corner" + std::to_string(info.param); });

TEST_F(SceneRender, VisibleClockwiseFaceIsDrawnWithSlotsReversed)
{
    const auto texture = uniform_texture(0x00FF00);
    worldObject* object = add_object({clockwise_triangle(50)}, SHADE_TEXTURE, texture.data());
    // Corners 0 and 2 get different u values so that the reversal shows in the texture coordinates
    // as well as in the positions.
    object->vertices[0].u = 1;
    object->vertices[2].u = 3;
    render();
    EXPECT_EQ(at(80, 60), 0x00FF00u);
    EXPECT_GT(drawn_pixels(), 1000);
    // Slot 0 holds i2, slot 2 holds i0.
    EXPECT_EQ(triangle_slots[0].x, 60.0f);
    EXPECT_EQ(triangle_slots[0].y, 160.0f);
    EXPECT_EQ(triangle_slots[0].u, 3.0f);
    EXPECT_EQ(triangle_slots[1].x, 200.0f);
    EXPECT_EQ(triangle_slots[2].u, 1.0f);
    EXPECT_FLOAT_EQ(scene->sort_table[0].depth, 3 * 50 * 1000.0f);
}

TEST_F(SceneRender, CounterClockwiseFaceIsRejectedBeforeSorting)
{
    const auto texture = uniform_texture(0x00FF00);
    std::vector<Corner> face = clockwise_triangle(50);
    // Swapping two corners reverses the winding but covers the same pixels, so a missing picture
    // can only come from the winding test.
    std::swap(face[1], face[2]);
    add_object({face}, SHADE_TEXTURE, texture.data());
    render();
    EXPECT_EQ(drawn_pixels(), 0);
    EXPECT_EQ(scene->sort_table[0].item, nullptr);
}

// A face's screen corners a, b, c and whether it is sorted: clockwise on
// the screen (y down) or collinear, or with a coordinate not a number.
struct WindingCase {
    const char* name;
    float corners[3][2];
    bool sorted;
};

class SceneRenderWinding : public SceneRender, public ::testing::WithParamInterface<WindingCase> {};

TEST_P(SceneRenderWinding, FaceIsSortedWhenItsCornersDoNotRunCounterClockwise)
{
    // The face sits at each place of a run of faces, the others turned away,
    // so that it is tested beside neighbours of every kind.
    const WindingCase& c = GetParam();
    std::vector<Corner> face;
    for (int k = 0; k < 3; k++)
        face.push_back({c.corners[k][0], c.corners[k][1], 50, 0, 0});
    for (int place = 0; place < 6; place++) {
        // The scene is rebuilt for each place so that it holds a single object of six faces.
        // TearDown frees the last one.
        world_scene_free(scene);
        scene = world_scene_new(10);
        world_scene_set_observer(scene, world_observer_new(0, 0, 0, 1, 1));
        std::vector<std::vector<Corner>> faces(6, clockwise_triangle(50));
        for (auto& f : faces)
            std::swap(f[1], f[2]);  // counter-clockwise: never sorted
        // Only this place can yield an entry, so the count is 1 or 0 and the entry has to point at
        // exactly this face.
        faces[place] = face;
        const worldObject* object = add_object(faces, SHADE_NONE);
        world_sort_table_new(scene, 10);
        const int count = scene_render_prepare(scene);
        ASSERT_EQ(count, c.sorted ? 1 : 0) << "at place " << place;
        if (count == 1) {
            EXPECT_EQ(scene->sort_table[0].item, &object->faces[place]);
            EXPECT_EQ(scene->sort_table[0].depth, 3 * 50 * 1000.0f);
        }
    }
}

// The two hair cases give cross products of about -0.02 and +0.02, so a tolerance around zero
// would break one of them. Comparisons with a value that is not a number are false, so the face
// with such a coordinate stays in only if rejection needs a comparison that holds.
const WindingCase winding_cases[] = {
    {"clockwise", {{60, 40}, {200, 40}, {60, 160}}, true},
    {"counter clockwise", {{60, 40}, {60, 160}, {200, 40}}, false},
    {"collinear", {{10, 10}, {20, 20}, {40, 40}}, true},
    {"all corners on one point", {{30, 30}, {30, 30}, {30, 30}}, true},
    {"counter clockwise by a hair", {{0, 0}, {100, 0.0001f}, {200, 0}}, false},
    {"clockwise by a hair", {{0, 0}, {100, -0.0001f}, {200, 0}}, true},
    {"a coordinate not a number", {{60, 40}, {200, NAN}, {60, 160}}, true},
    {"an infinite coordinate", {{60, 40}, {INFINITY, 40}, {60, 160}}, true},
};

INSTANTIATE_TEST_SUITE_P(Windings, SceneRenderWinding, ::testing::ValuesIn(winding_cases),
                         [](const ::testing::TestParamInfo<WindingCase>& info) { return case_name(info.param.name); });

// The parameter is the corner whose index is pushed past the vertex count, so each of the three
// indices is shown to be checked.
class SceneRenderBadIndex : public SceneRender, public ::testing::WithParamInterface<int> {};

TEST_P(SceneRenderBadIndex, FaceIndexBeyondTheVerticesIsSkipped)
{
    const auto texture = uniform_texture(0x00FF00);
    // Vertices 3..5 repeat 0..2 past the count: the face would be drawn as
    // before if the index were taken.
    worldObject* object =
        add_object({clockwise_triangle(50), clockwise_triangle(50)}, SHADE_TEXTURE, texture.data());
    // Both counts are lowered after the allocation. Vertices 3 to 5 still exist in memory, so the
    // altered index, 3, 4 or 5, reads valid data but lies outside the object's stated range.
    object->vertex_count = 3;
    object->face_count = 1;
    uint16_t* index[3] = {&object->faces[0].i0, &object->faces[0].i1, &object->faces[0].i2};
    *index[GetParam()] = static_cast<uint16_t>(3 + GetParam());
    render();
    EXPECT_EQ(drawn_pixels(), 0);
    EXPECT_EQ(scene->sort_table[0].item, nullptr) << "the face took a table entry";
}

INSTANTIATE_TEST_SUITE_P(EachCorner, SceneRenderBadIndex, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return "Corner" + std::to_string(info.param); });

TEST_F(SceneRender, TableTooSmallForTheSceneIsNotOverrun)
{
    const auto texture = uniform_texture(0x00FF00);
    add_object({clockwise_triangle(50)}, SHADE_TEXTURE, texture.data());
    // The object and the dots added below come after the table, so it stays too small for them.
    // For the same reason the test calls scene_render and not render(), which would allocate a
    // table that fits.
    world_sort_table_new(scene, 0);  // room for that one face only
    add_object({clockwise_triangle(40)}, SHADE_TEXTURE, texture.data());
    std::vector<worldSaturnRingDot> ring(RING_DOT_COUNT);
    for (worldSaturnRingDot& dot : ring)
        dot.visible = 1;
    drawn_ring = ring.data();
    scene_render(scene);
    // The size is still 1, so the frame was fitted to the table by leaving items out, not by
    // enlarging it.
    EXPECT_EQ(scene->sort_table_size, 1);
    EXPECT_GT(drawn_pixels(), 0);
}

// The parameter is a shading mode that draws nothing. Sorting does not look at the mode, so such a
// face still takes its table entry, with its object as owner.
class SceneRenderSilentMode : public SceneRender, public ::testing::WithParamInterface<int32_t> {};

TEST_P(SceneRenderSilentMode, FaceIsSortedButNotDrawn)
{
    const auto texture = uniform_texture(0x00FF00);
    worldObject* object = add_object({clockwise_triangle(50)}, GetParam(), texture.data());
    render();
    EXPECT_EQ(drawn_pixels(), 0);
    EXPECT_EQ(scene->sort_table[0].item, &object->faces[0]);
    EXPECT_EQ(scene->sort_table[0].owner, object);
}

INSTANTIATE_TEST_SUITE_P(Codes, SceneRenderSilentMode, ::testing::Values(0, SHADE_NONE, 7, -1),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return info.param == SHADE_NONE ? std::string("ShadeNone") : "Code" + case_number(info.param);
                         });

// Two overlapping faces in both list orders: the nearer one ends on top.
class SceneRenderPainter : public SceneRender, public ::testing::WithParamInterface<bool> {};

TEST_P(SceneRenderPainter, FartherFaceIsDrawnFirst)
{
    const auto red = uniform_texture(0xFF0000);
    const auto blue = uniform_texture(0x0000FF);
    // The far face covers more of the screen than the near one.
    const std::vector<Corner> far = {{20, 20, 0, 0, 90}, {300, 20, 0, 0, 90}, {20, 180, 0, 0, 90}};
    const std::vector<Corner> near = clockwise_triangle(30);
    if (GetParam()) {
        add_object({near}, SHADE_TEXTURE, blue.data());
        add_object({far}, SHADE_TEXTURE, red.data());
    } else {
        add_object({far}, SHADE_TEXTURE, red.data());
        add_object({near}, SHADE_TEXTURE, blue.data());
    }
    render();
    EXPECT_EQ(at(80, 60), 0x0000FFu) << "the nearer face must overwrite the farther";
    // At row 30 the far face reaches to about x = 282, while the near one starts only at row 40,
    // so this pixel belongs to the far face alone.
    EXPECT_EQ(at(250, 30), 0xFF0000u) << "the farther face is drawn where it is not covered";
}

INSTANTIATE_TEST_SUITE_P(ListOrders, SceneRenderPainter, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "NearFaceListedFirst" : "FarFaceListedFirst");
                         });

// Faces at the given distances, listed in that order: the table ends up
// farthest first, each face in it once.
struct SortCase {
    const char* name;
    std::vector<float> distances;
};

class SceneRenderSort : public SceneRender, public ::testing::WithParamInterface<SortCase> {};

TEST_P(SceneRenderSort, TableEndsFarthestFirstWithEveryFaceOnce)
{
    std::vector<std::vector<Corner>> faces;
    for (float d : GetParam().distances)
        faces.push_back(clockwise_triangle(d));
    // SHADE_NONE keeps the rasteriser out of it, so even extreme distances test nothing but the
    // sorting.
    const worldObject* object = add_object(faces, SHADE_NONE);
    render();
    const int n = static_cast<int>(faces.size());
    std::vector<int> seen(n, 0);
    for (int i = 0; i < n; i++) {
        const sortEntry& entry = scene->sort_table[i];
        // The owner is checked before the item is cast: a dot or an unused entry would make the
        // pointer subtraction below meaningless.
        ASSERT_EQ(entry.owner, object) << "entry " << i;
        const long f = static_cast<const worldFace*>(entry.item) - object->faces;
        ASSERT_TRUE(f >= 0 && f < n) << "entry " << i;
        // Counting each face catches a sort that loses one entry and repeats another, which the
        // depth order alone would not reveal, above all among equal distances.
        seen[f]++;
        EXPECT_FLOAT_EQ(entry.depth, 3000.0f * GetParam().distances[f]) << "entry " << i;
        if (i > 0) {
            EXPECT_GE(scene->sort_table[i - 1].depth, entry.depth) << "entries " << i - 1 << " and " << i;
        }
    }
    for (int f = 0; f < n; f++)
        EXPECT_EQ(seen[f], 1) << "face " << f;
}

// Far apart, the keys differ in their top bits; quarters of one binade only
// in the middle ones, and close distances only in the lowest.
const SortCase sort_cases[] = {
    {"every magnitude", {1e-3f, 5e5f, 2, 2, 1e-12f, 9e3f, 0.5f, 4e4f, 1e12f, 1e6f, 7, 7, 7, 30, 1e-2f}},
    {"quarters in one binade",
     {103, 100.25f, 101.5f, 100, 102.75f, 101, 103.75f, 100.5f, 102, 101.25f, 103.5f, 100.75f, 102.5f, 101.75f,
      103.25f, 102.25f}},
    {"close together", {100, 100.001f, 99.999f, 100.0005f, 101, 100, 99.9995f}},
    {"all equal", {42, 42, 42, 42, 42}},
    {"one face", {5}},
    {"already nearest last", {900, 500, 100, 50, 10, 1}},
    {"nearest first", {1, 10, 50, 100, 500, 900}},
};

INSTANTIATE_TEST_SUITE_P(Depths, SceneRenderSort, ::testing::ValuesIn(sort_cases),
                         [](const ::testing::TestParamInfo<SortCase>& info) { return case_name(info.param.name); });

TEST_F(SceneRender, RingDotsSortAmongFacesOnOneScale)
{
    // The depths are 297000 for dot 0, 300000 for the face and 303000 for dot 1, so the drawing
    // order is dot 1, face, dot 0. If dots were not scaled by 3000, both would land on the same
    // side of the face.
    const auto red = uniform_texture(0xFF0000);
    add_object({clockwise_triangle(100)}, SHADE_TEXTURE, red.data());
    std::vector<worldSaturnRingDot> ring(RING_DOT_COUNT);
    // Dot 0 at 99 units, in front of the face (mean 100); dot 1 at 101, behind it.
    ring[0].world = {99, 0, 0};
    ring[1].world = {101, 0, 0};
    const float screen[2][2] = {{70, 50}, {90, 50}};
    for (int i = 0; i < 2; i++) {
        ring[i].visible = 1;
        ring[i].screen_x = screen[i][0];
        ring[i].screen_y = screen[i][1];
        ring[i].colour = dot_colour_near;
    }
    uint32_t ramp_start = 0x505064;  // trail_ramp_near[0] as ring_generate_wide builds it
    // No ring is generated in this test, so the first colour of the ramp has to be filled in by
    // hand before drawing.
    trail_ramp_near[0] = ramp_start;
    drawn_ring = ring.data();
    render();
    EXPECT_EQ(at(70, 50), ramp_start) << "the nearer dot is drawn over the face";
    EXPECT_EQ(at(90, 50), 0xFF0000u) << "the farther dot is covered by the face";
    EXPECT_EQ(ring[1].trail_index, 1) << "a covered dot still records its position";
    EXPECT_EQ(ring[2].trail_index, 0) << "an invisible dot is not drawn";
}

// A dot's screen coordinate and the pixel its trail records for it: halves
// to even, far outside clamped, not a number off the screen.
struct DotPixelCase {
    float value;
    int32_t pixel;
};

// 100.5 goes to 100 and 101.5 to 102, the even neighbours. The upper limit 1e6 is kept and larger
// values are cut to it, but -1e6 and below become -1; -999999.5 is still above that limit and
// rounds to -1000000.
const DotPixelCase dot_pixel_cases[] = {
    {100.5f, 100}, {101.5f, 102},  {-0.5f, 0},      {-2.5f, -2},         {7.25f, 7},
    {7.75f, 8},    {1e6f, 1000000}, {3e9f, 1000000}, {INFINITY, 1000000}, {-999999.5f, -1000000},
    {-1e6f, -1},   {-3e9f, -1},     {-INFINITY, -1}, {NAN, -1},
};

TEST_F(SceneRender, SortedDotsRecordTheirPixelAndTakeTheirDepth)
{
    // A scene without objects ignores its dots, so one face is needed even though it is not drawn.
    add_object({clockwise_triangle(50)}, SHADE_NONE);
    const int n = sizeof dot_pixel_cases / sizeof dot_pixel_cases[0];
    const uint32_t colours[3] = {dot_colour_near, dot_colour_mid, dot_colour_far};
    std::vector<worldSaturnRingDot> ring(RING_DOT_COUNT);
    for (int i = 0; i < RING_DOT_COUNT; i++) {
        worldSaturnRingDot& dot = ring[i];
        dot.visible = i % 3 != 1;
        dot.screen_x = dot_pixel_cases[i % n].value;
        // The step of 5 has no factor in common with the 14 cases, so y runs through all of them
        // in another order than x, and no dot takes the same case for both.
        dot.screen_y = dot_pixel_cases[(5 * i + 3) % n].value;
        dot.colour = colours[i % 3];
        dot.world = {10.0f + 0.37f * i, float(i % 7) - 3.0f, 2.0f / (1 + i % 5)};
        // The trails start at different positions, so some dots have to wrap from the last trail
        // entry back to 0.
        dot.trail_index = i % RING_TRAIL_LENGTH;
        for (postab& point : dot.trail) {
            // -7 is not among the expected pixels, so a trail point that still holds it has not
            // been written.
            point.x = -7;
            point.y = -7;
        }
    }
    drawn_ring = ring.data();
    world_sort_table_new(scene, 1000);
    const int count = scene_render_prepare(scene);

    std::vector<int> sorted(RING_DOT_COUNT, 0);
    for (int k = 0; k < count; k++) {
        const sortEntry& entry = scene->sort_table[k];
        // Faces are in the same table; the marker in owner tells a dot's entry from theirs and
        // makes the cast of item below valid.
        if (entry.owner != ring_dot_marker)
            continue;
        const long i = static_cast<const worldSaturnRingDot*>(entry.item) - ring.data();
        ASSERT_TRUE(i >= 0 && i < RING_DOT_COUNT) << "entry " << k;
        sorted[i]++;
        const worldVec3& p = ring[i].world;
        // The comparison is exact, not within a tolerance. The eye is at the origin, so no
        // subtraction is needed before squaring.
        EXPECT_EQ(entry.depth, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z) * 3000.0f) << "dot " << i;
    }
    for (int i = 0; i < RING_DOT_COUNT; i++) {
        const worldSaturnRingDot& dot = ring[i];
        const int before = i % RING_TRAIL_LENGTH;
        if (!dot.visible) {
            EXPECT_EQ(sorted[i], 0) << "dot " << i;
            EXPECT_EQ(dot.trail_index, before) << "dot " << i;
            // The next trail point is where an advance would have written, so it shows that an
            // invisible dot was not half processed.
            EXPECT_EQ(dot.trail[(before + 1) % RING_TRAIL_LENGTH].x, -7) << "dot " << i;
            continue;
        }
        EXPECT_EQ(sorted[i], 1) << "dot " << i;
        ASSERT_EQ(dot.trail_index, (before + 1) % RING_TRAIL_LENGTH) << "dot " << i;
        const postab& newest = dot.trail[dot.trail_index];
        EXPECT_EQ(newest.x, dot_pixel_cases[i % n].pixel) << "dot " << i << ", x " << dot.screen_x;
        EXPECT_EQ(newest.y, dot_pixel_cases[(5 * i + 3) % n].pixel) << "dot " << i << ", y " << dot.screen_y;
        EXPECT_EQ(newest.colour, dot.colour) << "dot " << i;
    }
}

// The term is the cosine between the normal and the direction to the light, cut off at zero. In
// the 60 degree case the light is sqrt(3 + 1) = 2 away and 1 along the normal, giving 1 / 2. A
// light on the vertex has no direction and must give 0 rather than a division by zero.
TEST(LightTerm, CosineTowardsTheLightAndNeverNegative)
{
    struct Case {
        worldVec3 light, position, normal;
        float term;
    } cases[] = {
        {{0, 0, 10}, {0, 0, 0}, {0, 0, 1}, 1.0f},                    // straight at the light
        {{0, 0, -10}, {0, 0, 0}, {0, 0, 1}, 0.0f},                   // turned away
        {{5, 5, 5}, {5, 5, 5}, {0, 0, 1}, 0.0f},                     // light at the vertex
        {{0, std::sqrt(3.0f), 1}, {0, 0, 0}, {0, 0, 1}, 0.5f},       // 60 degrees
        {{10, 0, 0}, {0, 0, 0}, {0, 1, 0}, 0.0f},                    // at right angles
    };
    for (const Case& c : cases) {
        light_position.world = c.light;
        worldVertex v;
        v.world = c.position;
        v.normal = c.normal;
        EXPECT_NEAR(light_term(v), c.term, 1e-6f)
            << "light (" << c.light.x << ", " << c.light.y << ", " << c.light.z << ")";
    }
}

// Shaded texture whose texels are all index 0 and whose row 0 holds the
// level itself: a pixel's value is the light level it was drawn with.
std::vector<uint8_t> level_texture()
{
    // The first 65536 bytes are the texel indices and the colour table follows them, so the
    // renderer needs both halves in one block.
    std::vector<uint8_t> block(131072, 0);
    uint32_t* table = reinterpret_cast<uint32_t*>(block.data() + 65536);
    for (int level = 0; level < 64; level++)
        table[level] = static_cast<uint32_t>(level);
    return block;
}

TEST_F(SceneRender, LitModesTakeTheirLevelFromTheLightTerm)
{
    const auto shaded = level_texture();
    light_position.world = {0, 0, 1000};
    worldObject* lit = add_object({clockwise_triangle(0)}, SHADE_TEXTURE_GOURAUD, shaded.data());
    for (int k = 0; k < 3; k++)
        lit->vertices[k].normal = {0, 0, 1};
    render();
    EXPECT_EQ(at(80, 60), 63u) << "full light gives level 63";

    for (int k = 0; k < 3; k++)
        lit->vertices[k].normal = {0, 0, -1};
    scene_render(scene);
    // The buffer is not cleared between renders, so reading 0 where 63 stood shows that the face
    // was drawn again at level 0.
    EXPECT_EQ(at(80, 60), 0u) << "faces turned away get level 0";

    for (int k = 0; k < 3; k++)
        lit->vertices[k].normal = {0, 0.5f, std::sqrt(0.75f)};
    scene_render(scene);
    // 63 * 0.866 is about 54.56, and the fraction is dropped, not rounded.
    EXPECT_EQ(at(80, 60), 54u) << "63 x cos 30 degrees";

    lit->shading_mode = SHADE_GOURAUD;
    for (int k = 0; k < 3; k++)
        lit->vertices[k].normal = {0, 0, 1};
    scene_render(scene);
    EXPECT_EQ(at(80, 60), 0xFFFFFFu) << "full light is white in the grey mode";
}

// Each vertex's distance and light level are taken once a frame, several
// vertices at a time: every face's depth and every drawn level must still be
// the one-vertex formulas' bits, for objects of any vertex count, at
// random positions, normals, eye and light. In each round one face lies
// nearest, so that it is drawn last and its levels stay in the slots.
TEST_F(SceneRender, VertexValuesAreTheOneVertexFormulasBitForBit)
{
    const auto shaded = level_texture();
    std::srand(77);
    auto random = [](float low, float high) { return low + (high - low) * float(std::rand()) / float(RAND_MAX); };
    std::vector<worldObject*> objects;
    // The objects get 3, 6, 9, 12 and 15 vertices, so work done in groups meets different
    // remainders at the end of an object. Together they have 15 faces.
    for (int faces = 1; faces <= 5; faces++) {
        std::vector<std::vector<Corner>> corners(faces, clockwise_triangle(0));
        objects.push_back(add_object(corners, SHADE_TEXTURE_GOURAUD, shaded.data()));
    }
    world_sort_table_new(scene, 0);
    // A reference, so assigning to eye in the loop moves the scene's observer.
    worldVec3& eye = scene->observer->axes->origin.world;
    for (size_t target_object = 0; target_object < objects.size(); target_object++) {
        for (int target_face = 0; target_face < objects[target_object]->face_count; target_face++) {
            eye = {random(-50, 50), random(-50, 50), random(-50, 50)};
            light_position.world = {random(-500, 500), random(-500, 500), random(-500, 500)};
            for (size_t o = 0; o < objects.size(); o++) {
                for (int k = 0; k < objects[o]->vertex_count; k++) {
                    const bool near = o == target_object && k / 3 == target_face;
                    const float reach = near ? 5.0f : 400.0f;
                    worldVertex& v = objects[o]->vertices[k];
                    // The near face is at most about 17 from the eye, as its offsets are up to 5,
                    // 5 and 15, while the others are at least 300 away along z. The target is
                    // therefore last in the table whatever the random values are.
                    v.world = {eye.x + random(-reach, reach), eye.y + random(-reach, reach),
                               eye.z + (near ? 10.0f : 300.0f) + random(0, reach)};
                    v.normal = {random(-1, 1), random(-1, 1), random(-1, 1)};
                }
            }
            scene_render(scene);

            const int count = scene->sort_table_size;
            ASSERT_EQ(count, 15);
            for (int i = 0; i < count; i++) {
                const sortEntry& entry = scene->sort_table[i];
                const worldFace& face = *static_cast<const worldFace*>(entry.item);
                float d[3];
                const uint16_t index[3] = {face.i0, face.i1, face.i2};
                for (int k = 0; k < 3; k++) {
                    const worldVec3& p = entry.owner->vertices[index[k]].world;
                    const float dx = eye.x - p.x, dy = eye.y - p.y, dz = eye.z - p.z;
                    d[k] = std::sqrt(dx * dx + dy * dy + dz * dz);
                }
                // Equality of bits needs the same order of operations: add the three distances in
                // index order, then scale once by 1000.
                EXPECT_EQ(entry.depth, (d[0] + d[1] + d[2]) * 1000.0f) << "entry " << i;
            }
            const worldObject& object = *objects[target_object];
            const worldFace& face = object.faces[target_face];
            // Slots are filled back to front, so slot 0 holds i2; the levels are compared in that
            // order.
            const uint16_t reversed[3] = {face.i2, face.i1, face.i0};
            for (int k = 0; k < 3; k++)
                EXPECT_EQ(triangle_slots_uvi[k].i, 63.0f * light_term(object.vertices[reversed[k]]))
                    << "object " << target_object << ", face " << target_face << ", slot " << k;
        }
    }
}

TEST_F(SceneRender, EnvironmentModesMapTheNormal)
{
    std::vector<uint32_t> image(W * H);
    for (size_t i = 0; i < image.size(); i++)
        image[i] = static_cast<uint32_t>(i) | 0x1000000;
    std::vector<uint32_t> strips(65536);
    for (uint32_t y = 0; y < 256; y++)
        for (uint32_t x = 0; x < 256; x++)
            strips[strip_texel_index(x, y)] = 0x2000000 | (y << 8) | x;

    worldObject* object = add_object({clockwise_triangle(50)}, SHADE_ENVMAP_IMAGE);
    // All corners share one normal, so u and v are constant over the face and any pixel of it
    // shows the sampled texel. Here u = 160 + 150 * 0.6 = 250 and v = 100 + 90 * 0.8 = 172.
    for (int k = 0; k < 3; k++)
        object->vertices[k].normal = {0, 0.6f, 0.8f};
    render();
    EXPECT_EQ(drawn_pixels(), 0) << "no image, nothing drawn";

    environment_image = image.data();
    scene_render(scene);
    EXPECT_EQ(at(80, 60), image[172 * W + 250]) << "u = 160 + 150 y, v = 100 + 90 z";
    for (int k = 0; k < 3; k++)
        object->vertices[k].normal = {0, 5, -5};
    scene_render(scene);
    // Unlimited, u would be 160 + 750 = 910 and v would be 100 - 450 = -350; they are held at 318
    // and 1.
    EXPECT_EQ(at(80, 60), image[1 * W + 318]) << "a long normal samples inside the image";

    object->shading_mode = SHADE_ENVMAP;
    object->texture = reinterpret_cast<uint8_t*>(strips.data());
    for (int k = 0; k < 3; k++)
        object->vertices[k].normal = {0, -0.5f, 0.25f};
    scene_render(scene);
    // u = 128 - 64 = 64 and v = 128 + 32 = 160, which the texel stores as its low and second byte.
    EXPECT_EQ(at(80, 60), 0x2000000u | (160u << 8) | 64u) << "u = 128 + 128 y, v = 128 + 128 z";
}

// The result is b - a rounded, so it is negative when a is farther and a goes first. 10.5 against
// 10 differs by half and gives 0, 11.5 by one and a half and gives -2. A difference of 3e9 does
// not fit a 32-bit integer and is cut to 2000000000; one that is not a number counts as equal.
TEST(SortEntryCompare, RoundsTheDepthDifferenceToNearestEven)
{
    struct Case {
        float a, b;
        int result;
    } cases[] = {
        {10, 5, -5}, {5, 10, 5}, {10.4f, 10, 0}, {10.5f, 10, 0}, {11.5f, 10, -2}, {10, 12.5f, 2},
        {3e9f, 0, -2000000000}, {0, 3e9f, 2000000000}, {NAN, 1, 0},
    };
    for (const Case& c : cases) {
        sortEntry a{c.a, nullptr, nullptr};
        sortEntry b{c.b, nullptr, nullptr};
        EXPECT_EQ(sort_entry_compare(&a, &b), c.result) << c.a << " against " << c.b;
    }
}

}  // namespace
