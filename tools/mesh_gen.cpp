// mesh_gen.cpp: generates the intro's three mesh tables (src/world/mesh_data.cpp)
// from their construction rules: the extruded logo outline, the
// latitude-longitude planet and the inward geodesic sky.
//
// Usage: mesh_gen <output.cpp> [--png <outline.png>]
// The optional PNG shows the logo outline and its cap triangulation.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <initializer_list>
#include <vector>

namespace {

constexpr double PI = 3.14159265358979323846;

struct vertex {
    int x, y, z;
    int u, v;  // 8.8 fixed point texel coordinates
};

struct face {
    int a, b, c;
};

struct mesh {
    std::string name;
    std::vector<vertex> vertices;
    std::vector<face> faces;
    int origin[3];
};

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "mesh_gen: %s\n", what);
    std::exit(1);
}

// Truncation toward zero, except that a value within rounding noise of an
// integer is that integer (40 * sin 30 deg must give 20, not 19).
int truncate_coordinate(double value)
{
    const double nearest = std::round(value);
    if (std::fabs(value - nearest) < 1e-9)
        return static_cast<int>(nearest);
    return static_cast<int>(std::trunc(value));
}

int texel_fixed(double texel)
{
    const long raw = std::lround(texel * 256);
    return static_cast<int>(std::clamp(raw, 0L, 65535L));
}

// --- Geodesic sky ------------------------------------------------------------

struct vec3 {
    double x, y, z;
};

