/*
 * Answers a shader's ray, sampling, database, texture and framebuffer calls from global tables
 * that a test fills through the mock_ functions. A test resets, adds triangles, labels and
 * colours, then runs the shader; each probe walks the whole triangle list and describes the
 * nearest hit in the child state. What the shader did collects in g_count, which also holds the
 * current falloff range, and mock_counters returns a copy. A triangle's address in g_tris is its
 * primitive, so the scene must be complete before such addresses are taken.
 */
#include "mock_ray.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace {

struct Tri {
    miVector v[3];
    miVector n[3];
    bool has_normals;
    miTag instance;
};

// Raw bytes of a parameter value, with room for four floats. mi_phen_eval hands out pointers to
// them, which stay valid until mock_reset because map nodes do not move.
struct Value {
    unsigned char bytes[16];
};

// Adding a triangle can move the vector's storage, which makes earlier primitive pointers stale.
std::vector<Tri> g_tris;
std::map<miTag, miInstance> g_instances;
std::map<miTag, miColor> g_colors;
std::map<miTag, Value> g_values;
bool g_fb_enabled = false;
MockCounters g_count{};
// Child state for callers that bring none. It is shared, so the next probe from such a caller
// overwrites it.
miState g_spare_child{};

constexpr double kNoFalloff = 1e30;

miVector sub(const miVector& a, const miVector& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
miVector add(const miVector& a, const miVector& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
double dotd(const miVector& a, const miVector& b) {
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}
miVector crossv(const miVector& a, const miVector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
miVector unit(const miVector& a) {
    const double l = std::sqrt(dotd(a, a));
    // A zero vector is returned unchanged to avoid dividing by zero.
    if (l == 0.0) return a;
    return {float(a.x / l), float(a.y / l), float(a.z / l)};
}
miVector neg(const miVector& a) {
    return {-a.x, -a.y, -a.z};
}

// Moeller-Trumbore in double precision; t and barycentrics of the hit.
bool intersect(const Tri& tri, const miVector& o, const miVector& d, double* t, double* bu,
               double* bv) {
    const double e1[3] = {double(tri.v[1].x) - tri.v[0].x, double(tri.v[1].y) - tri.v[0].y,
                          double(tri.v[1].z) - tri.v[0].z};
    const double e2[3] = {double(tri.v[2].x) - tri.v[0].x, double(tri.v[2].y) - tri.v[0].y,
                          double(tri.v[2].z) - tri.v[0].z};
    const double dd[3] = {d.x, d.y, d.z};
    const double p[3] = {dd[1] * e2[2] - dd[2] * e2[1], dd[2] * e2[0] - dd[0] * e2[2],
                         dd[0] * e2[1] - dd[1] * e2[0]};
    const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
    // A determinant near zero means that the ray runs parallel to the triangle or that the
    // triangle has no area; either would make the division below meaningless.
    if (std::fabs(det) < 1e-14) return false;
    const double inv = 1.0 / det;
    const double s[3] = {double(o.x) - tri.v[0].x, double(o.y) - tri.v[0].y,
                         double(o.z) - tri.v[0].z};
    const double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) * inv;
    if (u < 0.0 || u > 1.0) return false;
    const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2],
                         s[0] * e1[1] - s[1] * e1[0]};
    const double v = (dd[0] * q[0] + dd[1] * q[1] + dd[2] * q[2]) * inv;
    // Edges count as inside, so a ray through the diagonal shared by a quad's two triangles is not
    // lost between them.
    if (v < 0.0 || u + v > 1.0) return false;
    *t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) * inv;
    *bu = u;
    *bv = v;
    // The sign of t is not tested here: a triangle behind the origin also returns true, and
    // mi_trace_probe drops it.
    return true;
}

// Mirrors the digits of i at the radix point, lowest digit first. In base 2, i = 6 has the digits
// 0, 1, 1 and gives 0/2 + 1/4 + 1/8 = 0.375.
double radical_inverse(unsigned base, unsigned i) {
    double inv = 1.0 / base, f = inv, r = 0.0;
    while (i > 0) {
        r += f * (i % base);
        i /= base;
        f *= inv;
    }
    return r;
}

