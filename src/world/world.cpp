// world.cpp: allocation, linking and release of the world's records.
#include "world.h"

#include <cstdio>
#include <initializer_list>

#include "checked_alloc.h"
#include "trig.h"

namespace {

// Never referenced as an object: only its address is compared.
worldObject ring_dot_marker_slot;

// calloc of zero elements may answer null, which the checked routine would
// take for exhaustion; one spare element keeps empty arrays valid.
size_t element_count(int n)
{
    // A negative n also gives 1, so it never reaches the cast, which would turn -1 into the
    // largest size_t.
    return n > 0 ? static_cast<size_t>(n) : 1;
}

}  // namespace

// A const object at namespace scope has internal linkage by default; the extern declaration in
// world.h is what lets other files link to this one.
worldObject* const ring_dot_marker = &ring_dot_marker_slot;

// The zero fill already gives no objects, no observer and no sort table, so only the slot array
// and its capacity are set here.
worldScene* world_scene_new(int capacity)
{
    worldScene* scene = static_cast<worldScene*>(
        checked_calloc(1, sizeof(worldScene), __FILE__, __LINE__, "allokacja worldScene"));
    scene->objects = static_cast<worldObject**>(checked_calloc(
        element_count(capacity), sizeof(worldObject*), __FILE__, __LINE__, "allokacja obiektow sceny"));
    // For a capacity of zero or less the array still holds one spare slot, but the recorded
    // capacity is 0, so that slot is never offered for use.
    scene->object_capacity = capacity > 0 ? capacity : 0;
    return scene;
}

// Until the caller fills it in, the object has null mesh, frame and texture pointers and shading
// mode 0, which draws nothing.
worldObject* world_object_alloc()
{
    return static_cast<worldObject*>(
        checked_calloc(1, sizeof(worldObject), __FILE__, __LINE__, "allokacja worldObject"));
}

worldVertex* world_vertices_alloc(int n)
{
    return static_cast<worldVertex*>(
        checked_calloc(element_count(n), sizeof(worldVertex), __FILE__, __LINE__, "allokacja wierzcholka"));
}

worldFace* world_faces_alloc(int n)
{
    return static_cast<worldFace*>(
        checked_calloc(element_count(n), sizeof(worldFace), __FILE__, __LINE__, "allokacja sciany"));
}

worldAxes* world_axes_alloc()
{
    return static_cast<worldAxes*>(
        checked_calloc(1, sizeof(worldAxes), __FILE__, __LINE__, "allokacja worldAxes"));
}

worldObserver* world_observer_alloc()
{
    return static_cast<worldObserver*>(
        checked_calloc(1, sizeof(worldObserver), __FILE__, __LINE__, "allokacja worldObserver"));
}

// Texture coordinates, normal and visible flag keep their values when a vertex is passed in. That
// allows use on vertices embedded in a frame, which must not be freed singly; a vertex allocated
// here belongs to the caller.
worldVertex* world_vertex_set(worldVertex* vertex, double x, double y, double z)
{
    if (!vertex)
        vertex = static_cast<worldVertex*>(
            checked_calloc(1, sizeof(worldVertex), __FILE__, __LINE__, "allokacja wierzcholka"));
    const worldVec3 p = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    vertex->world = p;
    vertex->local = p;
    vertex->screen_x = p.x;
    vertex->screen_y = p.y;
    return vertex;
}

// The four vertices lie inside the one block, so freeing the frame frees them too. The owner stays
// null for the caller to set.
worldAxes* world_axes_new(int16_t id, double xlen, double ylen, double zlen)
{
    worldAxes* axes = static_cast<worldAxes*>(
        checked_calloc(1, sizeof(worldAxes), __FILE__, __LINE__, "allokacja worldAxes"));
    axes->id = id;
    world_vertex_set(&axes->origin, 0, 0, 0);
    world_vertex_set(&axes->z_end, 0, 0, zlen);
    world_vertex_set(&axes->x_end, xlen, 0, 0);
    world_vertex_set(&axes->y_end, 0, ylen, 0);
    return axes;
}