vec3 scaled(vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
vec3 sum(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
double dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The point t of the way along the great-circle arc from a to b (unit vectors),
// at equal angles.
vec3 arc_point(vec3 a, vec3 b, double t)
{
    if (t == 0)
        return a;
    if (t == 1)
        return b;
    const double omega = std::acos(std::clamp(dot(a, b), -1.0, 1.0));
    const double s = std::sin(omega);
    return sum(scaled(a, std::sin((1 - t) * omega) / s), scaled(b, std::sin(t * omega) / s));
}

mesh make_sky()
{
    constexpr int FREQ = 8;
    const vec3 corners[4] = {
        {0, 0, 1},
        {-std::sqrt(2.0 / 9), -std::sqrt(2.0 / 3), -1.0 / 3},
        {std::sqrt(8.0 / 9), 0, -1.0 / 3},
        {-std::sqrt(2.0 / 9), std::sqrt(2.0 / 3), -1.0 / 3},
    };
    const int edges[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {2, 3}, {3, 1}};
    const int tetra[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}};
    constexpr int EDGE_BASE = 4;
    constexpr int INNER_BASE = EDGE_BASE + 6 * (FREQ - 1);
    constexpr int INNER_PER_FACE = (FREQ - 1) * (FREQ - 2) / 2;

    std::vector<vec3> unit;
    for (const vec3& c : corners)
        unit.push_back(c);
    for (const auto& e : edges)
        for (int t = 1; t < FREQ; t++)
            unit.push_back(arc_point(corners[e[0]], corners[e[1]], double(t) / FREQ));

    // Point P(k, j) of a face: j/k of the way from the point k/8 along AB to
    // the point k/8 along AC.
    auto face_point = [&](int f, int k, int j) {
        const vec3 a = corners[tetra[f][0]];
        if (k == 0)
            return a;
        const vec3 ab = arc_point(a, corners[tetra[f][1]], double(k) / FREQ);
        const vec3 ac = arc_point(a, corners[tetra[f][2]], double(k) / FREQ);
        return arc_point(ab, ac, double(j) / k);
    };
    for (int f = 0; f < 4; f++)
        for (int k = 2; k < FREQ; k++)
            for (int j = 1; j < k; j++)
                unit.push_back(face_point(f, k, j));

    auto edge_index = [&](int p, int q, int t) {
        for (int e = 0; e < 6; e++) {
            if (edges[e][0] == p && edges[e][1] == q)
                return EDGE_BASE + e * (FREQ - 1) + (t - 1);
            if (edges[e][0] == q && edges[e][1] == p)
                return EDGE_BASE + e * (FREQ - 1) + (FREQ - t - 1);
        }
        fail("sky: no such edge");
    };
    auto index = [&](int f, int k, int j) {
        const int a = tetra[f][0], b = tetra[f][1], c = tetra[f][2];
        if (k == 0)
            return a;
        if (k == FREQ && j == 0)
            return b;
        if (k == FREQ && j == FREQ)
            return c;
        if (j == 0)
            return edge_index(a, b, k);
        if (j == k)
            return edge_index(a, c, k);
        if (k == FREQ)
            return edge_index(b, c, j);
        return INNER_BASE + f * INNER_PER_FACE + (k - 2) * (k - 1) / 2 + (j - 1);
    };

    mesh m;
    m.name = "sky";
    m.origin[0] = 1;
    m.origin[1] = 0;
    m.origin[2] = 0;
    for (const vec3& p : unit) {
        double turn = std::atan2(p.y, p.x) / (2 * PI) + 0.75;
        turn -= std::floor(turn);
        const double lat = std::asin(std::clamp(p.z, -1.0, 1.0)) / PI + 0.5;
        vertex v;
        v.x = truncate_coordinate(p.x * 100);
        v.y = truncate_coordinate(p.y * 100);
        v.z = truncate_coordinate(p.z * 100);
        v.u = static_cast<int>(std::trunc(turn * 65535));
        v.v = static_cast<int>(std::trunc(lat * 65535));
        m.vertices.push_back(v);
    }
    for (int f = 0; f < 4; f++)
        for (int k = 1; k <= FREQ; k++)
            for (int j = 0; j < k; j++) {
                m.faces.push_back({index(f, k, j + 1), index(f, k, j), index(f, k - 1, j)});
                if (j < k - 1)
                    m.faces.push_back({index(f, k - 1, j + 1), index(f, k, j + 1), index(f, k - 1, j)});
            }
    return m;
}

// --- Planet ------------------------------------------------------------------

// Texture layout: the northern hemisphere is an azimuthal map centred on
// texel (128, 128), the equator on a circle of radius 60. South of the
// equator each half (x >= 0 and x <= 0) is peeled outward from the equator
// circle towards the right or left texture edge; the pole opens into a
// vertical line on that edge. So the halves part along the meridians of
// segments 4 and 12, and every triangle of the south fan needs its own pole.
constexpr double PLANET_EQUATOR_RADIUS = 60;
constexpr double PLANET_RIGHT_EDGE = 252;
constexpr double PLANET_LEFT_EDGE = 4;

// polar: degrees from the north pole; azimuth: degrees from +X towards +Y.
void planet_texel(double polar, double azimuth, bool left_half, int* u, int* v)
{
    const double c = std::cos(azimuth * PI / 180), s = std::sin(azimuth * PI / 180);
    double tu, tv;
    if (polar <= 90) {
        const double rho = PLANET_EQUATOR_RADIUS * polar / 90;
        tu = 128 + rho * c;
        tv = 128 + rho * s;
    } else {
        const double alpha = (polar - 90) / 90;
        const double eu = 128 + PLANET_EQUATOR_RADIUS * c;
        const double ev = 128 + PLANET_EQUATOR_RADIUS * s;
        const double edge = left_half ? PLANET_LEFT_EDGE : PLANET_RIGHT_EDGE;
        tu = eu + alpha * (edge - eu);
        tv = ev;
    }
    *u = texel_fixed(tu);
    *v = texel_fixed(tv);
}

mesh make_planet()
{
    constexpr int SEGMENTS = 16, RINGS = 7;
    constexpr double STEP = 22.5;
    constexpr int SOUTH = 1 + SEGMENTS * RINGS;  // 113
    mesh m;
    m.name = "planet";
    m.origin[0] = m.origin[1] = m.origin[2] = 0;

    auto ring = [](int r, int s) { return 1 + SEGMENTS * (r - 1) + ((s % SEGMENTS) + SEGMENTS) % SEGMENTS; };
    auto left_of = [](int slot) { return slot >= 4 && slot <= 11; };

    vertex north = {0, 0, 40, 0, 0};
    planet_texel(0, 0, false, &north.u, &north.v);
    m.vertices.push_back(north);
    for (int r = 1; r <= RINGS; r++)
        for (int s = 0; s < SEGMENTS; s++) {
            const double polar = STEP * r, azimuth = STEP * s;
            const double radial = 40 * std::sin(polar * PI / 180);
            vertex v;
            v.x = truncate_coordinate(radial * std::cos(azimuth * PI / 180));
            v.y = truncate_coordinate(radial * std::sin(azimuth * PI / 180));
            v.z = truncate_coordinate(40 * std::cos(polar * PI / 180));
            // On a parting meridian the original belongs to the right half.
            const bool left = std::cos(azimuth * PI / 180) < -1e-9;
            planet_texel(polar, azimuth, left, &v.u, &v.v);
            m.vertices.push_back(v);
        }
    vertex south = {0, 0, -39, 0, 0};
    m.vertices.push_back(south);  // texture set by the first fan triangle

    // Copies of the parting-meridian vertices for the left half, made on
    // first use.
    std::vector<int> left_copy(m.vertices.size(), -1);
    auto for_half = [&](int index, bool left) {
        const int r = (index - 1) / SEGMENTS + 1, s = (index - 1) % SEGMENTS;
        if (!left || index == 0 || index == SOUTH || r < 5 || (s != 4 && s != 12))
            return index;
        if (left_copy[index] < 0) {
            vertex v = m.vertices[index];
            planet_texel(STEP * r, STEP * s, true, &v.u, &v.v);
            left_copy[index] = static_cast<int>(m.vertices.size());
            m.vertices.push_back(v);
        }
        return left_copy[index];
    };

    for (int s = 0; s < SEGMENTS; s++)
        m.faces.push_back({0, ring(1, s), ring(1, s + 1)});
    for (int r = 1; r < RINGS; r++)
        for (int s = 0; s < SEGMENTS; s++) {
            const bool left = r >= 4 && left_of(s);
            m.faces.push_back({for_half(ring(r, s), left), for_half(ring(r + 1, s), left),
                               for_half(ring(r + 1, s + 1), left)});
            m.faces.push_back({for_half(ring(r, s), left), for_half(ring(r + 1, s + 1), left),
                               for_half(ring(r, s + 1), left)});
        }
    for (int k = 0; k < SEGMENTS; k++) {
        const int slot = ((14 - k) % SEGMENTS + SEGMENTS) % SEGMENTS;
        const bool left = left_of(slot);
        int pole = SOUTH;
        if (k > 0) {
            pole = static_cast<int>(m.vertices.size());
            m.vertices.push_back(south);
        }
        planet_texel(180, STEP * (slot + 0.5), left, &m.vertices[pole].u, &m.vertices[pole].v);
        m.faces.push_back({pole, for_half(ring(RINGS, 15 - k), left), for_half(ring(RINGS, 14 - k), left)});
    }
    return m;
}

// --- Logo outline --------------------------------------------------------------

struct point {
    double x, z;
};

struct ipoint {
    long x, z;
};

bool operator==(ipoint a, ipoint b) { return a.x == b.x && a.z == b.z; }

long cross(ipoint o, ipoint a, ipoint b)
{
    return (a.x - o.x) * (b.z - o.z) - (a.z - o.z) * (b.x - o.x);
}

long twice_area(const std::vector<ipoint>& loop)
{
    long area = 0;
    for (size_t i = 0; i < loop.size(); i++) {
        const ipoint a = loop[i], b = loop[(i + 1) % loop.size()];
        area += a.x * b.z - b.x * a.z;
    }
    return area;
}

// Resamples a closed, finely drawn curve to `count` points. The corners are
// kept exactly; between them points are spread evenly over arc length plus a
// share of turning, so tight bends get more points than straight runs.
std::vector<point> resample(const std::vector<point>& curve, std::vector<size_t> corners, int count)
{
    const size_t n = curve.size();
    constexpr double BEND_WEIGHT = 6.0;  // units of length per radian of turn
    std::vector<bool> is_corner(n, false);
    for (size_t c : corners)
        is_corner[c] = true;
    std::vector<double> measure(n + 1, 0);
    for (size_t i = 0; i < n; i++) {
        const point a = curve[i], b = curve[(i + 1) % n], c = curve[(i + 2) % n];
        const double length = std::hypot(b.x - a.x, b.z - a.z);
        double turn = std::atan2(c.z - b.z, c.x - b.x) - std::atan2(b.z - a.z, b.x - a.x);
        while (turn > PI)
            turn -= 2 * PI;
        while (turn < -PI)
            turn += 2 * PI;
        // A corner's turn (shared with its neighbours on the fine curve) has
        // no length to spread points over.
        if (is_corner[i] || is_corner[(i + 1) % n] || is_corner[(i + 2) % n])
            turn = 0;
        measure[i + 1] = measure[i] + length + BEND_WEIGHT * std::fabs(turn);
    }
    if (corners.empty())
        corners.push_back(0);
    std::sort(corners.begin(), corners.end());
    const size_t pieces = corners.size();
    if (static_cast<int>(pieces) > count)
        fail("more corners than points");

    // Points per piece (each piece starts with its corner): largest remainder.
    std::vector<double> piece_measure(pieces);
    for (size_t p = 0; p < pieces; p++) {
        const size_t from = corners[p], to = corners[(p + 1) % pieces];
        piece_measure[p] = to > from ? measure[to] - measure[from] : measure[n] - measure[from] + measure[to];
        if (pieces == 1)
            piece_measure[p] = measure[n];
    }
    double total = 0;
    for (double pm : piece_measure)
        total += pm;
    std::vector<int> share(pieces);
    std::vector<std::pair<double, size_t>> remainders;
    int given = 0;
    for (size_t p = 0; p < pieces; p++) {
        const double exact = piece_measure[p] / total * count;
        share[p] = std::max(1, static_cast<int>(exact));
        given += share[p];
        remainders.push_back({exact - share[p], p});
    }
    std::sort(remainders.rbegin(), remainders.rend());
    for (size_t i = 0; given < count; i = (i + 1) % pieces, given++)
        share[remainders[i].second]++;
    for (size_t i = 0; given > count; i = (i + 1) % pieces)
        if (share[remainders[pieces - 1 - i].second] > 1) {
            share[remainders[pieces - 1 - i].second]--;
            given--;
        }

    auto position = [&](double target) {
        // measure is cumulative over the closed curve.
        target = std::fmod(target, measure[n]);
        if (target < 0)
            target += measure[n];
        const size_t i = std::upper_bound(measure.begin(), measure.end(), target) - measure.begin() - 1;
        const double span = measure[i + 1] - measure[i];
        const double t = span > 0 ? (target - measure[i]) / span : 0;
        const point a = curve[i % n], b = curve[(i + 1) % n];
        return point{a.x + t * (b.x - a.x), a.z + t * (b.z - a.z)};
    };
    std::vector<point> out;
    for (size_t p = 0; p < pieces; p++) {
        const double start = measure[corners[p]];
        for (int k = 0; k < share[p]; k++)
            out.push_back(k == 0 ? curve[corners[p]] : position(start + piece_measure[p] * k / share[p]));
    }
    return out;
}

// Rounds a counter-clockwise loop to whole units. Three points that come out
// in line would give a flat cap triangle, so the middle one is pushed one
// unit outward until none are left.
std::vector<ipoint> to_grid(const std::vector<point>& loop)
{
    std::vector<ipoint> out;
    for (const point& p : loop)
        out.push_back({std::lround(p.x), std::lround(p.z)});
    const size_t n = out.size();
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t i = 0; i < n; i++) {
            const ipoint a = out[i], c = out[(i + 2) % n];
            ipoint& b = out[(i + 1) % n];
            if (cross(a, b, c) != 0)
                continue;
            const long dx = c.x - a.x, dz = c.z - a.z;  // outward is (dz, -dx)
            if (std::labs(dz) >= std::labs(dx))
                b.x += dz > 0 ? 1 : -1;
            else
                b.z += dx > 0 ? -1 : 1;
            changed = true;
        }
    }
    return out;
}

