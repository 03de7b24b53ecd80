// scene_render.cpp: painter's-algorithm renderer: back-face rejection, depth
// keys, one sort of faces and ring dots, drawing by shading mode.
#include "scene_render.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "band_pool.h"
#include "clip_bounds.h"
#include "ring.h"
#include "simd.h"

worldVertex light_position;
const uint32_t* environment_image = nullptr;

namespace {

// Faces and dots sort on one scale: three thousand times a mean distance.
constexpr float FACE_DEPTH_SCALE = 1000.0f;  // applied to a sum of three distances
constexpr float DOT_DEPTH_SCALE = 3000.0f;

inline float distance(const worldVec3& p, const worldVec3& q)
{
    const float dx = p.x - q.x;
    const float dy = p.y - q.y;
    const float dz = p.z - q.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Not-a-number goes to the low end.
inline float clamp(float value, float low, float high)
{
    return !(value >= low) ? low : (value > high ? high : value);
}

// What the face loop reads of a vertex, in one 16-byte record rather than
// spread over the vertex: its screen position, its distance to the eye, and
// all ones when it is visible (else 0).
struct faceCorner {
    float x, y;
    float distance;
    uint32_t visible;
};
static_assert(sizeof(faceCorner) == 4 * sizeof(float), "a corner is one vector");

// Per-vertex values of the frame, each computed once for a vertex rather
// than once for every face that uses it: the face loop's corner and, for
// the lit textured objects, the light level 63 * light_term. Object after
// object, from start[o]; grows to the largest scene and stays, so a frame
// allocates nothing. Written while the table is prepared; the levels are
// only read while it is drawn.
struct vertexScratch {
    std::vector<faceCorner> corners;
    std::vector<float> levels;
    std::vector<size_t> start;  // per object, and one past the last
};
vertexScratch vertex_scratch;
// The vector path's last group of an object writes up to three values past
// it.
constexpr size_t VERTEX_SLACK = 3;

// The lit objects' levels at the faces' draw: the last object looked up is
// the next one's too, as the faces of an object come mostly in a row.
struct levelLookup {
    const worldScene* scene;
    const worldObject* object;
    const float* levels;
};

const float* levels_of(levelLookup& lookup, const worldObject& object)
{
    if (lookup.object == &object)
        return lookup.levels;
    for (int o = 0; o < lookup.scene->object_count; o++) {
        if (lookup.scene->objects[o] == &object) {
            lookup.object = &object;
            lookup.levels = vertex_scratch.levels.data() + vertex_scratch.start[o];
            return lookup.levels;
        }
    }
    return nullptr;
}

#if SILENT_SSE2
// Four vertices side by side in the lanes: each lane does exactly the float
// operations of the one-vertex code, in the same order, so the results are
// the same bits.
// A vector of x, y, z as four vertices hold it at member (world or normal),
// turned into one vector of x, one of y and one of z. The fourth float
// loaded is the next member's, and is not used.
struct lanes3 {
    __m128 x, y, z;
};
static_assert(offsetof(worldVertex, world) + 4 * sizeof(float) <= sizeof(worldVertex), "world and one more float");
static_assert(offsetof(worldVertex, normal) + 4 * sizeof(float) <= sizeof(worldVertex), "normal and one more float");
inline lanes3 vector_lanes(const worldVertex* const (&v)[4], worldVec3 worldVertex::*member)
{
    __m128 r0 = _mm_loadu_ps(&(v[0]->*member).x);
    __m128 r1 = _mm_loadu_ps(&(v[1]->*member).x);
    __m128 r2 = _mm_loadu_ps(&(v[2]->*member).x);
    __m128 r3 = _mm_loadu_ps(&(v[3]->*member).x);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    return {r0, r1, r2};
}

// distance(p, v.world) for the four vertices.
inline __m128 distances4(const worldVec3& p, const lanes3& world)
{
    const __m128 dx = _mm_sub_ps(_mm_set1_ps(p.x), world.x);
    const __m128 dy = _mm_sub_ps(_mm_set1_ps(p.y), world.y);
    const __m128 dz = _mm_sub_ps(_mm_set1_ps(p.z), world.z);
    return _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz)));
}

