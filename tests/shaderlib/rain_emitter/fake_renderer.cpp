/*
 * Implements the renderer side of the rain shaders: probes against rectangles, random directions,
 * noise, an image and a counting allocator. The control functions at the end set up plain globals
 * that the exports read without a lock, then report what happened. What changes while shaders
 * probe, sample, allocate or log is kept per thread, in atomics or under a mutex. A test calls
 * reset, builds its scene, prepares a state with init_state, runs the shader and then queries
 * counters, messages or pixels.
 */
#include "fake_renderer.h"

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>

#include "win/win_module.h"

// C linkage keeps the names unmangled and default visibility keeps them exported, so a lookup by
// name finds them even if the library is built with hidden symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// n is the unit normal that add_quad derives from u x v.
struct Quad {
    miVector corner, u, v, n;
};

std::vector<Quad> g_quads;
miVector g_camera = {0, 0, 0};
// A negative value means that no fixed noise is set and the formula is used.
float g_noise_2d = -1.0f;
float g_noise_3d = -1.0f;
std::mutex g_global_lock;

std::mutex g_log_lock;
std::vector<fake::Message> g_log;

std::atomic<std::size_t> g_fail_larger{0};
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};
std::mutex g_alloc_lock;
// Holds the file tag of each allocation not yet released, keyed by the pointer the shader
// received.
std::map<void*, std::string> g_tags;
std::atomic<long> g_probes{0};
// reset cannot reach the generators of other threads, so it raises this number and each thread
// reseeds when it notices the change.
std::atomic<unsigned> g_generation{0};

struct Image {
    int width = 0, height = 0;
    std::vector<miColor> pixels;
};
Image g_image;
int g_opens = 0;
int g_closes = 0;

// Per thread, so one shader's range does not limit the probes of another thread. It keeps the last
// stop set on that thread, across reset as well.
thread_local double t_falloff = 1e30;
thread_local miState t_child;

std::mt19937& rng() {
    thread_local std::mt19937 r;
    // Starts at a value different from g_generation's initial 0, so the first use on a thread
    // seeds the generator. Every thread then draws the same sequence.
    thread_local unsigned generation = ~0u;
    if (generation != g_generation.load()) {
        generation = g_generation.load();
        r.seed(12345);
    }
    return r;
}

double dotd(const miVector& a, const miVector& b) {
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}
miVector cross(const miVector& a, const miVector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
miVector unit(miVector a) {
    const float l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return l > 0 ? miVector{a.x / l, a.y / l, a.z / l} : a;
}

// Direction about axis with cos(theta) = ct and a uniform azimuth.
miVector around(const miVector& axis, double ct) {
    const miVector w = unit(axis);
    // Picks a helper axis well away from w, so the cross product below cannot vanish.
    const miVector a = std::fabs(w.x) > 0.5f ? miVector{0, 1, 0} : miVector{1, 0, 0};
    const miVector uu = unit(cross(a, w));
    const miVector vv = cross(w, uu);
    const double phi = 2 * M_PI * std::uniform_real_distribution<double>(0, 1)(rng());
    // Rounding can push ct * ct slightly above 1; the clamp keeps the root from becoming NaN.
    const double st = std::sqrt(std::max(0.0, 1 - ct * ct));
    const double cu = st * std::cos(phi), cv = st * std::sin(phi);
    return {float(cu * uu.x + cv * vv.x + ct * w.x), float(cu * uu.y + cv * vv.y + ct * w.y),
            float(cu * uu.z + cv * vv.z + ct * w.z)};
}

// In base 3, i = 5 has the digits 2 and 1, lowest first, and gives 2/3 + 1/9 = 7/9.
double radical_inverse(unsigned base, unsigned i) {
    double f = 1, r = 0;
    while (i > 0) {
        f /= base;
        r += f * (i % base);
        i /= base;
    }
    return r;
}

void record(bool error, const char* fmt, va_list ap) {
    char text[4096];
    // Longer messages are cut to 4095 characters. Formatting happens before the lock is taken, so
    // threads only wait for the append.
    std::vsnprintf(text, sizeof text, fmt, ap);
    std::lock_guard<std::mutex> g(g_log_lock);
    g_log.push_back({error, text});
}

}  // namespace