// The letter S: a stroke of half-width W along two elliptic arcs, cut square
// at both ends. The outline is the right offset forward, the left backward.
std::vector<point> letter_s(int count)
{
    constexpr double W = 15, CX = -150, RX = 69 - W, H = (81 - W) / 2;  // a unit spare for rounding
    std::vector<point> centre, tangent;
    constexpr int STEPS = 3000;
    auto add = [&](double cz, double t, double direction) {
        centre.push_back({CX + RX * std::cos(t), cz + H * std::sin(t)});
        tangent.push_back({-RX * std::sin(t) * direction, H * std::cos(t) * direction});
    };
    for (int i = 0; i <= STEPS; i++)  // upper bowl, counter-clockwise from 30 to 270 degrees
        add(H, (30 + 240.0 * i / STEPS) * PI / 180, 1);
    for (int i = 1; i <= STEPS; i++)  // lower bowl, clockwise from 90 to -150 degrees
        add(-H, (90 - 240.0 * i / STEPS) * PI / 180, -1);
    std::vector<point> right, left;
    for (size_t i = 0; i < centre.size(); i++) {
        const double len = std::hypot(tangent[i].x, tangent[i].z);
        const double nx = tangent[i].z / len, nz = -tangent[i].x / len;  // right of travel
        right.push_back({centre[i].x + W * nx, centre[i].z + W * nz});
        left.push_back({centre[i].x - W * nx, centre[i].z - W * nz});
    }
    std::vector<point> curve;
    std::vector<size_t> corners;
    corners.push_back(0);
    for (const point& p : right)
        curve.push_back(p);
    corners.push_back(curve.size() - 1);
    corners.push_back(curve.size());
    for (size_t i = left.size(); i-- > 0;)
        curve.push_back(left[i]);
    corners.push_back(curve.size() - 1);
    return resample(curve, corners, count);
}

