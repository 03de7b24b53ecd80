// trig.h: sine and cosine tables and the vertex transforms of the 3D world:
// array moves, scales and rotations, object/world conversion, vertex normals,
// aiming the observer and projecting the scene onto the screen.
//
// Angle index: 1024 steps per turn (0.3515625 degrees each), used as a table
// subscript as it stands, so it must lie in 0..1023 (asserted in debug builds).
// `which`: 0 selects each vertex's world position, any other value its local one.
#pragma once

#include "world.h"

constexpr int TRIG_STEPS = 1024;

extern float cos_table[TRIG_STEPS];
extern float sin_table[TRIG_STEPS];

// Fills both tables; call once before any table rotation.
void trig_init();

// Array transforms on `count` consecutive vertices; count <= 0 does nothing.
void vertices_translate(worldVertex* vertices, int which, int count, float dx, float dy, float dz);
void vertices_scale(worldVertex* vertices, int which, int count, float sx, float sy, float sz);
void vertices_rotate_x(worldVertex* vertices, int which, int count, int angle);
void vertices_rotate_y(worldVertex* vertices, int which, int count, int angle);
void vertices_rotate_z(worldVertex* vertices, int which, int count, int angle);
void vertices_rotate_x_deg(worldVertex* vertices, int which, int count, double degrees);
void vertices_rotate_y_deg(worldVertex* vertices, int which, int count, double degrees);
void vertices_rotate_z_deg(worldVertex* vertices, int which, int count, double degrees);

// world := local + origin, and local := world - origin, for every vertex.
void object_to_world(worldObject* object);
void object_from_world(worldObject* object);
void scene_to_world(worldScene* scene);
void scene_from_world(worldScene* scene);

// Mean of the unit normals of the faces using each vertex, from the world
// positions; a vertex of no face gets (0, 0, 0). Quadratic: for set-up only.
void object_vertex_normals(worldObject* object);
void scene_vertex_normals(worldScene* scene);

// u := u * su + du, v := v * sv + dv for every vertex.
void vertices_texcoords_transform(worldObject* object, float su, float sv, float du, float dv);

// Turns the observer to look at the origin of `target`, or at (tx, ty, tz)
// when target is null. A target at the eye changes nothing.
void observer_aim(worldObserver* observer, worldAxes* target, float tx, float ty, float tz);

// Projects every vertex of the scene, and every dot of drawn_ring when there
// is one, onto a width x height screen; dots in front also get their
// distance colour. A scene without objects or observer is left untouched.
void scene_project(worldScene* scene, int width, int height, float zoom_x, float zoom_y);
// The same with the view's axis at centre_x, centre_y instead of the
// screen's middle pixel (width / 2, height / 2).
void scene_project_centred(worldScene* scene, int width, int height, float centre_x, float centre_y,
                           float zoom_x, float zoom_y);