// --- Exports the shaders bind -------------------------------------------------

FAKE_EXPORT void* mi_phen_eval(miState*, void* param) {
    return param;
}

FAKE_EXPORT miBoolean mi_ray_falloff(miState*, double* start, double* stop) {
    if (start == nullptr || stop == nullptr) return miFALSE;
    // Only the stop distance is used, and the caller's variables are not changed: no previous
    // range comes back.
    t_falloff = *stop;
    return miTRUE;
}

FAKE_EXPORT miBoolean mi_trace_probe(miState* state, const miVector* dir, const miVector* org) {
    ++g_probes;
    double best = t_falloff;
    const Quad* hit = nullptr;
    for (const Quad& q : g_quads) {
        const double denom = dotd(*dir, q.n);
        // A ray parallel to the rectangle's plane never crosses it, and the division below would
        // blow up.
        if (std::fabs(denom) < 1e-12) continue;
        const miVector oc = {q.corner.x - org->x, q.corner.y - org->y, q.corner.z - org->z};
        const double t = dotd(oc, q.n) / denom;
        // Drops hits behind the origin or practically on it, such as the surface the ray starts
        // from. The negated form also drops a NaN distance.
        if (!(t > 1e-6) || t > best) continue;
        const miVector p = {float(org->x + t * dir->x - q.corner.x),
                            float(org->y + t * dir->y - q.corner.y),
                            float(org->z + t * dir->z - q.corner.z)};
        // Projects the hit point on each edge and divides by the squared length. With u = (10, 0,
        // 0) and p.x = 4 this gives 40 / 100 = 0.4. It holds only because u and v are
        // perpendicular.
        const double a = dotd(p, q.u) / dotd(q.u, q.u);
        const double b = dotd(p, q.v) / dotd(q.v, q.v);
        if (a < 0 || a > 1 || b < 0 || b > 1) continue;
        best = t;
        hit = &q;
    }
    if (hit == nullptr) return miFALSE;
    miVector n = hit->n;
    if (dotd(n, *dir) > 0) n = {-n.x, -n.y, -n.z};
    // Cleared first so that nothing from the thread's previous hit survives. The caller's child
    // pointer refers to this one object, so its contents last only until the next hit on the same
    // thread.
    t_child = miState{};
    t_child.parent = state;
    t_child.type = miRAY_PROBE;
    t_child.org = *org;
    t_child.dir = *dir;
    t_child.dist = best;
    t_child.point = {float(org->x + best * dir->x), float(org->y + best * dir->y),
                     float(org->z + best * dir->z)};
    t_child.normal = n;
    t_child.normal_geom = n;
    t_child.dot_nd = dotd(n, *dir);
    // The position in g_quads plus 1: the first rectangle is 1, and 0 stays free to mean no
    // instance.
    t_child.instance = static_cast<miTag>(hit - g_quads.data()) + 1;
    state->child = &t_child;
    return miTRUE;
}

FAKE_EXPORT miBoolean mi_sample(double* sample, int* instance, miState*, miUshort dimension,
                                const miUint* n) {
    // A count is required here; a null n ends the sequence at once.
    if (instance == nullptr || n == nullptr || *instance < 0 ||
        static_cast<miUint>(*instance) >= *n) {
        return miFALSE;
    }
    const unsigned i = static_cast<unsigned>(*instance) + 1;
    static const unsigned bases[] = {2, 3, 5, 7};
    for (unsigned d = 0; d < dimension && d < 4; ++d) sample[d] = radical_inverse(bases[d], i);
    ++*instance;
    return miTRUE;
}

FAKE_EXPORT void mi_reflection_dir_diffuse(miVector* dir, miState* state) {
    // The square root below makes the directions cosine-weighted: u = 0.75 gives a cosine of 0.5,
    // 60 degrees off the normal.
    const double u = std::uniform_real_distribution<double>(0, 1)(rng());
    *dir = around(state->normal, std::sqrt(1 - u));
}