// A superellipse |x/a|^p + |z/b|^p = 1 about (cx, 0), counter-clockwise.
std::vector<point> superellipse(double cx, double a, double b, double p, int count)
{
    std::vector<point> curve;
    constexpr int STEPS = 8000;
    for (int i = 0; i < STEPS; i++) {
        const double t = 2 * PI * i / STEPS;
        const double c = std::cos(t), s = std::sin(t);
        curve.push_back({cx + a * std::copysign(std::pow(std::fabs(c), 2 / p), c),
                         b * std::copysign(std::pow(std::fabs(s), 2 / p), s)});
    }
    return resample(curve, {}, count);
}

// The emblem: a planet disc crossed by a tilted, flattened ring, as one
// silhouette. Both shapes share the centre, so the outline is the larger of
// the two radii in every direction; the four crossings are corners.
std::vector<point> emblem(int count)
{
    constexpr double CX = 150, DISC = 44, RING_A = 75, RING_B = 15, TILT = 22 * PI / 180;
    auto ring_radius = [&](double t) {
        const double c = std::cos(t - TILT), s = std::sin(t - TILT);
        return RING_A * RING_B / std::sqrt(RING_B * RING_B * c * c + RING_A * RING_A * s * s);
    };
    std::vector<point> curve;
    std::vector<size_t> corners;
    constexpr int STEPS = 20000;
    bool was_ring = ring_radius(0) > DISC;
    for (int i = 0; i < STEPS; i++) {
        const double t = 2 * PI * i / STEPS;
        const double rr = ring_radius(t);
        const bool is_ring = rr > DISC;
        if (is_ring != was_ring)
            corners.push_back(curve.size());
        was_ring = is_ring;
        const double r = std::max(rr, DISC);
        curve.push_back({CX + r * std::cos(t), r * std::sin(t)});
    }
    return resample(curve, corners, count);
}