miBoolean fb_get_index(miShaderInterface*, miTag, const char* name, std::size_t* index) {
    if (!g_fb_enabled || name == nullptr || std::strcmp(name, "patinova") != 0) return miFALSE;
    *index = 0;
    return miTRUE;
}
void iface_release(miShaderInterface*) {
    --g_count.interfaces;
}
miShaderInterface g_iface{fb_get_index, iface_release};

}  // namespace

extern "C" {

void mock_reset() {
    g_tris.clear();
    g_instances.clear();
    g_colors.clear();
    g_values.clear();
    g_fb_enabled = false;
    g_count = MockCounters{};
    // Must follow the line above, which zeroes the whole record including the falloff range.
    g_count.falloff_start = g_count.falloff_stop = kNoFalloff;
}

int mock_add_triangle(miVector a, miVector b, miVector c, miTag instance) {
    Tri t{};
    t.v[0] = a;
    t.v[1] = b;
    t.v[2] = c;
    t.instance = instance;
    g_tris.push_back(t);
    return static_cast<int>(g_tris.size()) - 1;
}

// Both triangles wind the same way, with normals along e1 x e2. Only the first index is returned;
// the second triangle has the next one and needs its own vertex normals.
int mock_add_quad(miVector c, miVector e1, miVector e2, miTag instance) {
    const miVector c1 = add(c, e1), c2 = add(add(c, e1), e2), c3 = add(c, e2);
    const int first = mock_add_triangle(c, c1, c2, instance);
    mock_add_triangle(c, c2, c3, instance);
    return first;
}

// Three faces start at lo and three at hi with negated edges. The windings do not all point
// outwards (dx x dy at lo points into the box), which does no harm because probes turn the normal
// towards the ray.
void mock_add_box(miVector lo, miVector hi, miTag instance) {
    const miVector dx{hi.x - lo.x, 0, 0}, dy{0, hi.y - lo.y, 0}, dz{0, 0, hi.z - lo.z};
    mock_add_quad(lo, dx, dy, instance);
    mock_add_quad(lo, dx, dz, instance);
    mock_add_quad(lo, dy, dz, instance);
    mock_add_quad(hi, neg(dx), neg(dy), instance);
    mock_add_quad(hi, neg(dx), neg(dz), instance);
    mock_add_quad(hi, neg(dy), neg(dz), instance);
}

void mock_set_vertex_normals(int i, miVector na, miVector nb, miVector nc) {
    g_tris[i].n[0] = na;
    g_tris[i].n[1] = nb;
    g_tris[i].n[2] = nc;
    // From here on probes interpolate these normals and mi_tri_vectors succeeds for this triangle.
    g_tris[i].has_normals = true;
}

const void* mock_triangle(int i) {
    return &g_tris[i];
}

void mock_set_label(miTag instance, miUint label) {
    miInstance inst{};
    inst.label = label;
    g_instances[instance] = inst;
}

void mock_set_color(miTag tag, miColor color) {
    g_colors[tag] = color;
}

void mock_set_phen_value(miTag tag, const void* value, int size) {
    Value v{};
    // Longer values are cut to 16 bytes, and shorter ones leave the rest zero.
    std::memcpy(v.bytes, value, size < 16 ? size : 16);
    g_values[tag] = v;
}

void mock_enable_framebuffer(int enabled) {
    g_fb_enabled = enabled != 0;
}

MockCounters mock_counters() {
    return g_count;
}

// --- Renderer functions ---

void* mi_phen_eval(miState* state, void* param) {
    const miFunction* fn = state->shader;
    const char* base = static_cast<const char*>(fn->params);
    // The parameter's byte offset in the block, divided by 4, is its slot in the attached list: a
    // parameter 12 bytes in uses slot 3. So param must point into fn->params, and without a stored
    // value for the tag it is returned itself.
    const miTag tag = fn->attached[(static_cast<const char*>(param) - base) / 4];
    auto it = g_values.find(tag);
    return it != g_values.end() ? it->second.bytes : param;
}

miBoolean mi_trace_probe(miState* state, const miVector* dir, const miVector* org) {
    ++g_count.probes;
    // A stop distance of 0 or less sets no limit.
    double best = g_count.falloff_stop > 0.0 ? g_count.falloff_stop : kNoFalloff;
    const Tri* hit = nullptr;
    double hu = 0, hv = 0;
    for (const Tri& t : g_tris) {
        // Skipping the primitive the ray starts on keeps a surface from hitting itself.
        if (&t == state->pri) continue;
        double d, u, v;
        // Lowering best at each hit leaves the nearest one at the end. A hit exactly at the stop
        // distance counts, and of two equal distances the later triangle wins.
        if (intersect(t, *org, *dir, &d, &u, &v) && d > 1e-9 && d <= best) {
            best = d;
            hit = &t;
            hu = u;
            hv = v;
        }
    }
    // A miss leaves state->child as it was, perhaps still describing an earlier hit, so callers
    // must test the result first.
    if (hit == nullptr) return miFALSE;
    if (state->child == nullptr) state->child = &g_spare_child;
    miState* c = state->child;
    c->parent = state;
    c->camera = state->camera;
    c->type = miRAY_PROBE;
    c->org = *org;
    c->dir = *dir;
    c->dist = best;
    c->point = {float(org->x + dir->x * best), float(org->y + dir->y * best),
                float(org->z + dir->z * best)};
    miVector ng = unit(crossv(sub(hit->v[1], hit->v[0]), sub(hit->v[2], hit->v[0])));
    // A positive dot product means that the normal points along the ray, so the face was hit from
    // behind.
    const bool flip = dotd(ng, *dir) > 0.0;
    if (flip) ng = neg(ng);
    miVector n = ng;
    if (hit->has_normals) {
        // hu weights vertex 1 and hv vertex 2; vertex 0 gets the remainder, so the three weights
        // add up to 1.
        const double w = 1.0 - hu - hv;
        const miVector s{float(hit->n[0].x * w + hit->n[1].x * hu + hit->n[2].x * hv),
                         float(hit->n[0].y * w + hit->n[1].y * hu + hit->n[2].y * hv),
                         float(hit->n[0].z * w + hit->n[1].z * hu + hit->n[2].z * hv)};
        // The shading normal follows the flip decided for the flat face, not a test of its own
        // against the ray.
        n = unit(flip ? neg(s) : s);
    }
    c->normal = n;
    c->normal_geom = ng;
    c->dot_nd = dotd(n, *dir);
    c->bary[0] = float(1.0 - hu - hv);
    c->bary[1] = float(hu);
    c->bary[2] = float(hv);
    c->pri = hit;
    c->instance = hit->instance;
    // Passing the shader on lets mi_phen_eval find parameters from the child state too.
    c->shader = state->shader;
    return miTRUE;
}

// Swaps the caller's range with the current one, so a second call with the same variables restores
// it. After a reset, setting a stop of 50 hands back 1e30; the next call puts 1e30 in force and
// returns 50.
miBoolean mi_ray_falloff(miState*, double* start, double* stop) {
    const double a = g_count.falloff_start, b = g_count.falloff_stop;
    g_count.falloff_start = *start;
    g_count.falloff_stop = *stop;
    *start = a;
    *stop = b;
    return miTRUE;
}

miBoolean mi_sample(double* sample, int* instance, miState*, miUshort dimension, const miUint* n) {
    if (n != nullptr && static_cast<miUint>(*instance) >= *n) return miFALSE;
    // Starting at 1 skips the point with all zeros. The first two samples in two dimensions are
    // (1/2, 1/3) and (1/4, 2/3); with *n = 8 the ninth call returns miFALSE.
    const unsigned i = static_cast<unsigned>(*instance) + 1;
    const unsigned bases[4] = {2, 3, 5, 7};
    for (int d = 0; d < dimension && d < 4; ++d) sample[d] = radical_inverse(bases[d], i);
    ++*instance;
    return miTRUE;
}

void mi_reflection_dir_diffuse_x(miVector* dir, miState* state, const double sample[2]) {
    const miVector n = unit(state->normal);
    // The helper axis must not be nearly parallel to the normal, or the cross product would vanish
    // and leave no tangent.
    const miVector w = std::fabs(n.x) > 0.9f ? miVector{0, 1, 0} : miVector{1, 0, 0};
    const miVector t = unit(crossv(n, w));
    const miVector b = crossv(n, t);
    const double phi = 2.0 * M_PI * sample[0];
    // Taking the root of the sample gives cosine-weighted directions. For sample[1] = 0.25, r is
    // 0.5 and z about 0.866, 30 degrees off the normal.
    const double r = std::sqrt(sample[1]);
    const double x = r * std::cos(phi), y = r * std::sin(phi), z = std::sqrt(1.0 - sample[1]);
    *dir = unit({float(t.x * x + b.x * y + n.x * z), float(t.y * x + b.y * y + n.y * z),
                 float(t.z * x + b.z * y + n.z * z)});
}

// The seed is only recorded; the sequence of mi_sample does not depend on it.
void mi_srandom(long seed) {
    g_count.last_seed = seed;
    ++g_count.seeds;
}

miBoolean mi_tri_vectors(miState* state, int which, int, miVector** a, miVector** b, miVector** c) {
    if (which != miTRI_NORMALS || state->pri == nullptr) return miFALSE;
    // Searching the list instead of casting pri means that a pointer to no current triangle gives
    // miFALSE. The vectors returned point into g_tris itself, not to copies.
    for (Tri& t : g_tris) {
        if (&t != state->pri) continue;
        if (!t.has_normals) return miFALSE;
        *a = &t.n[0];
        *b = &t.n[1];
        *c = &t.n[2];
        return miTRUE;
    }
    return miFALSE;
}

void mi_point_to_object(miState*, miVector* r, const miVector* v) {
    *r = *v;
}
void mi_vector_from_object(miState*, miVector* r, const miVector* v) {
    *r = *v;
}
void mi_normal_from_object(miState*, miVector* r, const miVector* v) {
    *r = *v;
}

void* mi_db_access(miTag tag) {
    auto it = g_instances.find(tag);
    // Failed lookups are not counted, so the balance returns to 0 only if the caller unpins
    // exactly the accesses that gave a pointer.
    if (it == g_instances.end()) return nullptr;
    ++g_count.pins;
    return &it->second;
}
void mi_db_unpin(miTag) {
    --g_count.pins;
}

miBoolean mi_lookup_color_texture(miColor* col, miState*, miTag tex, miVector*) {
    auto it = g_colors.find(tex);
    if (it == g_colors.end()) return miFALSE;
    *col = it->second;
    return miTRUE;
}

miBoolean mi_call_shader(miColor* result, miShader_type, miState*, miTag shader) {
    // Counted before the lookup, so calls to unknown shaders show up as well.
    ++g_count.shader_calls;
    auto it = g_colors.find(shader);
    if (it == g_colors.end()) return miFALSE;
    *result = it->second;
    return miTRUE;
}

miShaderInterface* mi_get_shader_interface(int version) {
    // Refused versions leave the counter alone; there is no interface to release.
    if (version != 3) return nullptr;
    ++g_count.interfaces;
    return &g_iface;
}

miBoolean mi_fb_put(miState*, std::size_t, void* data) {
    ++g_count.fb_puts;
    std::memcpy(&g_count.fb_last, data, sizeof(miColor));
    return miTRUE;
}

void mi_info(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::fputs("mock_ray info: ", stderr);
    std::vfprintf(stderr, fmt, ap);
    std::fputc('\n', stderr);
    va_end(ap);
}

void mi_error(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::fputs("mock_ray error: ", stderr);
    std::vfprintf(stderr, fmt, ap);
    std::fputc('\n', stderr);
    va_end(ap);
}

}  // extern "C"
