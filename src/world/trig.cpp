// trig.cpp: sine and cosine tables and the vertex transforms of the 3D world.
#include "trig.h"

#include <cassert>
#include <cmath>

#include "ring.h"

float cos_table[TRIG_STEPS];
float sin_table[TRIG_STEPS];

namespace {

constexpr double DEGREES_PER_STEP = 0.3515625;  // 360 / 1024, exact in binary
constexpr long double PI_L = 3.141592653589793238462643383279502884L;
constexpr double PI = 3.14159265358979323846;

worldVec3& selected(worldVertex& vertex, int which)
{
    return which == 0 ? vertex.world : vertex.local;
}

// Callers keep the index within one turn; a stray one still reads the table
// inside its bounds, at the same angle modulo a turn.
int table_index(int angle)
{
    assert(angle >= 0 && angle < TRIG_STEPS && "angle index outside 0..1023");
    return angle & (TRIG_STEPS - 1);
}

// The rotation about each axis turns one pair (a, b) of coordinates:
// a' = c*a - s*b, b' = s*a + c*b with (a, b) = (y, z), (z, x) and (x, y).
template <float worldVec3::*A, float worldVec3::*B, typename Real>
void rotate_pair(worldVertex* vertices, int which, int count, Real c, Real s)
{
    for (int i = 0; i < count; i++) {
        worldVec3& p = selected(vertices[i], which);
        const Real a = p.*A, b = p.*B;
        p.*A = static_cast<float>(c * a - s * b);
        p.*B = static_cast<float>(s * a + c * b);
    }
}

struct vec3d {
    double x, y, z;
};

vec3d to_double(const worldVec3& p)
{
    return {p.x, p.y, p.z};
}

// A zero-length vector stays zero.
vec3d normalised(vec3d v)
{
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length == 0)
        return {0, 0, 0};
    return {v.x / length, v.y / length, v.z / length};
}