// light_term for the four vertices.
inline __m128 light_terms4(const lanes3& world, const lanes3& normal)
{
    const worldVec3& light = light_position.world;
    __m128 lx = _mm_sub_ps(_mm_set1_ps(light.x), world.x);
    __m128 ly = _mm_sub_ps(_mm_set1_ps(light.y), world.y);
    __m128 lz = _mm_sub_ps(_mm_set1_ps(light.z), world.z);
    const __m128 length =
        _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(lx, lx), _mm_mul_ps(ly, ly)), _mm_mul_ps(lz, lz)));
    lx = _mm_div_ps(lx, length);
    ly = _mm_div_ps(ly, length);
    lz = _mm_div_ps(lz, length);
    const __m128 term =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(lx, normal.x), _mm_mul_ps(ly, normal.y)), _mm_mul_ps(lz, normal.z));
    // Positive terms only (NaN fails too), and 0 where the light sits on the
    // vertex.
    const __m128 keep = _mm_andnot_ps(_mm_cmpeq_ps(length, _mm_setzero_ps()), _mm_cmpgt_ps(term, _mm_setzero_ps()));
    return _mm_and_ps(keep, term);
}
#endif

inline uint32_t visible_mask(const worldVertex& vertex)
{
    return vertex.visible ? ~0u : 0u;
}

// The object's corners, and its levels when lit is set.
void vertex_values(const worldVec3& eye, const worldObject& object, bool lit, faceCorner* corners, float* levels)
{
    const worldVertex* vertices = object.vertices;
    const int count = object.vertex_count;
#if SILENT_SSE2
    // Four at a time; the last group repeats its last vertex and stores all
    // four lanes, into the room past the object (VERTEX_SLACK), which the
    // next object then overwrites.
    for (int k = 0; k < count; k += 4) {
        const int last = count - 1;
        const worldVertex* const group[4] = {&vertices[k], &vertices[k + 1 < last ? k + 1 : last],
                                             &vertices[k + 2 < last ? k + 2 : last],
                                             &vertices[k + 3 < last ? k + 3 : last]};
        const lanes3 world = vector_lanes(group, &worldVertex::world);
        const __m128 d = distances4(eye, world);
        const __m128 visible = _mm_castsi128_ps(_mm_setr_epi32(
            static_cast<int>(visible_mask(*group[0])), static_cast<int>(visible_mask(*group[1])),
            static_cast<int>(visible_mask(*group[2])), static_cast<int>(visible_mask(*group[3]))));
        // Distance and mask side by side, then under each vertex's x and y.
        const __m128 low = _mm_unpacklo_ps(d, visible);
        const __m128 high = _mm_unpackhi_ps(d, visible);
        __m128 xy[4];
        for (int j = 0; j < 4; j++)
            xy[j] = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&group[j]->screen_x));
        float* out = reinterpret_cast<float*>(corners + k);
        _mm_storeu_ps(out, _mm_movelh_ps(xy[0], low));
        _mm_storeu_ps(out + 4, _mm_shuffle_ps(xy[1], low, _MM_SHUFFLE(3, 2, 1, 0)));
        _mm_storeu_ps(out + 8, _mm_movelh_ps(xy[2], high));
        _mm_storeu_ps(out + 12, _mm_shuffle_ps(xy[3], high, _MM_SHUFFLE(3, 2, 1, 0)));
        if (lit)
            _mm_storeu_ps(levels + k,
                          _mm_mul_ps(_mm_set1_ps(63.0f), light_terms4(world, vector_lanes(group, &worldVertex::normal))));
    }
#else
    for (int k = 0; k < count; k++) {
        const worldVertex& vertex = vertices[k];
        corners[k] = {vertex.screen_x, vertex.screen_y, distance(eye, vertex.world), visible_mask(vertex)};
        if (lit)
            levels[k] = 63.0f * light_term(vertex);
    }
#endif
}

