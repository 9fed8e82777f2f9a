/*
 * Renders a probe frame by calling Embree directly, with one eye ray per pixel and a set of short
 * probe rays around each hit. build() turns a scene description into world-space arrays and one
 * Embree geometry per object, and frame() traces them in tiles over several threads. The two are
 * tied together by the geometry id, which is also the index into objects_. Embree reads the arrays
 * in objects_ in place, so they must stay unchanged while the scene exists. frame() checks neither
 * scene nor camera, so a successful build() has to come first.
 */
#include "raw_embree_frame.h"

#include <algorithm>
#include <cmath>

#include <immintrin.h>

#include "pv/ray_scene.h"
#include "pv/tile_scheduler.h"
#include "pv/transform.h"
#include "pv/units.h"

namespace pv_bench {

namespace {

// Embree hands the context given to rtcIntersect1 on to the filter, which is how the ids of the
// triangle to ignore reach it without shared state.
struct ExcludeContext {
    RTCIntersectContext base;  // first: the filter casts back to it
    unsigned geom, prim;
};

// Clearing a valid entry rejects that hit, and traversal goes on to look for another along the
// ray. Both ids are compared because primitive ids start again from 0 in each geometry.
void exclude_filter(const RTCFilterFunctionNArguments* args) {
    const auto* ctx = reinterpret_cast<const ExcludeContext*>(args->context);
    for (unsigned i = 0; i < args->N; ++i) {
        if (args->valid[i] == 0) continue;
        if (RTCHitN_geomID(args->hit, args->N, i) == ctx->geom &&
            RTCHitN_primID(args->hit, args->N, i) == ctx->prim)
            args->valid[i] = 0;
    }
}

// Each step is invertible, so different inputs always give different outputs; 0 maps to 0.
inline std::uint64_t mix64(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// The ray record written as Embree reads it: origin with tnear and direction
// with time as 16 bytes each (field by field, Embree's wide reads of them
// would wait for the stores).
inline void init_ray(RTCRayHit* rh, pv::Point3f o, pv::Vec3f d, float tfar) {
    // The aligned stores need the 16-byte alignment that RTCRayHit has; the fourth lanes set tnear
    // and time to 0.
    _mm_store_ps(&rh->ray.org_x, _mm_setr_ps(o.x, o.y, o.z, 0.0f));
    _mm_store_ps(&rh->ray.dir_x, _mm_setr_ps(d.x, d.y, d.z, 0.0f));
    rh->ray.tfar = tfar;
    rh->ray.mask = 0xffffffffu;
    rh->ray.id = 0;
    rh->ray.flags = 0;
    // Embree writes the hit only when it finds one, so the id must be invalid beforehand for
    // callers to recognise a miss.
    rh->hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh->hit.primID = RTC_INVALID_GEOMETRY_ID;
    rh->hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
}

// One worker's counts, on a cache line of its own.
struct alignas(64) WorkerCounts {
    RayCounts c;
};

}  // namespace

RawEmbreeFrame::~RawEmbreeFrame() {
    release();
}

// Resetting the pointers lets both build() and the destructor call this, whether or not a scene
// exists.
void RawEmbreeFrame::release() {
    if (scene_ != nullptr) rtcReleaseScene(scene_);
    if (device_ != nullptr) rtcReleaseDevice(device_);
    scene_ = nullptr;
    device_ = nullptr;
}

// Drops the previous scene first, so no Embree object still refers to the arrays replaced below. A
// false from the camera or device check leaves scene_ null.
bool RawEmbreeFrame::build(const pv::SceneDescription& desc) {
    release();
    const char* why = nullptr;
    if (!pv::Camera::create(desc.camera, desc.width, desc.height, &camera_, &why)) return false;
    device_ = rtcNewDevice(nullptr);
    if (device_ == nullptr) return false;
    scene_ = rtcNewScene(device_);
    // Without this flag Embree ignores the filter set in the context, and probes could hit the
    // triangle they start from.
    rtcSetSceneFlags(scene_, RTC_SCENE_FLAG_CONTEXT_FILTER_FUNCTION);
    std::size_t triangles = 0;
    for (const pv::SceneObject& so : desc.objects) triangles += so.mesh.triangle_count();
    rtcSetSceneBuildQuality(scene_, pv::choose_build_quality(triangles));
    objects_.assign(desc.objects.size(), Object{});
    for (std::size_t g = 0; g < desc.objects.size(); ++g) {
        const pv::SceneObject& so = desc.objects[g];
        Object& o = objects_[g];
        for (const pv::Point3f& p : so.mesh.positions)
            o.positions.push_back(pv::point_to_world(so.transform, p));
        for (const pv::Normal3f& n : so.mesh.normals)
            o.normals.push_back(pv::normalize(pv::normal_to_world(so.transform, n)));
        o.indices = so.mesh.indices;
        // A skipped object keeps its slot in objects_, so ids still match: with object 1 of three
        // empty, geometries 0 and 2 are attached.
        if (o.positions.empty() || o.indices.size() < 3) continue;
        RTCGeometry geom = rtcNewGeometry(device_, RTC_GEOMETRY_TYPE_TRIANGLE);
        rtcSetSharedGeometryBuffer(geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                   o.positions.data(), 0, sizeof(pv::Point3f), o.positions.size());
        rtcSetSharedGeometryBuffer(geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                   o.indices.data(), 0, 3 * sizeof(std::uint32_t),
                                   o.indices.size() / 3);
        rtcCommitGeometry(geom);
        rtcAttachGeometryByID(scene_, geom, unsigned(g));
        // The scene holds its own reference after the attach, so only the local one is given up
        // here.
        rtcReleaseGeometry(geom);
    }
    rtcCommitScene(scene_);
    // Embree keeps the first error until it is read, so this one check covers the calls above.
    return rtcGetDeviceError(device_) == RTC_ERROR_NONE;
}

// Returns the sum over all pixels of the fraction of traced probes that hit something, and
// replaces counts_ with this call's totals. Pixels whose eye ray misses add 0.
double RawEmbreeFrame::frame(const ProbeSettings& settings, int threads) const {
    const int w = camera_.width(), h = camera_.height();
    const int probes = settings.probes;
    std::vector<WorkerCounts> counts(std::size_t(pv::resolve_thread_count(threads)));
    std::vector<float> value(std::size_t(w) * h, 0.0f);
    pv::run_tiles(w, h, 16, threads, [&](const pv::Tile& t) {
        // Counts gather in a local and reach the worker's slot once per tile, which keeps the
        // inner loops off shared memory.
        RayCounts n;
        for (int y = t.y0; y < t.y1; ++y) {
            for (int x = t.x0; x < t.x1; ++x) {
                const pv::Point3f eye = camera_.position();
                const pv::Vec3f dir = camera_.ray_direction(float(x) + 0.5f, float(y) + 0.5f);
                RTCIntersectContext plain;
                rtcInitIntersectContext(&plain);
                RTCRayHit rh;
                init_ray(&rh, eye, dir, 3.0e38f);
                rtcIntersect1(scene_, &plain, &rh);
                ++n.eye_rays;
                if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) continue;
                ++n.eye_hits;
                const unsigned g = rh.hit.geomID, p = rh.hit.primID;
                const Object& o = objects_[g];
                pv::Vec3f ng{rh.hit.Ng_x, rh.hit.Ng_y, rh.hit.Ng_z};
                pv::Vec3f nrm = ng;
                if (!o.normals.empty()) {
                    // Embree's u and v weight the second and third vertices: u = v = 0.25 leaves
                    // 0.5 for the first.
                    const float b1 = rh.hit.u, b2 = rh.hit.v, b0 = 1.0f - b1 - b2;
                    const std::uint32_t* idx = &o.indices[3 * std::size_t(p)];
                    nrm = pv::to_vec(o.normals[idx[0]]) * b0 + pv::to_vec(o.normals[idx[1]]) * b1 +
                          pv::to_vec(o.normals[idx[2]]) * b2;
                }
                nrm = pv::normalize(nrm);
                // Both normals face the eye, decided by the geometric one (as
                // the renderers decide it).
                if (pv::dot(ng, dir) > 0.0f) {
                    ng = -ng;
                    nrm = -nrm;
                }
                const pv::Point3f origin = eye + dir * rh.ray.tfar + nrm * settings.offset;
                pv::Vec3f b1, b2;
                pv::orthonormal_basis(nrm, &b1, &b2);
                ExcludeContext ctx;
                rtcInitIntersectContext(&ctx.base);
                // Must follow the init call, which clears the filter.
                ctx.base.filter = exclude_filter;
                ctx.geom = g;
                ctx.prim = p;
                // Row and column fill separate halves, so each pixel has its own key and its
                // probes do not depend on the tile or thread.
                const std::uint64_t key = mix64((std::uint64_t(y) << 32) | std::uint32_t(x));
                int hits = 0, traced = 0;
                for (int k = 0; k < probes; ++k) {
                    const std::uint64_t r = mix64(key + std::uint64_t(k));
                    // 24 bits fit a float exactly, so the result stays below 1 and the square root
                    // of 1 - u1 is always defined.
                    const float u0 = float(std::uint32_t(r) >> 8) * (1.0f / 16777216.0f);
                    const float u1 = float(std::uint32_t(r >> 32) >> 8) * (1.0f / 16777216.0f);
                    const float phi = 6.28318530718f * u0;
                    // Gives a unit, cosine-weighted direction about the normal: u1 = 0.36 yields
                    // rr = 0.6 and z = 0.8.
                    const float rr = std::sqrt(u1), z = std::sqrt(1.0f - u1);
                    const pv::Vec3f d =
                        b1 * (rr * std::cos(phi)) + b2 * (rr * std::sin(phi)) + nrm * z;
                    // An interpolated normal can tilt a probe below the real surface; such a probe
                    // is neither traced nor counted.
                    if (pv::dot(d, ng) < 0.0f) continue;
                    RTCRayHit ph;
                    init_ray(&ph, origin, d, settings.radius);
                    rtcIntersect1(scene_, &ctx.base, &ph);
                    ++traced;
                    hits += ph.hit.geomID != RTC_INVALID_GEOMETRY_ID;
                }
                n.probes += std::uint64_t(traced);
                n.probe_hits += std::uint64_t(hits);
                // The divisor is the probes really traced: with 4 probes, one skipped and 2 hits,
                // the value is 2/3. The max gives 0 when all were skipped.
                value[std::size_t(y) * w + x] = float(hits) / float(std::max(1, traced));
            }
        }
        counts[std::size_t(t.thread)].c += n;
        return true;
    });
    counts_ = RayCounts{};
    for (const WorkerCounts& wc : counts) counts_ += wc.c;
    double sum = 0.0;
    // Adding in pixel order after the tiles finish keeps the sum independent of thread timing.
    for (float v : value) sum += v;
    return sum;
}

// Converts millimetres to the scene's unit: at 0.1 units per millimetre, 2 mm becomes 0.2.
float probe_offset(const pv::SceneDescription& desc, float mm) {
    return float(pv::scene_units_per_millimetre(desc.unit)) * mm;
}

}  // namespace pv_bench