worldVec3 to_float(double x, double y, double z)
{
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

// The observer-relative frame that the projection needs, derived per call.
struct projection {
    worldVec3 eye, xv, yv, zv;
    float x_scale, y_scale;
    float cx, cy, fx, fy;

    // Writes visible and the screen position; returns the depth, <= 0 behind.
    float project(worldVertex& v, worldVec3* relative) const
    {
        const worldVec3 r = {v.world.x - eye.x, v.world.y - eye.y, v.world.z - eye.z};
        *relative = r;
        const float depth = r.x * zv.x + r.y * zv.y + r.z * zv.z;
        if (depth <= 0) {
            v.visible = 0;
            return depth;
        }
        v.visible = 1;
        const float across = r.x * xv.x + r.y * xv.y + r.z * xv.z;
        const float up = r.x * yv.x + r.y * yv.y + r.z * yv.z;
        v.screen_x = across * fx / (depth * x_scale) + cx;
        v.screen_y = cy - up * fy / (depth * y_scale);
        return depth;
    }
};

worldVec3 difference(const worldVec3& a, const worldVec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

}  // namespace

void trig_init()
{
    // The quarter turns are set exactly: computed, the zeros among them come
    // out as the error of the long double pi, which is a different tiny
    // number (and sign) on every kind of long double (2e-20 with x87's, 4e-35
    // with a 128-bit one, as in the browser build).
    static const float quarter_cos[4] = {1, 0, -1, 0};
    static const float quarter_sin[4] = {0, 1, 0, -1};
    constexpr int QUARTER = TRIG_STEPS / 4;
    long double degrees = 0;
    for (int i = 0; i < TRIG_STEPS; i++) {
        const long double angle = degrees * PI_L * (1.0L / 180);
        cos_table[i] = i % QUARTER == 0 ? quarter_cos[i / QUARTER] : static_cast<float>(std::cos(angle));
        sin_table[i] = i % QUARTER == 0 ? quarter_sin[i / QUARTER] : static_cast<float>(std::sin(angle));
        degrees += DEGREES_PER_STEP;
    }
}

void vertices_translate(worldVertex* vertices, int which, int count, float dx, float dy, float dz)
{
    for (int i = 0; i < count; i++) {
        worldVec3& p = selected(vertices[i], which);
        p.x += dx;
        p.y += dy;
        p.z += dz;
    }
}

void vertices_scale(worldVertex* vertices, int which, int count, float sx, float sy, float sz)
{
    for (int i = 0; i < count; i++) {
        worldVec3& p = selected(vertices[i], which);
        p.x *= sx;
        p.y *= sy;
        p.z *= sz;
    }
}

void vertices_rotate_x(worldVertex* vertices, int which, int count, int angle)
{
    const int a = table_index(angle);
    rotate_pair<&worldVec3::y, &worldVec3::z>(vertices, which, count, cos_table[a], sin_table[a]);
}

void vertices_rotate_y(worldVertex* vertices, int which, int count, int angle)
{
    const int a = table_index(angle);
    rotate_pair<&worldVec3::z, &worldVec3::x>(vertices, which, count, cos_table[a], sin_table[a]);
}

void vertices_rotate_z(worldVertex* vertices, int which, int count, int angle)
{
    const int a = table_index(angle);
    rotate_pair<&worldVec3::x, &worldVec3::y>(vertices, which, count, cos_table[a], sin_table[a]);
}

void vertices_rotate_x_deg(worldVertex* vertices, int which, int count, double degrees)
{
    const double radians = degrees * PI / 180;
    rotate_pair<&worldVec3::y, &worldVec3::z>(vertices, which, count, std::cos(radians),
                                              std::sin(radians));
}

void vertices_rotate_y_deg(worldVertex* vertices, int which, int count, double degrees)
{
    const double radians = degrees * PI / 180;
    rotate_pair<&worldVec3::z, &worldVec3::x>(vertices, which, count, std::cos(radians),
                                              std::sin(radians));
}

void vertices_rotate_z_deg(worldVertex* vertices, int which, int count, double degrees)
{
    const double radians = degrees * PI / 180;
    rotate_pair<&worldVec3::x, &worldVec3::y>(vertices, which, count, std::cos(radians),
                                              std::sin(radians));
}

void object_to_world(worldObject* object)
{
    const worldVec3 o = object->axes->origin.world;
    for (int i = 0; i < object->vertex_count; i++)
        object->vertices[i].world = object->vertices[i].local;
    vertices_translate(object->vertices, 0, object->vertex_count, o.x, o.y, o.z);
}

void object_from_world(worldObject* object)
{
    const worldVec3 o = object->axes->origin.world;
    for (int i = 0; i < object->vertex_count; i++)
        object->vertices[i].local = object->vertices[i].world;
    vertices_translate(object->vertices, 1, object->vertex_count, -o.x, -o.y, -o.z);
}

void scene_to_world(worldScene* scene)
{
    for (int i = 0; i < scene->object_count; i++)
        object_to_world(scene->objects[i]);
}

void scene_from_world(worldScene* scene)
{
    for (int i = 0; i < scene->object_count; i++)
        object_from_world(scene->objects[i]);
}

void object_vertex_normals(worldObject* object)
{
    const int vertex_count = object->vertex_count;
    const int face_count = object->face_count;
    const worldVertex* vertices = object->vertices;
    const worldFace* faces = object->faces;
    double* face_normals = new double[static_cast<size_t>(face_count) * 3];

    for (int f = 0; f < face_count; f++) {
        const worldFace& face = faces[f];
        vec3d n = {0, 0, 0};
        // A face naming a vertex the object lacks gets no normal rather than
        // reading past the array.
        if (face.i0 < vertex_count && face.i1 < vertex_count && face.i2 < vertex_count) {
            const vec3d a = to_double(vertices[face.i0].world);
            const vec3d b = to_double(vertices[face.i1].world);
            const vec3d c = to_double(vertices[face.i2].world);
            const vec3d e = {b.x - a.x, b.y - a.y, b.z - a.z};
            const vec3d g = {c.x - b.x, c.y - b.y, c.z - b.z};
            n = normalised({e.y * g.z - e.z * g.y, e.z * g.x - e.x * g.z, e.x * g.y - e.y * g.x});
        }
        face_normals[f * 3 + 0] = n.x;
        face_normals[f * 3 + 1] = n.y;
        face_normals[f * 3 + 2] = n.z;
    }

    for (int i = 0; i < vertex_count; i++) {
        vec3d sum = {0, 0, 0};
        int used = 0;
        for (int f = 0; f < face_count; f++) {
            const worldFace& face = faces[f];
            if (face.i0 != i && face.i1 != i && face.i2 != i)
                continue;
            sum.x += face_normals[f * 3 + 0];
            sum.y += face_normals[f * 3 + 1];
            sum.z += face_normals[f * 3 + 2];
            used++;
        }
        if (used > 0)
            sum = {sum.x / used, sum.y / used, sum.z / used};
        const vec3d n = normalised(sum);
        object->vertices[i].normal = to_float(n.x, n.y, n.z);
    }
    delete[] face_normals;
}

void scene_vertex_normals(worldScene* scene)
{
    for (int i = 0; i < scene->object_count; i++)
        object_vertex_normals(scene->objects[i]);
}

void vertices_texcoords_transform(worldObject* object, float su, float sv, float du, float dv)
{
    for (int i = 0; i < object->vertex_count; i++) {
        worldVertex& v = object->vertices[i];
        v.u *= su;
        v.v *= sv;
        v.u += du;
        v.v += dv;
    }
}

void observer_aim(worldObserver* observer, worldAxes* target, float tx, float ty, float tz)
{
    worldAxes* frame = observer->axes;
    const vec3d p = to_double(frame->origin.world);
    const vec3d t = target ? to_double(target->origin.world) : vec3d{tx, ty, tz};

    vec3d d = {t.x - p.x, t.y - p.y, t.z - p.z};
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length == 0)
        return;
    d = {d.x / length, d.y / length, d.z / length};

    // World Y made perpendicular to the view and normalised; straight up or
    // down it is undefined, so a horizontal axis stands in.
    vec3d up;
    const double h = d.x * d.x + d.z * d.z;
    if (h >= 1e-08) {
        const double f = std::sqrt(h / (d.y * d.y + h));
        const double k = -f * d.y / h;
        up = {k * d.x, f, k * d.z};
    } else {
        up = {0, 0, d.y < 0 ? 1.0 : -1.0};
    }
    const vec3d right = {up.y * d.z - d.y * up.z, d.x * up.z - up.x * d.z, up.x * d.y - d.x * up.y};

    const double sx = observer->x_scale;
    const double sy = observer->y_scale;
    frame->z_end.world = to_float(p.x + d.x, p.y + d.y, p.z + d.z);
    frame->x_end.world = to_float(p.x + sx * right.x, p.y + sx * right.y, p.z + sx * right.z);
    frame->y_end.world = to_float(p.x + sy * up.x, p.y + sy * up.y, p.z + sy * up.z);
}