// Whether the face a, b, c is drawn: its three corners visible, and running
// clockwise on the screen (y down) or collinear; answers its depth then.
inline bool front_face(const faceCorner* a, const faceCorner* b, const faceCorner* c, float* depth)
{
#if SILENT_SSE2
    // Lanes x, y, distance, mask: the scalar code's operations in its order.
    const __m128 pa = _mm_loadu_ps(&a->x), pb = _mm_loadu_ps(&b->x), pc = _mm_loadu_ps(&c->x);
    const __m128 cb = _mm_sub_ps(pc, pb);
    const __m128 ab = _mm_sub_ps(pa, pb);
    // (cx - bx) * (ay - by) and (cy - by) * (ax - bx).
    const __m128 products = _mm_mul_ps(cb, _mm_shuffle_ps(ab, ab, _MM_SHUFFLE(3, 2, 0, 1)));
    const __m128 s = _mm_sub_ss(products, _mm_shuffle_ps(products, products, _MM_SHUFFLE(1, 1, 1, 1)));
    // Lane 0: not s < 0 (NaN passes); lane 3: the three masks.
    const __m128 tests = _mm_move_ss(_mm_and_ps(_mm_and_ps(pa, pb), pc), _mm_cmpnlt_ss(s, _mm_setzero_ps()));
    if ((_mm_movemask_ps(tests) & 9) != 9)
        return false;
    const __m128 sum = _mm_add_ps(_mm_add_ps(pa, pb), pc);
    *depth = _mm_cvtss_f32(_mm_shuffle_ps(sum, sum, _MM_SHUFFLE(2, 2, 2, 2))) * FACE_DEPTH_SCALE;
    return true;
#else
    if (!(a->visible & b->visible & c->visible))
        return false;
    const float s = (c->x - b->x) * (a->y - b->y) - (a->x - b->x) * (c->y - b->y);
    if (s < 0.0f)
        return false;
    *depth = (a->distance + b->distance + c->distance) * FACE_DEPTH_SCALE;
    return true;
#endif
}

// Fills one slot of the driver's triangle for the modes that take two
// attributes.
inline void fill_slot(clipVertex& slot, const worldVertex& vertex, int32_t mode)
{
    slot.x = vertex.screen_x;
    slot.y = vertex.screen_y;
    switch (mode) {
    case SHADE_TEXTURE:
        slot.u = vertex.u;
        slot.v = vertex.v;
        break;
    case SHADE_GOURAUD:
        slot.u = 255.0f * light_term(vertex);
        break;
    case SHADE_ENVMAP_IMAGE:
        // Unit normals stay within u 10..310, v 10..190; the clamp keeps a
        // longer normal from sampling outside the unwrapped image.
        slot.u = clamp(160.0f + 150.0f * vertex.normal.y, 1.0f, ENVIRONMENT_IMAGE_WIDTH - 2.0f);
        slot.v = clamp(100.0f + 90.0f * vertex.normal.z, 1.0f, ENVIRONMENT_IMAGE_HEIGHT - 2.0f);
        break;
    default:  // SHADE_ENVMAP
        slot.u = 128.0f + 128.0f * vertex.normal.y;
        slot.v = 128.0f + 128.0f * vertex.normal.z;
        break;
    }
}

