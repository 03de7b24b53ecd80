// world.h: the 3D world's records (scene, objects, vertices, faces, frames,
// observer, depth table) and the operations that allocate, link and free them.
//
// Every record comes zero-filled from checked_calloc; a failed allocation ends
// the program with the record's label. The records are plain data linked by
// pointers; the transforms live in trig.h, the meshes in mesh.h.
#pragma once

#include <cstddef>
#include <cstdint>

struct worldVec3 {
    float x, y, z;
};

struct worldVertex {
    worldVec3 world;   // position in world space: projected, lit, sorted
    worldVec3 local;   // position relative to the owning object's origin
    float screen_x;    // projected pixel position, x right, y down; not rounded
    float screen_y;
    float u, v;        // texel coordinates, 0..256 across a 256x256 texture
    worldVec3 normal;  // unit vertex normal in world space
    uint8_t visible;   // 1 if in front of the observer at the last projection
};

// Index order defines the front side: clockwise on screen seen from the front.
struct worldFace {
    uint16_t i0, i1, i2;
    uint16_t spare;  // set to 0 by the mesh builder, read by nothing
};

struct worldAxes;

struct worldObject {
    uint16_t vertex_count;
    uint16_t face_count;
    worldVertex* vertices;  // owned
    worldFace* faces;       // owned
    worldAxes* axes;        // owned; its origin is the object's origin
    uint8_t* texture;       // texture slot for the shading mode; not owned
    int32_t shading_mode;   // renderer's code 1..6; 0 draws nothing
};

// A frame kept as four vertices so the array transforms move it like a mesh.
// Its geometry lives in the `world` positions.
struct worldAxes {
    int16_t id;
    double spare[3];  // zero at creation, used by no operation
    worldVertex origin;
    worldVertex z_end;
    worldVertex x_end;
    worldVertex y_end;
    worldObject* owner;  // back reference; null for an observer's frame
};
// Callers turn a whole frame as the four vertices from `origin` on.
static_assert(sizeof(worldVertex) * 3 == offsetof(worldAxes, y_end) - offsetof(worldAxes, origin),
              "frame vertices must be consecutive");

// The camera: origin = eye, z_end - origin = unit view direction, x_end and
// y_end lie x_scale and y_scale from the origin (half-extents of the view at
// distance 1).
struct worldObserver {
    float x_scale;
    float y_scale;
    worldAxes* axes;  // owned
    void* extra;      // set by no operation; released with the observer if present
};

// One slot of the per-frame depth table: a face of an object, or a ring dot
// when owner is ring_dot_marker.
struct sortEntry {
    float depth;         // larger is farther
    void* item;          // worldFace* or worldSaturnRingDot*
    worldObject* owner;  // owning object, or ring_dot_marker
};
using face_sort_table = sortEntry;

struct worldScene {
    int32_t object_count;
    worldObserver* observer;     // owned once set
    worldObject** objects;       // owned array of owned objects
    face_sort_table* sort_table; // owned; null until created
    int32_t object_capacity;     // slots in objects, fixed at creation
    int32_t sort_table_size;     // entries in sort_table
};

// A fixed address that is no object of any scene: marks ring-dot sort entries.
extern worldObject* const ring_dot_marker;

worldScene* world_scene_new(int capacity);
worldObject* world_object_alloc();
worldVertex* world_vertices_alloc(int n);
worldFace* world_faces_alloc(int n);
worldAxes* world_axes_alloc();
worldObserver* world_observer_alloc();

// Sets world and local to (x, y, z) and screen_x, screen_y to (x, y); with a
// null vertex a new zeroed one is allocated first. Returns the vertex.
worldVertex* world_vertex_set(worldVertex* vertex, double x, double y, double z);

// A frame at the world origin with axis ends at the given lengths.
worldAxes* world_axes_new(int16_t id, double xlen, double ylen, double zlen);

// An observer with its eye at (x, y, z), aimed at the world origin.
worldObserver* world_observer_new(double x, double y, double z, double xs, double ys);

// A previous observer is not released: its owner may still hold it.
void world_scene_set_observer(worldScene* scene, worldObserver* observer);

// Room for every face of the scene plus `extra` entries (ring dots). Call it
// after the last object is added. Replaces and releases an earlier table.
face_sort_table* world_sort_table_new(worldScene* scene, int extra);

// Releases the scene with its observer, objects and sort table; null is ignored.
void world_scene_free(worldScene* scene);

// Texts are released with checked_free.
char* world_text_alloc(int n);
char* world_name_new(const char* text, int number);
