// scene.cpp: the intro's scene: the three objects, the ring, the camera and
// the light, their motion from frame to frame and the drawing of a frame.
#include "scene.h"

#include "band_pool.h"
#include "checked_alloc.h"
#include "fatal.h"
#include "frame_geometry.h"
#include "frames.h"
#include "mesh.h"
#include "raster.h"
#include "ring.h"
#include "scene_render.h"
#include "sdlptc_surface.h"
#include "textures.h"
#include "trig.h"
#include "world.h"

worldScene* scene = nullptr;
worldObject* planet_object = nullptr;
worldObserver* observer = nullptr;
const float ring_centre[3] = {0.0f, 0.0f, 0.0f};

namespace {

// Angle indices: 1024 steps per turn.
constexpr int QUARTER_TURN_BACK = 768;
constexpr int RING_STEP = 2;          // the ring turns about X, ~0.7 degrees a frame
constexpr int CAMERA_STEP = 1023;     // one step backwards: a turn in 1024 frames
constexpr int LIGHT_STEP = 1021;      // three steps backwards

void aim_camera()
{
    observer_aim(observer, nullptr, 1.0f, 1.0f, 1.0f);
}

}  // namespace

void scene_set_up()
{
    // Frame surface A; all three frame surfaces share its pitch.
    if (frame_current)
        raster_pitch = frame_current->pitch();
    const frame_geometry& g = frame_geometry_current();
    clip_x_min = g.clip_x_min;
    clip_y_min = g.clip_y_min;
    clip_x_max = g.clip_x_max;
    clip_y_max = g.clip_y_max;
    ring_set_dot_scale(g.scale_x, g.scale_y);
    // A texel spans many pixels of a larger frame: blend them there.
    raster_bilinear = g.width != FRAME_WIDTH || g.height != FRAME_HEIGHT;

    scene = world_scene_new(10);

    worldObject* extrusion = mesh_build(scene, &mesh_extrusion);
    vertices_rotate_y(extrusion->vertices, 1, extrusion->vertex_count, QUARTER_TURN_BACK);
    vertices_rotate_z(extrusion->vertices, 1, extrusion->vertex_count, QUARTER_TURN_BACK);
    vertices_translate(extrusion->vertices, 1, extrusion->vertex_count, -200.0f, -5.0f, 0.0f);
    object_to_world(extrusion);
    extrusion->texture = texture_slot(3);
    extrusion->shading_mode = SHADE_TEXTURE_GOURAUD;

    // Radius 40 to 100; its world positions follow in the first animation step.
    planet_object = mesh_build(scene, &mesh_planet);
    vertices_scale(planet_object->vertices, 1, planet_object->vertex_count, 2.5f, 2.5f, 2.5f);
    planet_object->texture = texture_slot(3);
    planet_object->shading_mode = SHADE_TEXTURE_GOURAUD;

    // The sky is scaled in world space only and never moves again.
    worldObject* sky = mesh_build(scene, &mesh_sky);
    vertices_scale(sky->vertices, 0, sky->vertex_count, 100.0f, 100.0f, 100.0f);
    sky->texture = texture_slot(1);
    sky->shading_mode = SHADE_TEXTURE;

    drawn_ring = new (__FILE__, __LINE__, "saturn rings tab") worldSaturnRingDot[RING_DOT_COUNT];
    ring_generate_wide(RING_DOT_COUNT, 180.0f, 250.0f, drawn_ring, 0.0f, 0.0f, 0.0f);

    // Every face plus room for the ring's dots.
    world_sort_table_new(scene, 1000);
    scene_vertex_normals(scene);

    observer = world_observer_new(220.0, 220.0, 100.0, 1.33, 1.0);
    world_scene_set_observer(scene, observer);
    aim_camera();

    light_position.world = {100.0f, 300.0f, 200.0f};
}

void scene_animate()
{
    if (!scene)
        return;
    object_to_world(planet_object);
    ring_rotate_x(drawn_ring, 1, RING_DOT_COUNT, RING_STEP);
    ring_place(drawn_ring, RING_DOT_COUNT, ring_centre);
    // The four frame vertices from the origin on turn together.
    vertices_rotate_z(&observer->axes->origin, 0, 4, CAMERA_STEP);
    vertices_rotate_z(&light_position, 0, 1, LIGHT_STEP);
    aim_camera();
    const frame_geometry& g = frame_geometry_current();
    scene_project_centred(scene, g.width, g.height, g.centre_x, g.centre_y, 1.0f, 1.0f);
}

namespace {

// The rasterizer draws into the current frame, locked until unlocked.
void lock_render_target()
{
    raster_pixels = frame_current ? static_cast<uint32_t*>(frame_current->lock()) : nullptr;
    if (!raster_pixels)
        fatal_failure("could not lock surface");
}

}  // namespace

void scene_draw()
{
    lock_render_target();
    scene_render(scene);
    frame_current->unlock();
}

void scene_animate_and_draw()
{
    scene_animate();
    scene_draw();
}

namespace {

// The count of the frame being gathered.
int prepared_count = 0;

void draw_scene_rows(void*, int top, int end)
{
    scene_render_rows(scene, prepared_count, top, end);
}

}  // namespace

void scene_animate_draw_and_blend()
{
    if (frame_pool().threads() == 1) {
        scene_animate_and_draw();
        blend_frames();
        return;
    }
    scene_animate();
    // The gathered frame keeps its own lock until it is drawn.
    lock_render_target();
    prepared_count = scene_render_prepare(scene);
    if (!frames_gather(draw_scene_rows, nullptr))
        scene_render_draw(scene, prepared_count);
    frame_current->unlock();
}

void scene_release()
{
    delete[] drawn_ring;
    drawn_ring = nullptr;
    world_scene_free(scene);
    scene = nullptr;
    planet_object = nullptr;
    observer = nullptr;
}