// Inlined into both loops that draw the table: a call per face shows at 320x200.
[[gnu::always_inline]] inline void draw_face(const worldObject& object, const worldFace& face, levelLookup& lookup)
{
    const int32_t mode = object.shading_mode;
    const worldVertex& a = object.vertices[face.i0];
    const worldVertex& b = object.vertices[face.i1];
    const worldVertex& c = object.vertices[face.i2];
    switch (mode) {
    case SHADE_TEXTURE_GOURAUD: {
        const float* levels = object.texture ? levels_of(lookup, object) : nullptr;
        if (!levels)
            return;
        const worldVertex* order[3] = {&c, &b, &a};
        const float level[3] = {levels[face.i2], levels[face.i1], levels[face.i0]};
        for (int k = 0; k < 3; k++) {
            clipVertexUVI& slot = triangle_slots_uvi[k];
            slot.x = order[k]->screen_x;
            slot.y = order[k]->screen_y;
            slot.u = order[k]->u;
            slot.v = order[k]->v;
            slot.i = level[k];
        }
        draw_triangle_texture_gouraud(triangle_slots_uvi, object.texture);
        return;
    }
    case SHADE_TEXTURE:
    case SHADE_ENVMAP:
        if (!object.texture)
            return;
        break;
    case SHADE_ENVMAP_IMAGE:
        if (!environment_image)
            return;
        break;
    case SHADE_GOURAUD:
        break;
    default:  // SHADE_NONE and unknown codes
        return;
    }
    fill_slot(triangle_slots[0], c, mode);
    fill_slot(triangle_slots[1], b, mode);
    fill_slot(triangle_slots[2], a, mode);
    if (mode == SHADE_GOURAUD)
        draw_triangle_gouraud(triangle_slots);
    else if (mode == SHADE_ENVMAP_IMAGE)
        draw_triangle_texture_linear(triangle_slots, environment_image, ENVIRONMENT_IMAGE_WIDTH);
    else
        draw_triangle_texture(triangle_slots, object.texture);
}

// The dots come in depth order, not in memory order, and their trails
// outgrow the first-level cache: a dot's trail is fetched a few entries
// ahead. For a face the addresses are those of its neighbours in the face
// table, harmless to fetch.
constexpr int PREFETCH_AHEAD = 4;
template <class M>
uintptr_t dot_offset(M worldSaturnRingDot::*member)
{
    static const worldSaturnRingDot dot;
    return reinterpret_cast<uintptr_t>(&(dot.*member)) - reinterpret_cast<uintptr_t>(&dot);
}
const uintptr_t TRAIL_OFFSET = dot_offset(&worldSaturnRingDot::trail);
const uintptr_t TRAIL_INDEX_OFFSET = dot_offset(&worldSaturnRingDot::trail_index);

inline void prefetch_trail(const sortEntry& entry)
{
    const uintptr_t item = reinterpret_cast<uintptr_t>(entry.item);
    __builtin_prefetch(reinterpret_cast<const void*>(item + TRAIL_OFFSET));
    __builtin_prefetch(reinterpret_cast<const void*>(item + TRAIL_INDEX_OFFSET));
}

// Key that orders like the depth as unsigned integers, farthest first: the
// float's bits turned into a total order, then inverted.
inline uint32_t descending_key(float depth)
{
    uint32_t bits;
    std::memcpy(&bits, &depth, sizeof bits);
    const uint32_t ascending = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
    return ~ascending;
}

#if SILENT_SSE2
// descending_key of four depths: a negative float's bits as they are, the
// others' low 31 bits inverted.
inline __m128i descending_keys4(__m128 depth)
{
    const __m128i bits = _mm_castps_si128(depth);
    return _mm_xor_si128(bits, _mm_andnot_si128(_mm_srai_epi32(bits, 31), _mm_set1_epi32(0x7FFFFFFF)));
}
#endif

// Sorts entries farthest first by their exact depth: every pair then stands
// in an order sort_entry_compare accepts (entries it calls equal may come
// either way), and unlike a comparison sort the cost is linear. Stable
// passes over 8-byte records of key and entry index; the last pass moves
// the entries themselves into the table.
struct sortScratch {
    std::vector<sortEntry> entries;  // in the order they were taken
    std::vector<uint64_t> records;   // key << 32 | index, two halves
};

// The sort's working room: it grows to the largest table drawn and stays for
// the run, so a frame allocates nothing. Used by the preparation only.
sortScratch sort_scratch;

// The key's digits, lowest first: 9, 9, 9 and 5 bits. A frame's depths span
// less than 2^27 and share their top bits, so three passes order them, where
// bytes would take four.
constexpr int SORT_DIGITS = 4;
constexpr int DIGIT_SHIFT[SORT_DIGITS] = {0, 9, 18, 27};
constexpr uint32_t DIGIT_MASK[SORT_DIGITS] = {511, 511, 511, 31};

