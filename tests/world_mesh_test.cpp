// world_mesh_test.cpp: invariants of the compiled-in mesh tables and the
// mesh builder.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "mesh.h"
#include "trig.h"
#include "world.h"

namespace {

// Checks the mesh tables on their raw integer data first, then the worldObject records that
// mesh_build makes from them. The small vector helpers turn three vertex indices into a face
// normal and a centroid, and most geometric checks reduce to the sign of a dot product between the
// two. The table tests need no setup, while the builder tests share a fixture that fills the trig
// tables, resets the global frame id counter and owns a scene. Positions in the tables are world
// coordinates; the mesh origin matters only once the builder derives local ones.
struct vec {
    double x, y, z;
};

vec position(const meshVertex& v) { return {double(v.x), double(v.y), double(v.z)}; }
vec minus(vec a, vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(vec a, vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vec cross(vec a, vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// The normal of the front side, as the renderer and the normals see it.
vec face_normal(const meshDesc& m, const meshFace& f)
{
    // The second edge starts at b, not a, which gives the same product as (b - a) x (c - a). For
    // (0,0,0), (1,0,0), (0,1,0) the result is (0,0,1), so the front is the side from which the
    // corners run counter-clockwise. The length is twice the area and is left unnormalised, so
    // callers may rely on the sign and on zero for a flat face.
    const vec a = position(m.vertices[f.i0]), b = position(m.vertices[f.i1]), c = position(m.vertices[f.i2]);
    return cross(minus(b, a), minus(c, b));
}

vec centroid(const meshDesc& m, const meshFace& f)
{
    const vec a = position(m.vertices[f.i0]), b = position(m.vertices[f.i1]), c = position(m.vertices[f.i2]);
    return {(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
}

// Expected values for one table. The origin is compared with the table's own origin field, not
// with the centre of its vertices.
struct mesh_case {
    const char* name;
    const meshList* list;
    int vertices, faces;
    int origin[3];
};

class MeshTableTest : public ::testing::TestWithParam<mesh_case> {};

TEST_P(MeshTableTest, CountsOriginAndIndicesAreConsistent)
{
    const mesh_case& c = GetParam();
    // A fatal check, because the next line reads meshes[0].
    ASSERT_EQ(c.list->count, 1);
    const meshDesc& m = *c.list->meshes[0];
    EXPECT_EQ(m.vertex_count, c.vertices);
    EXPECT_EQ(m.face_count, c.faces);
    EXPECT_EQ(m.kind, 1);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(m.origin[i], c.origin[i]);
    // Marks the vertices that some face refers to; the fatal index checks below must come before
    // the marking, since operator[] has no bounds check.
    std::vector<bool> used(m.vertex_count, false);
    for (int j = 0; j < m.face_count; j++) {
        const meshFace& f = m.faces[j];
        ASSERT_LT(f.i0, m.vertex_count) << "face " << j;
        ASSERT_LT(f.i1, m.vertex_count) << "face " << j;
        ASSERT_LT(f.i2, m.vertex_count) << "face " << j;
        used[f.i0] = used[f.i1] = used[f.i2] = true;
        const vec n = face_normal(m, f);
        // The squared length is zero exactly when two corners coincide or all three lie on one
        // line, and such a face would have no front side.
        EXPECT_GT(dot(n, n), 0) << "face " << j << " is flat";
    }
    for (int i = 0; i < m.vertex_count; i++)
        EXPECT_TRUE(used[i]) << "vertex " << i << " belongs to no face";
}

// The counts follow from the layouts: extrusion 2 * 321 vertices and 2 * 317 + 2 * 321 faces,
// planet 16 + 6 * 32 + 16 = 224 faces, sky 4 * 64 = 256 faces. The lambda turns the name into the
// test suffix, so a name may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Intro, MeshTableTest,
    ::testing::Values(mesh_case{"extrusion", &mesh_extrusion, 642, 1276, {0, 15, 0}},
                      mesh_case{"planet", &mesh_planet, 135, 224, {0, 0, 0}},
                      mesh_case{"sky", &mesh_sky, 130, 256, {1, 0, 0}}),
    [](const ::testing::TestParamInfo<mesh_case>& info) { return std::string(info.param.name); });

const meshDesc& desc(const meshList& list) { return *list.meshes[0]; }

TEST(SkyMesh, CornersRadiusTextureAndInwardFaces)
{
    const meshDesc& m = desc(mesh_sky);
    // Corners of a regular tetrahedron on a sphere of radius 100, with fractions cut towards zero:
    // 94.28 becomes 94 and -81.65 becomes -81.
    const int corners[4][3] = {{0, 0, 100}, {-47, -81, -33}, {94, 0, -33}, {-47, 81, -33}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(m.vertices[i].x, corners[i][0]) << "corner " << i;
        EXPECT_EQ(m.vertices[i].y, corners[i][1]) << "corner " << i;
        EXPECT_EQ(m.vertices[i].z, corners[i][2]) << "corner " << i;
    }
    EXPECT_EQ(m.vertices[0].v, 65535);
    // Three quarters of the 16-bit range: 65535 * 0.75 = 49151.25, cut to 49151.
    EXPECT_EQ(m.vertices[0].u, 49151);  // atan2(0, 0) = 0, a quarter past
    EXPECT_EQ(m.vertices[2].u, 49151);  // azimuth 0
    // Edge 0->1 runs from the top corner down: its points descend.
    for (int i = 4; i < 10; i++)
        EXPECT_GT(m.vertices[i].z, m.vertices[i + 1].z) << "edge point " << i;
    for (int i = 0; i < m.vertex_count; i++) {
        const double r = std::sqrt(dot(position(m.vertices[i]), position(m.vertices[i])));
        // Cutting towards zero can only shorten a vector, and by less than sqrt(3) = 1.74, hence
        // 98.2 as the lower bound and exactly 100 as the upper one.
        EXPECT_GE(r, 100 - 1.8) << "vertex " << i;  // truncation takes up to a unit per axis
        EXPECT_LE(r, 100.0) << "vertex " << i;
    }
    // Sky faces turn their fronts to the centre, the planet's to the outside.
    for (int j = 0; j < m.face_count; j++)
        EXPECT_LT(dot(face_normal(m, m.faces[j]), centroid(m, m.faces[j])), 0) << "sky face " << j;
}

TEST(PlanetMesh, PolesRingsFaceOrderAndOutwardFaces)
{
    // Vertex layout: 0 is the north pole, 1 to 112 are seven rings of 16, 113 is the south pole
    // and 114 to 134 are the extra texture vertices. Segment s of ring r, both from 0, is vertex 1
    // + 16 * r + s.
    const meshDesc& m = desc(mesh_planet);
    EXPECT_EQ(m.vertices[0].z, 40);
    EXPECT_EQ(m.vertices[113].z, -39);
    EXPECT_EQ(m.vertices[1].x, 15);  // 40 sin 22.5 = 15.3
    EXPECT_EQ(m.vertices[1].y, 0);
    EXPECT_EQ(m.vertices[1 + 16 * 3].x, 40);  // the equator at azimuth 0
    EXPECT_EQ(m.vertices[1 + 16 * 3].z, 0);
    // North fan, first band and the last face in their stated order.
    EXPECT_EQ(m.faces[0].i0, 0);
    EXPECT_EQ(m.faces[0].i1, 1);
    EXPECT_EQ(m.faces[0].i2, 2);
    // The sixteenth triangle of the fan closes the ring by returning to vertex 1 instead of going
    // on to 17.
    EXPECT_EQ(m.faces[15].i2, 1);
    EXPECT_EQ(m.faces[16].i0, 1);
    EXPECT_EQ(m.faces[16].i1, 17);
    EXPECT_EQ(m.faces[16].i2, 18);
    EXPECT_EQ(m.faces[17].i2, 2);
    // Face 208 comes after 16 fan faces and six bands of 32. Ring 7 covers vertices 97 to 112, so
    // 112 and 111 are its segments 15 and 14.
    EXPECT_EQ(m.faces[208].i0, 113);  // south fan, m = 0: ring 7 at 15, then 14
    EXPECT_EQ(m.faces[208].i1, 112);
    EXPECT_EQ(m.faces[208].i2, 111);
    // Extra vertices repeat a pole or a parting-meridian vertex (segment 4
    // or 12) at or below the equator, with other texture coordinates.
    std::set<std::pair<int, int>> texels;
    for (int i = 114; i < m.vertex_count; i++) {
        const meshVertex& v = m.vertices[i];
        bool found = false;
        // The search starts at 49, the first equator vertex (1 + 16 * 3), and ends with the south
        // pole.
        for (int k = 49; k <= 113 && !found; k++) {
            const meshVertex& o = m.vertices[k];
            const int segment = (k - 1) % 16;
            // The pole needs its own exemption: (113 - 1) % 16 is 0, so the segment test alone
            // would skip it.
            if (k != 113 && segment != 4 && segment != 12)
                continue;
            found = o.x == v.x && o.y == v.y && o.z == v.z;
        }
        EXPECT_TRUE(found) << "extra vertex " << i;
        // insert reports false for a pair already present. Extras are compared with one another
        // here, not with the vertex whose position they repeat.
        EXPECT_TRUE(texels.insert({v.u, v.v}).second) << "extra vertex " << i << " repeats a texel";
    }
    for (int j = 0; j < m.face_count; j++)
        EXPECT_GT(dot(face_normal(m, m.faces[j]), centroid(m, m.faces[j])), 0) << "planet face " << j;
    // Northern hemisphere centred on texel 128, 128: u with x, v with y.
    for (int i = 0; i < 49; i++) {
        // Indices 0 to 48 are the pole and the three rings above the equator.
        const meshVertex& v = m.vertices[i];
        EXPECT_NEAR(v.u / 256.0 - 128, v.x * 1.5, 12) << "vertex " << i;
        EXPECT_NEAR(v.v / 256.0 - 128, v.y * 1.5, 12) << "vertex " << i;
    }
}

// Even-odd inside test against the extrusion's outline on y = 0 (every
// outline edge is the bottom edge of a side wall).
bool inside_outline(const meshDesc& m, double x, double z)
{
    bool inside = false;
    // Walls start after the 634 cap faces and take two triangles each; the first of the pair holds
    // the bottom edge in i0 and i2, so the step of 2 visits each edge once.
    for (int j = 634; j < m.face_count; j += 2) {
        const meshVertex& a = m.vertices[m.faces[j].i0];
        const meshVertex& b = m.vertices[m.faces[j].i2];
        // Counts the edges crossed by a ray from the point towards +X. The first condition is
        // half-open, so a corner lying on the ray is not counted twice, and it rejects edges of
        // constant z before the division by b.z - a.z. For an edge from (0,0) to (4,8) and z = 2
        // the crossing is at x = 1.
        if ((a.z > z) != (b.z > z) && x < a.x + (z - a.z) * (b.x - a.x) / double(b.z - a.z))
            inside = !inside;
    }
    return inside;
}

TEST(ExtrusionMesh, LayersCapsWallsPointOutward)
{
    const meshDesc& m = desc(mesh_extrusion);
    for (int i = 0; i < 321; i++) {
        const meshVertex& bottom = m.vertices[i];
        // The top layer repeats the bottom one in the same order, 321 places later.
        const meshVertex& top = m.vertices[i + 321];
        EXPECT_EQ(bottom.y, 0);
        EXPECT_EQ(top.y, 31);
        EXPECT_EQ(top.x, bottom.x);
        EXPECT_EQ(top.z, bottom.z);
        EXPECT_EQ(top.u, bottom.u);
        EXPECT_EQ(top.v, bottom.v);
        EXPECT_GE(bottom.x, -220);
        EXPECT_LE(bottom.x, 220);
        EXPECT_GE(bottom.z, -82);
        EXPECT_LE(bottom.z, 82);
        // Planar mapping: x -220..220 to u 2..254, z -82..82 to v 11..245.
        EXPECT_NEAR(bottom.u / 256.0, 2 + (bottom.x + 220) * 252.0 / 440, 0.01) << "vertex " << i;
        // The middle, z = 0, gives 11 + 82 * 234 / 164 = 128. The tolerance is about two and a
        // half raw steps of 1/256, enough for a rounded or cut table value.
        EXPECT_NEAR(bottom.v / 256.0, 11 + (bottom.z + 82) * 234.0 / 164, 0.01) << "vertex " << i;
    }
    for (int j = 0; j < m.face_count; j++) {
        const meshFace& f = m.faces[j];
        const vec n = face_normal(m, f);
        if (j < 634) {  // caps: all three corners on one layer, facing away from the other
            const bool bottom = j < 317;
            for (int i : {f.i0, f.i1, f.i2})
                EXPECT_EQ(m.vertices[i].y, bottom ? 0 : 31) << "cap face " << j;
            EXPECT_EQ(n.x, 0);
            EXPECT_EQ(n.z, 0);
            EXPECT_TRUE(bottom ? n.y < 0 : n.y > 0) << "cap face " << j;
        } else {  // walls: a step along the normal leaves the solid, a step against it enters
            EXPECT_EQ(n.y, 0) << "wall face " << j;
            // A wall is vertical, so seen from above its centroid falls on the outline edge itself
            // and the two probes below land on opposite sides of it.
            const vec c = centroid(m, f);
            // Dividing by the normal's length makes the probe distance a quarter unit for every
            // wall, whatever its area.
            const double len = std::sqrt(dot(n, n)), step = 0.25 / len;
            EXPECT_FALSE(inside_outline(m, c.x + n.x * step, c.z + n.z * step)) << "wall face " << j;
            EXPECT_TRUE(inside_outline(m, c.x - n.x * step, c.z - n.z * step)) << "wall face " << j;
        }
    }
}

class MeshBuildTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        trig_init();
        // The counter is global and outlives a test. From -1 the first frame built gets id 0, as
        // the id checks expect.
        axes_id_counter = -1;
        scene = world_scene_new(10);
    }
    void TearDown() override { world_scene_free(scene); }
    worldScene* scene = nullptr;
};

TEST_F(MeshBuildTest, EmptyListBuildsNothing)
{
    // With a count of 0 the null mesh pointer must not be followed.
    const meshList empty = {0, nullptr};
    EXPECT_EQ(mesh_build(scene, &empty), nullptr);
    EXPECT_EQ(scene->object_count, 0);
}

TEST_F(MeshBuildTest, IntroMeshesGetFrameIdsInBuildOrderAndLocalIsWorldMinusOrigin)
{
    const meshList* lists[] = {&mesh_extrusion, &mesh_planet, &mesh_sky};
    int faces = 0;
    for (int k = 0; k < 3; k++) {
        worldObject* object = mesh_build(scene, lists[k]);
        // Fatal, since the next line indexes objects[k].
        ASSERT_EQ(scene->object_count, k + 1);
        ASSERT_EQ(object, scene->objects[k]);
        EXPECT_EQ(object->axes->id, k);
        EXPECT_EQ(object->axes->owner, object);
        EXPECT_EQ(object->shading_mode, 0);
        EXPECT_EQ(object->texture, nullptr);
        const meshDesc& m = *lists[k]->meshes[0];
        const worldVec3 o = object->axes->origin.world;
        EXPECT_EQ(o.x, m.origin[0]);
        EXPECT_EQ(o.y, m.origin[1]);
        EXPECT_EQ(o.z, m.origin[2]);
        EXPECT_EQ(object->axes->x_end.world.x, m.origin[0] + 1);
        EXPECT_EQ(object->axes->z_end.world.z, m.origin[2] + 1);
        for (int i = 0; i < object->vertex_count; i++) {
            const worldVertex& v = object->vertices[i];
            ASSERT_EQ(v.world.x, m.vertices[i].x);
            ASSERT_EQ(v.world.y, m.vertices[i].y);
            ASSERT_EQ(v.world.z, m.vertices[i].z);
            ASSERT_EQ(v.local.x, m.vertices[i].x - m.origin[0]);
            ASSERT_EQ(v.local.y, m.vertices[i].y - m.origin[1]);
            ASSERT_EQ(v.local.z, m.vertices[i].z - m.origin[2]);
            // A built vertex starts with its world x and y as screen position, which stands until
            // a projection overwrites it.
            ASSERT_EQ(v.screen_x, v.world.x);
            ASSERT_EQ(v.screen_y, v.world.y);
            ASSERT_EQ(v.u, m.vertices[i].u / 256.0f);
        }
        for (int j = 0; j < object->face_count; j++)
            ASSERT_EQ(object->faces[j].spare, 0);
        faces += object->face_count;
    }
    // 1276 + 224 + 256.
    EXPECT_EQ(faces, 1756);
    EXPECT_EQ(scene->objects[0]->vertices[0].local.y, -15);
}

TEST_F(MeshBuildTest, VertexNormalsFollowTheWinding)
{
    for (const meshList* list : {&mesh_extrusion, &mesh_planet, &mesh_sky})
        mesh_build(scene, list);
    scene_vertex_normals(scene);
    const worldObject* extrusion = scene->objects[0];
    for (int i = 0; i < extrusion->vertex_count; i++) {
        const worldVertex& v = extrusion->vertices[i];
        // Wall normals are horizontal here, so the sign of y comes from the cap faces that share
        // the vertex.
        EXPECT_TRUE(i < 321 ? v.normal.y < 0 : v.normal.y > 0) << "extrusion vertex " << i;
    }
    for (int k : {1, 2}) {  // planet out, sky in, about the world origin
        const worldObject* object = scene->objects[k];
        for (int i = 0; i < object->vertex_count; i++) {
            const worldVertex& v = object->vertices[i];
            const float along = v.normal.x * v.world.x + v.normal.y * v.world.y + v.normal.z * v.world.z;
            EXPECT_TRUE(k == 1 ? along > 0 : along < 0) << "object " << k << " vertex " << i;
        }
    }
}

TEST_F(MeshBuildTest, RawTexcoordsBecomeTexels)
{
    const meshVertex vertices[3] = {{0, 0, 0, 32768, 65535}, {1, 0, 0, 0, 256}, {0, 1, 0, 65535, 1}};
    const meshFace faces[1] = {{0, 1, 2}};
    const int16_t origin[3] = {0, 0, 0};
    const meshDesc d = {3, 1, 1, vertices, faces, origin};
    // One descriptor listed twice has to yield two separate objects, with the last one returned.
    const meshDesc* const ds[2] = {&d, &d};
    const meshList two = {2, ds};
    worldObject* last = mesh_build(scene, &two);
    ASSERT_EQ(scene->object_count, 2);
    EXPECT_EQ(last, scene->objects[1]);
    EXPECT_EQ(last->axes->id, 1);
    EXPECT_EQ(last->vertices[0].u, 128.0f);
    // 65535 / 256, which a float holds exactly, so plain equality works.
    EXPECT_EQ(last->vertices[0].v, 255.99609375f);
    EXPECT_EQ(last->vertices[1].v, 1.0f);
    EXPECT_EQ(last->vertices[2].v, 1 / 256.0f);
}

TEST_F(MeshBuildTest, FullSceneTakesNoMoreObjects)
{
    // Capacity 1: the sky takes the single slot, then the planet must be refused with null and
    // leave the count unchanged.
    worldScene* small = world_scene_new(1);
    EXPECT_NE(mesh_build(small, &mesh_sky), nullptr);
    EXPECT_EQ(mesh_build(small, &mesh_planet), nullptr);
    EXPECT_EQ(small->object_count, 1);
    world_scene_free(small);
}

}  // namespace
