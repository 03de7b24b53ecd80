// mesh.h: compiled-in mesh tables and the builder that turns them into
// world objects appended to a scene.
#pragma once

#include <cstdint>

#include "world.h"

// x, y, z in world units; u, v texel coordinates in 8.8 fixed point.
struct meshVertex {
    int16_t x, y, z;
    uint16_t u, v;
};
static_assert(sizeof(meshVertex) == 10, "meshVertex is packed");

// Vertex indices in front-side order (clockwise on screen seen from the front).
struct meshFace {
    uint16_t i0, i1, i2;
};
static_assert(sizeof(meshFace) == 6, "meshFace is packed");

struct meshDesc {
    int32_t vertex_count;
    int32_t face_count;
    int32_t kind;  // 1 in every mesh; not read by the builder
    const meshVertex* vertices;
    const meshFace* faces;
    const int16_t* origin;  // x, y, z of the object's pivot in world units
};

struct meshList {
    int32_t count;
    const meshDesc* const* meshes;  // count references
};

// Incremented before each new object's frame is numbered: frames get ids
// 0, 1, 2, ... in build order.
extern int axes_id_counter;

// Appends one object per mesh of the list to the scene and returns the last
// one built. Building stops when the scene's object array is full; null when
// nothing was built (an empty list or a full scene).
worldObject* mesh_build(worldScene* scene, const meshList* list);

// The intro's meshes.
extern const meshList mesh_extrusion;  // the logo outline extruded along Y
extern const meshList mesh_planet;     // latitude-longitude sphere, radius 40
extern const meshList mesh_sky;        // inward geodesic sphere, radius 100
