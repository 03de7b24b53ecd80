// world_project_bench.cpp: per-frame world work of the intro scene
// (projection, ring motion) and the set-up normal computation.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "mesh.h"
#include "ring.h"
#include "trig.h"
#include "world.h"

namespace {

// Each benchmark builds its own copy of this world before its timed loop: three meshes, an
// observer and a ring of dots. The constructor also publishes the ring through a global pointer,
// which the destructor withdraws, so two of these worlds should not be alive at once.
struct intro_world {
    worldScene* scene;
    std::vector<worldSaturnRingDot> ring;

    intro_world() : ring(RING_DOT_COUNT)
    {
        trig_init();
        // A fixed seed restarts rand() at the same sequence for each world.
        std::srand(7);
        scene = world_scene_new(10);
        for (const meshList* list : {&mesh_extrusion, &mesh_planet, &mesh_sky})
            mesh_build(scene, list);
        vertices_scale(scene->objects[2]->vertices, 0, scene->objects[2]->vertex_count, 100, 100, 100);
        ring_generate_wide(RING_DOT_COUNT, 180, 250, ring.data(), 0, 0, 0);
        world_scene_set_observer(scene, world_observer_new(220, 220, 100, 1.33, 1.0));
        drawn_ring = ring.data();
    }
    ~intro_world()
    {
        // Cleared first, because the vector frees its dots once this body ends.
        drawn_ring = nullptr;
        world_scene_free(scene);
    }
};

void BM_SceneProject(benchmark::State& state)
{
    intro_world w;
    for (auto _ : state) {
        scene_project(w.scene, 320, 200, 1, 1);
        benchmark::DoNotOptimize(w.scene->objects[0]->vertices[0].screen_x);
    }
}
BENCHMARK(BM_SceneProject);

void BM_RingMotion(benchmark::State& state)
{
    intro_world w;
    const float centre[3] = {0, 0, 0};
    for (auto _ : state) {
        // Nothing resets the dots, so each pass turns them on from where the last one left them.
        ring_rotate_x(w.ring.data(), 1, RING_DOT_COUNT, 2);
        ring_place(w.ring.data(), RING_DOT_COUNT, centre);
        benchmark::DoNotOptimize(w.ring[0].world.x);
    }
}
BENCHMARK(BM_RingMotion);

void BM_ExtrusionNormals(benchmark::State& state)
{
    intro_world w;
    for (auto _ : state)
        object_vertex_normals(w.scene->objects[0]);
}
BENCHMARK(BM_ExtrusionNormals)->Unit(benchmark::kMillisecond);

}  // namespace