bool segments_cross(ipoint a, ipoint b, ipoint c, ipoint d)
{
    // Proper or touching intersection of closed segments ab and cd.
    const long d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    auto on = [](ipoint p, ipoint q, ipoint r) {  // r on segment pq, given collinear
        return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.z, q.z) <= r.z &&
               r.z <= std::max(p.z, q.z);
    };
    return (d1 == 0 && on(c, d, a)) || (d2 == 0 && on(c, d, b)) || (d3 == 0 && on(a, b, c)) ||
           (d4 == 0 && on(a, b, d));
}

void check_simple(const std::vector<ipoint>& loop, const char* name)
{
    const size_t n = loop.size();
    for (size_t i = 0; i < n; i++) {
        if (loop[i] == loop[(i + 1) % n])
            fail(name);
        if (cross(loop[i], loop[(i + 1) % n], loop[(i + 2) % n]) == 0)
            fail(name);
        for (size_t j = i + 2; j < n; j++) {
            if ((j + 1) % n == i)
                continue;
            if (segments_cross(loop[i], loop[(i + 1) % n], loop[j], loop[(j + 1) % n]))
                fail(name);
        }
    }
}

bool inside_triangle(ipoint p, ipoint a, ipoint b, ipoint c)
{
    // Counter-clockwise a, b, c; the boundary counts as inside.
    return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
}

