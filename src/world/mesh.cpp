// mesh.cpp: builds world objects from the compiled-in mesh tables.
#include "mesh.h"

#include <initializer_list>

#include "trig.h"

int axes_id_counter = -1;

worldObject* mesh_build(worldScene* scene, const meshList* list)
{
    worldObject* last = nullptr;
    for (int m = 0; m < list->count; m++) {
        if (scene->object_count >= scene->object_capacity)
            return last;  // the object array is full
        const meshDesc& mesh = *list->meshes[m];
        worldObject* object = world_object_alloc();
        scene->objects[scene->object_count++] = object;
        object->vertex_count = static_cast<uint16_t>(mesh.vertex_count);
        object->face_count = static_cast<uint16_t>(mesh.face_count);
        object->vertices = world_vertices_alloc(object->vertex_count);
        object->faces = world_faces_alloc(object->face_count);

        axes_id_counter++;
        object->axes = world_axes_new(static_cast<int16_t>(axes_id_counter), 1.0, 1.0, 1.0);
        object->axes->owner = object;

        for (int i = 0; i < object->vertex_count; i++) {
            const meshVertex& source = mesh.vertices[i];
            worldVertex* v = world_vertex_set(&object->vertices[i], source.x, source.y, source.z);
            // 8.8 fixed point to texels.
            v->u = static_cast<float>(source.u * 256.0 * (1.0 / 65536));
            v->v = static_cast<float>(source.v * 256.0 * (1.0 / 65536));
        }
        for (int j = 0; j < object->face_count; j++) {
            const meshFace& source = mesh.faces[j];
            object->faces[j] = {source.i0, source.i1, source.i2, 0};
        }

        worldAxes* frame = object->axes;
        const float ox = mesh.origin[0], oy = mesh.origin[1], oz = mesh.origin[2];
        for (worldVertex* v : {&frame->origin, &frame->z_end, &frame->x_end, &frame->y_end})
            vertices_translate(v, 0, 1, ox, oy, oz);
        object_from_world(object);
        last = object;
    }
    return last;
}