void scene_project(worldScene* scene, int width, int height, float zoom_x, float zoom_y)
{
    scene_project_centred(scene, width, height, static_cast<float>(width / 2), static_cast<float>(height / 2), zoom_x,
                          zoom_y);
}

void scene_project_centred(worldScene* scene, int width, int height, float centre_x, float centre_y,
                           float zoom_x, float zoom_y)
{
    if (scene->object_count <= 0 || !scene->observer)
        return;
    const worldObserver& observer = *scene->observer;
    const worldAxes& frame = *observer.axes;

    projection pr;
    pr.eye = frame.origin.world;
    pr.zv = difference(frame.z_end.world, pr.eye);
    pr.xv = difference(frame.x_end.world, pr.eye);
    pr.yv = difference(frame.y_end.world, pr.eye);
    pr.x_scale = observer.x_scale;
    pr.y_scale = observer.y_scale;
    pr.cx = centre_x;
    pr.cy = centre_y;
    pr.fx = static_cast<float>(width) / (pr.x_scale * 2) * zoom_x;
    pr.fy = static_cast<float>(height) / (pr.y_scale * 2) * zoom_y;

    worldVec3 r;
    for (int i = 0; i < scene->object_count; i++) {
        worldObject* object = scene->objects[i];
        for (int j = 0; j < object->vertex_count; j++)
            pr.project(object->vertices[j], &r);
    }

    if (!drawn_ring)
        return;
    for (int i = 0; i < RING_DOT_COUNT; i++) {
        worldSaturnRingDot& dot = drawn_ring[i];
        if (pr.project(dot, &r) <= 0)
            continue;
        const float distance = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
        if (distance > 500)
            dot.colour = dot_colour_far;
        else if (distance > 350)
            dot.colour = dot_colour_mid;
        else
            dot.colour = dot_colour_near;
    }
}