inline uint32_t digit(uint64_t record, int d)
{
    return static_cast<uint32_t>(record >> (32 + DIGIT_SHIFT[d])) & DIGIT_MASK[d];
}

// The entries are sorted as they are taken: each one's record and the
// histograms of the lower three digits are made on the way, so the sort
// needs no sweep of its own. The top digit, which a frame's keys share, is
// counted only when some key differs there.
class depthSorter {
public:
    depthSorter(sortScratch& room, int capacity) : capacity_(capacity < 0 ? 0 : capacity)
    {
        if (room.entries.size() < size_t(capacity_)) {
            room.entries.resize(capacity_);
            room.records.resize(2 * size_t(capacity_));
        }
        entries_ = room.entries.data();
        records_ = room.records.data();
        std::memset(counts_, 0, sizeof(uint32_t) * 3 * 512);
    }

    bool full() const { return n_ >= capacity_; }

    void add(float depth, void* item, worldObject* owner) { add_keyed(depth, descending_key(depth), item, owner); }

    // key: descending_key(depth), taken beforehand.
    void add_keyed(float depth, uint32_t key, void* item, worldObject* owner)
    {
        entries_[n_] = {depth, item, owner};
        records_[n_] = static_cast<uint64_t>(key) << 32 | static_cast<uint32_t>(n_);
        counts_[0][key & 511]++;
        counts_[1][(key >> 9) & 511]++;
        counts_[2][(key >> 18) & 511]++;
        n_++;
    }

    // Writes the entries taken into table farthest first; answers their count.
    int finish(sortEntry* table);

private:
    int capacity_;
    int n_ = 0;
    sortEntry* entries_;
    uint64_t* records_;
    uint32_t counts_[SORT_DIGITS][512];
};

int depthSorter::finish(sortEntry* table)
{
    const int n = n_;
    if (n == 0)
        return 0;
    // A digit every key shares orders nothing. The bits in which some key
    // differs from the first, in one sweep rather than on every entry's way.
    uint64_t differ64 = 0;
    for (int i = 0; i < n; i++)
        differ64 |= records_[i] ^ records_[0];
    const uint32_t differ = static_cast<uint32_t>(differ64 >> 32);
    int passes[SORT_DIGITS];
    int m = 0;
    for (int d = 0; d < SORT_DIGITS; d++)
        if ((differ >> DIGIT_SHIFT[d]) & DIGIT_MASK[d])
            passes[m++] = d;
    if (m == 0) {
        std::memcpy(static_cast<void*>(table), entries_, sizeof(sortEntry) * size_t(n));
        return n;
    }
    if (passes[m - 1] == SORT_DIGITS - 1) {
        std::memset(counts_[SORT_DIGITS - 1], 0, sizeof counts_[SORT_DIGITS - 1]);
        for (int i = 0; i < n; i++)
            counts_[SORT_DIGITS - 1][digit(records_[i], SORT_DIGITS - 1)]++;
    }
    uint64_t* from = records_;
    uint64_t* to = records_ + capacity_;
    for (int p = 0; p < m; p++) {
        const int d = passes[p];
        uint32_t* start = counts_[d];
        uint32_t sum = 0;
        for (uint32_t b = 0; b <= DIGIT_MASK[d]; b++) {
            const uint32_t c = start[b];
            start[b] = sum;
            sum += c;
        }
        if (p + 1 < m) {
            for (int i = 0; i < n; i++)
                to[start[digit(from[i], d)]++] = from[i];
            std::swap(from, to);
        } else {
            for (int i = 0; i < n; i++)
                table[start[digit(from[i], d)]++] = entries_[static_cast<uint32_t>(from[i])];
        }
    }
    return n;
}