// Ear clipping of a counter-clockwise polygon given as indices into `pts`
// (an index may appear twice where a bridge runs into a hole). Among the
// valid ears the one with the widest smallest angle goes first, which keeps
// slivers rare.
std::vector<face> triangulate(std::vector<int> poly, const std::vector<ipoint>& pts)
{
    std::vector<face> out;
    auto angle_at = [&](ipoint o, ipoint a, ipoint b) {
        const double ax = a.x - o.x, az = a.z - o.z, bx = b.x - o.x, bz = b.z - o.z;
        return std::acos(std::clamp((ax * bx + az * bz) / std::hypot(ax, az) / std::hypot(bx, bz), -1.0, 1.0));
    };
    while (poly.size() > 3) {
        const size_t n = poly.size();
        long best = -1;
        double best_score = -1;
        for (size_t i = 0; i < n; i++) {
            const ipoint a = pts[poly[(i + n - 1) % n]], b = pts[poly[i]], c = pts[poly[(i + 1) % n]];
            if (cross(a, b, c) <= 0)
                continue;
            bool ok = true;
            for (size_t j = 0; j < n && ok; j++) {
                const ipoint p = pts[poly[j]];
                if (p == a || p == b || p == c)
                    continue;
                ok = !inside_triangle(p, a, b, c);
            }
            for (size_t j = 0; j < n && ok; j++) {  // the new diagonal a-c crosses no edge
                const ipoint p = pts[poly[j]], q = pts[poly[(j + 1) % n]];
                if (p == a || p == c || q == a || q == c)
                    continue;
                ok = !segments_cross(a, c, p, q);
            }
            if (!ok)
                continue;
            const double score =
                std::min({angle_at(a, b, c), angle_at(b, c, a), angle_at(c, a, b)});
            if (score > best_score) {
                best_score = score;
                best = static_cast<long>(i);
            }
        }
        if (best < 0)
            fail("triangulation found no ear");
        out.push_back({poly[(best + n - 1) % n], poly[best], poly[(best + 1) % n]});
        poly.erase(poly.begin() + best);
    }
    if (cross(pts[poly[0]], pts[poly[1]], pts[poly[2]]) <= 0)
        fail("triangulation left a flat triangle");
    out.push_back({poly[0], poly[1], poly[2]});
    return out;
}

// Joins a clockwise hole to its counter-clockwise outer loop by the shortest
// bridge that crosses no edge, giving one polygon of n + m + 2 corners.
std::vector<int> bridge_hole(const std::vector<int>& outer, const std::vector<int>& hole,
                             const std::vector<ipoint>& pts)
{
    long best_d = -1;
    size_t best_o = 0, best_h = 0;
    auto crosses_any = [&](ipoint a, ipoint b, const std::vector<int>& loop) {
        for (size_t j = 0; j < loop.size(); j++) {
            const ipoint p = pts[loop[j]], q = pts[loop[(j + 1) % loop.size()]];
            if (p == a || p == b || q == a || q == b)
                continue;
            if (segments_cross(a, b, p, q))
                return true;
        }
        return false;
    };
    for (size_t o = 0; o < outer.size(); o++)
        for (size_t h = 0; h < hole.size(); h++) {
            const ipoint a = pts[outer[o]], b = pts[hole[h]];
            const long d = (a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z);
            if (best_d >= 0 && d >= best_d)
                continue;
            if (crosses_any(a, b, outer) || crosses_any(a, b, hole))
                continue;
            best_d = d;
            best_o = o;
            best_h = h;
        }
    if (best_d < 0)
        fail("no bridge into the hole");
    std::vector<int> poly;
    for (size_t i = 0; i <= best_o; i++)
        poly.push_back(outer[i]);
    for (size_t i = 0; i <= hole.size(); i++)
        poly.push_back(hole[(best_h + i) % hole.size()]);
    for (size_t i = best_o; i < outer.size(); i++)
        poly.push_back(outer[i]);
    return poly;
}

struct outline {
    std::vector<ipoint> points;             // all loops, one after another
    std::vector<std::vector<int>> loops;    // indices per loop, in point order
    std::vector<face> caps;                 // counter-clockwise in (x, z)
};