FAKE_EXPORT void mi_scattering_dir_directional(miVector* dir, miState* state, miScalar g) {
    const double xi = std::uniform_real_distribution<double>(0, 1)(rng());
    double ct;
    // The formula below divides by 2 * g, so a g near zero uses the uniform distribution instead.
    if (std::fabs(g) < 1e-3) {
        ct = 1 - 2 * xi;
    } else {
        // Inverts the Henyey-Greenstein distribution. xi = 0 gives a cosine of -1 and xi = 1 gives
        // 1; for g = 0.5 and xi = 0.5, s is 0.75 and the cosine 0.6875, so positive g leans
        // forward along the ray.
        const double s = (1 - g * g) / (1 - g + 2 * g * xi);
        ct = (1 + g * g - s * s) / (2 * g);
    }
    *dir = around(state->dir, std::max(-1.0, std::min(1.0, ct)));
}

FAKE_EXPORT miScalar mi_noise_2d(miScalar u, miScalar v) {
    if (g_noise_2d >= 0) return g_noise_2d;
    // Smooth and repeatable, and always between 0.1 and 0.9.
    return 0.5f + 0.4f * std::sin(3 * u + 1) * std::cos(5 * v + 2);
}

FAKE_EXPORT miScalar mi_noise_3d(const miVector* p) {
    if (g_noise_3d >= 0) return g_noise_3d;
    return 0.5f + 0.4f * std::sin(0.013f * p->x + 0.7f) * std::cos(0.017f * p->y - 0.011f * p->z);
}

FAKE_EXPORT void mi_point_from_camera(miState*, miVector* r, const miVector* v) {
    *r = {v->x + g_camera.x, v->y + g_camera.y, v->z + g_camera.z};
}

FAKE_EXPORT void mi_point_to_raster(miState*, miVector* r, const miVector* v) {
    *r = *v;
}

FAKE_EXPORT miImg_image* mi_output_image_open(miState*, miUint index) {
    // Opening fails until set_image has supplied pixels. Only successful opens are counted, so a
    // shader should close only what it opened.
    if (index != miRC_IMAGE_RGBA || g_image.pixels.empty()) return nullptr;
    ++g_opens;
    return reinterpret_cast<miImg_image*>(&g_image);
}

FAKE_EXPORT void mi_output_image_close(miState*, miUint) {
    ++g_closes;
}

FAKE_EXPORT void mi_img_get_color(miImg_image* image, miColor* color, int x, int y) {
    auto* img = reinterpret_cast<Image*>(image);
    // Aborting makes an access outside the image stop the test run instead of touching other
    // memory.
    if (x < 0 || y < 0 || x >= img->width || y >= img->height) std::abort();
    *color = img->pixels[static_cast<std::size_t>(y) * img->width + x];
}

FAKE_EXPORT void mi_img_put_color(miImg_image* image, const miColor* color, int x, int y) {
    auto* img = reinterpret_cast<Image*>(image);
    if (x < 0 || y < 0 || x >= img->width || y >= img->height) std::abort();
    img->pixels[static_cast<std::size_t>(y) * img->width + x] = *color;
}

FAKE_EXPORT void* mi_mem_int_allocate(const char* file, int, std::size_t size) {
    const std::size_t limit = g_fail_larger.load();
    // A request of exactly the limit still succeeds.
    if (limit != 0 && size > limit) return nullptr;
    // The 16 bytes in front of the block hold its size for the release, and keep the caller's
    // pointer aligned to 16 if malloc's is.
    auto* base = static_cast<unsigned char*>(std::malloc(size + 16));
    if (base == nullptr) return nullptr;
    std::memcpy(base, &size, sizeof size);
    const std::size_t live = g_live += size;
    std::size_t peak = g_peak.load();
    // Raises the peak without a lock. A failed exchange reloads peak, and the loop ends once this
    // thread has stored its total or another has stored one at least as high.
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    void* p = base + 16;
    std::lock_guard<std::mutex> g(g_alloc_lock);
    g_tags[p] = file != nullptr ? file : "";
    return p;
}