// A dot's trail moves on when it is sorted, so that the drawing only reads
// it; each dot draws its own trail alone, so the order is free.
void take_dots(const worldVec3& eye, worldSaturnRingDot* ring, depthSorter& sorter)
{
    int i = 0;
#if SILENT_SSE2
    // Four at a time: their depths and pixels in the lanes, the same
    // operations as for one, then each visible dot taken in turn.
    for (; i + 4 <= RING_DOT_COUNT; i += 4) {
        worldSaturnRingDot* const dots = &ring[i];
        const worldVertex* const group[4] = {&dots[0], &dots[1], &dots[2], &dots[3]};
        const __m128 depth =
            _mm_mul_ps(distances4(eye, vector_lanes(group, &worldVertex::world)), _mm_set1_ps(DOT_DEPTH_SCALE));
        const __m128 x = _mm_setr_ps(dots[0].screen_x, dots[1].screen_x, dots[2].screen_x, dots[3].screen_x);
        const __m128 y = _mm_setr_ps(dots[0].screen_y, dots[1].screen_y, dots[2].screen_y, dots[3].screen_y);
        alignas(16) float depths[4];
        alignas(16) uint32_t keys[4];
        alignas(16) int32_t xs[4], ys[4];
        _mm_store_ps(depths, depth);
        _mm_store_si128(reinterpret_cast<__m128i*>(keys), descending_keys4(depth));
        _mm_store_si128(reinterpret_cast<__m128i*>(xs), ring_screen_pixels4(x));
        _mm_store_si128(reinterpret_cast<__m128i*>(ys), ring_screen_pixels4(y));
        for (int k = 0; k < 4; k++) {
            if (sorter.full())
                return;
            if (!dots[k].visible)
                continue;
            sorter.add_keyed(depths[k], keys[k], &dots[k], ring_dot_marker);
            ring_dot_record_pixel(&dots[k], xs[k], ys[k]);
        }
    }
#endif
    for (; i < RING_DOT_COUNT && !sorter.full(); i++) {
        worldSaturnRingDot* dot = &ring[i];
        if (!dot->visible)
            continue;
        sorter.add(distance(eye, dot->world) * DOT_DEPTH_SCALE, dot, ring_dot_marker);
        ring_dot_record(dot);
    }
}

}  // namespace

int sort_entry_compare(const void* a, const void* b)
{
    const float d = static_cast<const sortEntry*>(a)->depth - static_cast<const sortEntry*>(b)->depth;
    // Clamp before converting: keys far apart (or not numbers) must not
    // overflow the integer result.
    if (!(d == d))
        return 0;
    if (d >= 2.0e9f)
        return -2000000000;
    if (d <= -2.0e9f)
        return 2000000000;
    return -static_cast<int>(std::nearbyint(d));
}

float light_term(const worldVertex& vertex)
{
    float lx = light_position.world.x - vertex.world.x;
    float ly = light_position.world.y - vertex.world.y;
    float lz = light_position.world.z - vertex.world.z;
    const float length = std::sqrt(lx * lx + ly * ly + lz * lz);
    if (length == 0.0f)
        return 0.0f;
    lx /= length;
    ly /= length;
    lz /= length;
    const float term = lx * vertex.normal.x + ly * vertex.normal.y + lz * vertex.normal.z;
    return term > 0.0f ? term : 0.0f;
}

int scene_render_prepare(worldScene* scene)
{
    if (!scene || scene->object_count <= 0 || !scene->observer || !scene->sort_table)
        return 0;
    const worldVec3 eye = scene->observer->axes->origin.world;
    depthSorter sorter(sort_scratch, scene->sort_table_size);

    // Every vertex's values first, object after object.
    vertexScratch& room = vertex_scratch;
    room.start.resize(size_t(scene->object_count) + 1);
    size_t total = 0;
    for (int o = 0; o < scene->object_count; o++) {
        room.start[o] = total;
        total += scene->objects[o]->vertex_count;
    }
    room.start[scene->object_count] = total;
    if (room.corners.size() < total + VERTEX_SLACK) {
        room.corners.resize(total + VERTEX_SLACK);
        room.levels.resize(total + VERTEX_SLACK);
    }
    for (int o = 0; o < scene->object_count; o++) {
        const worldObject& object = *scene->objects[o];
        const bool lit = object.shading_mode == SHADE_TEXTURE_GOURAUD && object.texture;
        vertex_values(eye, object, lit, room.corners.data() + room.start[o], room.levels.data() + room.start[o]);
    }

    for (int o = 0; o < scene->object_count; o++) {
        worldObject* object = scene->objects[o];
        const faceCorner* corners = room.corners.data() + room.start[o];
        for (int f = 0; f < object->face_count; f++) {
            worldFace* face = &object->faces[f];
            // One test for the indices: it is nearly always passed.
            const uint16_t i0 = face->i0, i1 = face->i1, i2 = face->i2;
            const uint16_t highest = i0 > i1 ? (i0 > i2 ? i0 : i2) : (i1 > i2 ? i1 : i2);
            if (highest >= object->vertex_count)
                continue;
            float depth;
            if (!front_face(&corners[i0], &corners[i1], &corners[i2], &depth) || sorter.full())
                continue;
            sorter.add(depth, face, object);
        }
    }

    if (drawn_ring)
        take_dots(eye, drawn_ring, sorter);
    return sorter.finish(scene->sort_table);
}