outline make_outline()
{
    // Loop sizes and order: S, the hole of O, O, the emblem.
    const std::vector<ipoint> s = to_grid(letter_s(121));
    std::vector<ipoint> hole = to_grid(superellipse(0, 30, 49, 2.6, 30));
    const std::vector<ipoint> o = to_grid(superellipse(0, 66, 81, 2.6, 68));
    const std::vector<ipoint> ring = to_grid(emblem(102));
    std::reverse(hole.begin(), hole.end());  // a hole runs clockwise

    outline out;
    for (const std::vector<ipoint>* loop : {&s, static_cast<const std::vector<ipoint>*>(&hole), &o, &ring}) {
        std::vector<int> indices;
        for (const ipoint& p : *loop) {
            indices.push_back(static_cast<int>(out.points.size()));
            out.points.push_back(p);
        }
        out.loops.push_back(indices);
    }
    const char* names[] = {"S outline is not simple", "hole outline is not simple", "O outline is not simple",
                           "emblem outline is not simple"};
    for (size_t i = 0; i < 4; i++) {
        std::vector<ipoint> loop;
        for (int k : out.loops[i])
            loop.push_back(out.points[k]);
        check_simple(loop, names[i]);
        if ((twice_area(loop) > 0) != (i != 1))
            fail("outline loop runs the wrong way");
    }

    long expected = 0;
    for (size_t i = 0; i < 4; i++) {
        std::vector<ipoint> loop;
        for (int k : out.loops[i])
            loop.push_back(out.points[k]);
        expected += twice_area(loop);
    }
    for (const std::vector<face>& part :
         {triangulate(out.loops[0], out.points),
          triangulate(bridge_hole(out.loops[2], out.loops[1], out.points), out.points),
          triangulate(out.loops[3], out.points)})
        out.caps.insert(out.caps.end(), part.begin(), part.end());

    long covered = 0;
    for (const face& f : out.caps)
        covered += cross(out.points[f.a], out.points[f.b], out.points[f.c]);
    if (covered != expected)
        fail("cap triangles do not cover the outline exactly");
    return out;
}

mesh make_extrusion(const outline& shape)
{
    constexpr int DEPTH = 31;
    mesh m;
    m.name = "extrusion";
    m.origin[0] = 0;
    m.origin[1] = 15;
    m.origin[2] = 0;
    const int n = static_cast<int>(shape.points.size());
    // Planar mapping along Y: x -220..220 to u 2..254, z -82..82 to v 11..245.
    for (int layer = 0; layer < 2; layer++)
        for (const ipoint& p : shape.points) {
            vertex v;
            v.x = static_cast<int>(p.x);
            v.y = layer * DEPTH;
            v.z = static_cast<int>(p.z);
            v.u = texel_fixed(2 + (p.x + 220) * 252.0 / 440);
            v.v = texel_fixed(11 + (p.z + 82) * 234.0 / 164);
            m.vertices.push_back(v);
        }
    // Counter-clockwise in (x, z) faces -Y: the bottom cap as it stands, the
    // top cap reversed.
    for (const face& f : shape.caps)
        m.faces.push_back(f);
    for (const face& f : shape.caps)
        m.faces.push_back({f.c + n, f.b + n, f.a + n});
    for (const std::vector<int>& loop : shape.loops)
        for (size_t i = 0; i < loop.size(); i++) {
            const int a = loop[i], b = loop[(i + 1) % loop.size()];
            m.faces.push_back({a, b + n, b});
            m.faces.push_back({a, a + n, b + n});
        }
    return m;
}

// --- Output ------------------------------------------------------------------

void write_mesh(FILE* out, const mesh& m)
{
    const std::string& n = m.name;
    std::fprintf(out, "const meshVertex %s_vertices[%zu] = {\n", n.c_str(), m.vertices.size());
    for (size_t i = 0; i < m.vertices.size(); i++) {
        const vertex& v = m.vertices[i];
        std::fprintf(out, "%s{%d, %d, %d, %d, %d},%s", i % 4 == 0 ? "    " : " ", v.x, v.y, v.z, v.u, v.v,
                     i % 4 == 3 || i + 1 == m.vertices.size() ? "\n" : "");
    }
    std::fprintf(out, "};\n\nconst meshFace %s_faces[%zu] = {\n", n.c_str(), m.faces.size());
    for (size_t i = 0; i < m.faces.size(); i++) {
        const face& f = m.faces[i];
        std::fprintf(out, "%s{%d, %d, %d},%s", i % 6 == 0 ? "    " : " ", f.a, f.b, f.c,
                     i % 6 == 5 || i + 1 == m.faces.size() ? "\n" : "");
    }
    std::fprintf(out, "};\n\nconst int16_t %s_origin[3] = {%d, %d, %d};\n", n.c_str(), m.origin[0], m.origin[1],
                 m.origin[2]);
    std::fprintf(out, "const meshDesc %s_desc = {%zu, %zu, 1, %s_vertices, %s_faces, %s_origin};\n", n.c_str(),
                 m.vertices.size(), m.faces.size(), n.c_str(), n.c_str(), n.c_str());
    std::fprintf(out, "const meshDesc* const %s_list[1] = {&%s_desc};\n\n", n.c_str(), n.c_str());
}