// The frame is built at the world origin, moved to the eye and only then aimed, because aiming
// works from the eye's position. With the eye at (0, 0, -5), z_end moves from (0, 0, 1) to (0, 0,
// -4) and already points at the target. An eye at the origin keeps the initial view along +z.
worldObserver* world_observer_new(double x, double y, double z, double xs, double ys)
{
    worldObserver* observer = static_cast<worldObserver*>(
        checked_calloc(1, sizeof(worldObserver), __FILE__, __LINE__, "allokacja worldObserver"));
    observer->extra = nullptr;
    observer->x_scale = static_cast<float>(xs);
    observer->y_scale = static_cast<float>(ys);

    worldAxes* axes = static_cast<worldAxes*>(
        checked_calloc(1, sizeof(worldAxes), __FILE__, __LINE__, "allokacja worldAxes"));
    world_vertex_set(&axes->origin, 0, 0, 0);
    world_vertex_set(&axes->z_end, 0, 0, 1);
    world_vertex_set(&axes->x_end, xs, 0, 0);
    world_vertex_set(&axes->y_end, 0, ys, 0);
    observer->axes = axes;

    // Selector 0 moves the world positions only; the local ones keep the unmoved frame.
    for (worldVertex* v : {&axes->origin, &axes->z_end, &axes->x_end, &axes->y_end})
        vertices_translate(v, 0, 1, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    observer_aim(observer, nullptr, 0, 0, 0);
    return observer;
}

// The scene releases whichever observer it holds when it is freed, so one observer must not be
// shared by two scenes.
void world_scene_set_observer(worldScene* scene, worldObserver* observer)
{
    scene->observer = observer;
}

// Each of the first object_count slots must hold an object, since it is read without a null test.
// Objects with 12 and 200 faces and an extra of 50 give 262 entries; a negative extra counts as 0.
// Pointers into an earlier table are invalid afterwards.
face_sort_table* world_sort_table_new(worldScene* scene, int extra)
{
    long total = extra > 0 ? extra : 0;
    for (int i = 0; i < scene->object_count; i++)
        total += scene->objects[i]->face_count;
    checked_free(scene->sort_table, __FILE__, __LINE__);
    scene->sort_table = static_cast<face_sort_table*>(checked_calloc(
        element_count(static_cast<int>(total)), sizeof(sortEntry), __FILE__, __LINE__, "face_sort_table"));
    scene->sort_table_size = static_cast<int32_t>(total);
    return scene->sort_table;
}

// Children go before the record that points to them, as their pointers are read from it. Textures
// are left alone because objects do not own them, and empty object slots are skipped.
void world_scene_free(worldScene* scene)
{
    if (!scene)
        return;
    if (worldObserver* observer = scene->observer) {
        checked_free(observer->axes, __FILE__, __LINE__);
        observer->axes = nullptr;
        checked_free(observer->extra, __FILE__, __LINE__);
        observer->extra = nullptr;
        checked_free(observer, __FILE__, __LINE__);
        scene->observer = nullptr;
    }
    for (int i = 0; i < scene->object_count; i++) {
        worldObject* object = scene->objects[i];
        if (!object)
            continue;
        checked_free(object->vertices, __FILE__, __LINE__);
        object->vertices = nullptr;
        checked_free(object->faces, __FILE__, __LINE__);
        object->faces = nullptr;
        checked_free(object->axes, __FILE__, __LINE__);
        object->axes = nullptr;
        checked_free(object, __FILE__, __LINE__);
        scene->objects[i] = nullptr;
    }
    checked_free(scene->objects, __FILE__, __LINE__);
    scene->objects = nullptr;
    checked_free(scene->sort_table, __FILE__, __LINE__);
    scene->sort_table = nullptr;
    checked_free(scene, __FILE__, __LINE__);
}

// The count includes the terminator. Zero-filled memory reads as an empty string at once, even for
// n <= 0, which yields one byte.
char* world_text_alloc(int n)
{
    return static_cast<char*>(
        checked_calloc(element_count(n), 1, __FILE__, __LINE__, "allokacja tekstu"));
}

char* world_name_new(const char* text, int number)
{
    if (!text)
        text = "";
    // With a null buffer of size 0, snprintf writes nothing and returns the length without the
    // terminator. For "ring" and 7 that is 5, so 6 bytes are allocated; a null text gives just
    // "7".
    const int length = std::snprintf(nullptr, 0, "%s%d", text, number);
    char* name = world_text_alloc(length + 1);
    std::snprintf(name, static_cast<size_t>(length) + 1, "%s%d", text, number);
    return name;
}