FAKE_EXPORT void mi_mem_int_release(void* p) {
    if (p == nullptr) return;
    // Steps back to the stored size, so p must come from mi_mem_int_allocate.
    auto* base = static_cast<unsigned char*>(p) - 16;
    std::size_t size;
    std::memcpy(&size, base, sizeof size);
    g_live -= size;
    {
        std::lock_guard<std::mutex> g(g_alloc_lock);
        // The tag must go before the memory is freed. Otherwise another thread could be given the
        // same address and have its new tag erased here.
        g_tags.erase(p);
    }
    std::free(base);
}

FAKE_EXPORT void mi_lock(miLock lock) {
    // A lock is a pointer to a std::mutex, as init_state sets it. It is not recursive, so a thread
    // must not lock it twice.
    static_cast<std::mutex*>(lock)->lock();
}
FAKE_EXPORT void mi_unlock(miLock lock) {
    static_cast<std::mutex*>(lock)->unlock();
}

FAKE_EXPORT void mi_info(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    record(false, fmt, ap);
    va_end(ap);
}

FAKE_EXPORT void mi_error(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    record(true, fmt, ap);
    va_end(ap);
}

// --- Control ------------------------------------------------------------------

namespace fake {

void reset() {
    g_quads.clear();
    g_camera = {0, 0, 0};
    g_noise_2d = g_noise_3d = -1.0f;
    {
        std::lock_guard<std::mutex> g(g_log_lock);
        g_log.clear();
    }
    g_fail_larger = 0;
    // Blocks still allocated survive a reset, so the peak restarts from the bytes in use rather
    // than from 0. The live count and the tags stay for the same reason.
    g_peak = g_live.load();
    g_probes = 0;
    ++g_generation;
    g_image = Image{};
    g_opens = g_closes = 0;
}

void add_quad(miVector corner, miVector u, miVector v) {
    g_quads.push_back({corner, u, v, unit(cross(u, v))});
}
void set_camera(miVector position) {
    g_camera = position;
}
void set_noise(float noise_2d, float noise_3d) {
    g_noise_2d = noise_2d;
    g_noise_3d = noise_3d;
}

void fail_allocations_larger_than(std::size_t bytes) {
    g_fail_larger = bytes;
}
std::size_t live_bytes() {
    return g_live.load();
}
std::size_t peak_bytes() {
    return g_peak.load();
}
// One entry per allocation, so a file with three live blocks appears three times.
std::vector<std::string> live_tags() {
    std::lock_guard<std::mutex> g(g_alloc_lock);
    std::vector<std::string> tags;
    for (const auto& kv : g_tags) tags.push_back(kv.second);
    return tags;
}
long probe_count() {
    return g_probes.load();
}

std::vector<Message> messages() {
    std::lock_guard<std::mutex> g(g_log_lock);
    return g_log;
}
bool has_message(bool error, const std::string& text) {
    // Works on a copy of the log taken under its lock. The text must match in full, not in part.
    for (const Message& m : messages()) {
        if (m.error == error && m.text == text) return true;
    }
    return false;
}

void set_image(int width, int height, miColor fill) {
    g_image.width = width;
    g_image.height = height;
    g_image.pixels.assign(static_cast<std::size_t>(width) * height, fill);
}
miColor pixel(int x, int y) {
    // x and y must lie inside the image given to set_image.
    return g_image.pixels[static_cast<std::size_t>(y) * g_image.width + x];
}
int image_opens() {
    return g_opens;
}
int image_closes() {
    return g_closes;
}

void init_state(miState* state, miCamera* camera) {
    *state = miState{};
    state->type = miRAY_EYE;
    state->camera = camera;
    // All states share this one mutex, so shaders on different threads really exclude each other.
    state->global_lock = &g_global_lock;
}

miModuleHandle module_handle() {
    // The address of any function in this library identifies its module; reset serves as that
    // function.
    return GetModuleOfAddress(reinterpret_cast<const void*>(&reset));
}

}  // namespace fake
