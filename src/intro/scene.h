// scene.h: the intro's scene: set-up, per-frame animation and drawing.
#pragma once

struct worldScene;
struct worldObject;
struct worldObserver;

// Filled by scene_set_up, released by scene_release.
extern worldScene* scene;              // the world: extrusion, planet, sky
extern worldObject* planet_object;     // the object re-placed every frame
extern worldObserver* observer;        // the camera
extern const float ring_centre[3];     // where the ring is placed, the origin

// Sets the rasterizer up (pitch of frame_current, clip rectangle and dot
// size of frame_geometry_current) and builds the objects, the ring, the
// camera and the light. Needs trig_init and the texture arena first.
void scene_set_up();
// One frame of motion (ring, camera, light), ending with the projection
// onto frame_geometry_current's frame.
void scene_animate();
// Renders the projected scene into frame_current; a lock failure is fatal.
void scene_draw();
// The frame loop's scene step: scene_animate, then scene_draw.
void scene_animate_and_draw();
// The frame loop's scene and blend steps in one: scene_animate_and_draw,
// then blend_frames, the same pixels; with more than one thread the frame
// is gathered (frames_gather) and drawn band by band when it is finished.
void scene_animate_draw_and_blend();
void scene_release();