namespace {

// The first count entries of the sorted table drawn in their order, each
// face unless skip(object, face) leaves it out.
template <class Skip>
void draw_table(const worldScene* scene, int count, Skip skip)
{
    const sortEntry* table = scene->sort_table;
    levelLookup lookup = {scene, nullptr, nullptr};
    for (int k = 0; k < count; k++) {
        const sortEntry& entry = table[k];
        if (k + PREFETCH_AHEAD < count)
            prefetch_trail(table[k + PREFETCH_AHEAD]);
        if (entry.owner == ring_dot_marker) {
            ring_dot_paint(static_cast<const worldSaturnRingDot*>(entry.item));
            continue;
        }
        const worldObject& object = *entry.owner;
        const worldFace& face = *static_cast<const worldFace*>(entry.item);
        if (!skip(object, face))
            draw_face(object, face, lookup);
    }
}

}  // namespace

void scene_render_draw(const worldScene* scene, int count)
{
    if (!scene || count <= 0 || count > scene->sort_table_size)
        return;
    draw_table(scene, count, [](const worldObject&, const worldFace&) { return false; });
}

void scene_render_rows(const worldScene* scene, int count, int32_t top, int32_t end)
{
    if (!scene || count <= 0 || count > scene->sort_table_size || end <= top)
        return;
    raster_set_band(top, end);
    const pixel_bounds& rows = clip_pixel_bounds();
    if (rows.row_end <= rows.row_min) {  // no row of the clip rectangle
        raster_clear_band();
        return;
    }
    // A face whose vertices all lie a row or more above or below the band
    // cannot reach it (clipping moves a vertex by rounding only); a NaN
    // passes on to the driver, which drops it.
    const float above = static_cast<float>(top) - 1.0f;
    const float below = static_cast<float>(end) + 1.0f;
    draw_table(scene, count, [above, below](const worldObject& object, const worldFace& face) {
        const float y0 = object.vertices[face.i0].screen_y;
        const float y1 = object.vertices[face.i1].screen_y;
        const float y2 = object.vertices[face.i2].screen_y;
        return (y0 < above && y1 < above && y2 < above) || (y0 > below && y1 > below && y2 > below);
    });
    raster_clear_band();
}

namespace {

struct bandRun {
    const worldScene* scene;
    int count;
    int32_t first, end;  // the clip rectangle's rows
    int bands;
};

}  // namespace

void scene_render(worldScene* scene)
{
    const int count = scene_render_prepare(scene);
    if (count == 0)
        return;
    band_pool& pool = frame_pool();
    const pixel_bounds& bounds = clip_pixel_bounds();
    const int32_t rows = bounds.row_end - bounds.row_min;
    if (pool.threads() == 1 || rows < 2) {
        scene_render_draw(scene, count);
        return;
    }
    bandRun run = {scene, count, bounds.row_min, bounds.row_end, picture_bands(pool.threads(), rows)};
    auto draw_band = [&run](int band) {
        int32_t top, bottom;
        band_rows(run.first, run.end, run.bands, band, &top, &bottom);
        scene_render_rows(run.scene, run.count, top, bottom);
    };
    pool.run(run.bands, draw_band);
}