// Draws the cap triangulation (grey, edges darker) and the loops (white).
bool write_outline_png(const char* path, const outline& shape)
{
    constexpr int SCALE = 3, MARGIN = 12;
    const int width = 440 * SCALE + 2 * MARGIN, height = 164 * SCALE + 2 * MARGIN;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 24);
    auto to_px = [&](ipoint p, double* x, double* y) {
        *x = MARGIN + (p.x + 220) * SCALE;
        *y = MARGIN + (82 - p.z) * SCALE;  // z up
    };
    auto plot = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        uint8_t* px = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        px[0] = r;
        px[1] = g;
        px[2] = b;
    };
    auto line = [&](ipoint a, ipoint b, uint8_t r, uint8_t g, uint8_t bl) {
        double x0, y0, x1, y1;
        to_px(a, &x0, &y0);
        to_px(b, &x1, &y1);
        const int steps = static_cast<int>(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) + 1;
        for (int i = 0; i <= steps; i++)
            plot(static_cast<int>(std::lround(x0 + (x1 - x0) * i / steps)),
                 static_cast<int>(std::lround(y0 + (y1 - y0) * i / steps)), r, g, bl);
    };
    for (const face& f : shape.caps) {
        double ax, ay, bx, by, cx, cy;
        to_px(shape.points[f.a], &ax, &ay);
        to_px(shape.points[f.b], &bx, &by);
        to_px(shape.points[f.c], &cx, &cy);
        const int x0 = static_cast<int>(std::min({ax, bx, cx})), x1 = static_cast<int>(std::max({ax, bx, cx}));
        const int y0 = static_cast<int>(std::min({ay, by, cy})), y1 = static_cast<int>(std::max({ay, by, cy}));
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) {
                auto side = [&](double px, double py, double qx, double qy) {
                    return (qx - px) * (y - py) - (qy - py) * (x - px);
                };
                const double s0 = side(ax, ay, bx, by), s1 = side(bx, by, cx, cy), s2 = side(cx, cy, ax, ay);
                if ((s0 <= 0 && s1 <= 0 && s2 <= 0) || (s0 >= 0 && s1 >= 0 && s2 >= 0))
                    plot(x, y, 150, 150, 165);
            }
    }
    for (const face& f : shape.caps) {
        line(shape.points[f.a], shape.points[f.b], 90, 90, 110);
        line(shape.points[f.b], shape.points[f.c], 90, 90, 110);
        line(shape.points[f.c], shape.points[f.a], 90, 90, 110);
    }
    for (const std::vector<int>& loop : shape.loops)
        for (size_t i = 0; i < loop.size(); i++)
            line(shape.points[loop[i]], shape.points[loop[(i + 1) % loop.size()]], 255, 255, 255);

    FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; y++)
        png_write_row(png, &rgb[static_cast<size_t>(y) * width * 3]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--png") == 0)) {
        std::fprintf(stderr, "usage: mesh_gen <output.cpp> [--png <outline.png>]\n");
        return 2;
    }
    const outline shape = make_outline();
    const mesh meshes[] = {make_extrusion(shape), make_planet(), make_sky()};

    FILE* out = std::fopen(argv[1], "w");
    if (!out)
        fail("cannot open the output file");
    std::fprintf(out,
                 "// mesh_data.cpp: the intro's mesh tables, generated by tools/mesh_gen.cpp from\n"
                 "// their construction rules. Do not edit: regenerate.\n"
                 "#include \"mesh.h\"\n\nnamespace {\n\n");
    for (const mesh& m : meshes)
        write_mesh(out, m);
    std::fprintf(out, "}  // namespace\n\n");
    for (const mesh& m : meshes)
        std::fprintf(out, "const meshList mesh_%s = {1, %s_list};\n", m.name.c_str(), m.name.c_str());
    if (std::fclose(out) != 0)
        fail("cannot write the output file");

    if (argc == 4 && !write_outline_png(argv[3], shape))
        fail("cannot write the outline image");
    return 0;
}
