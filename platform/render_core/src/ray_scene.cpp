#include "pv/ray_scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if !defined(PV_PLAIN_THREADS)
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#endif
#include <limits>
#include <unordered_map>

namespace pv {

namespace ray_detail {

void exclude_filter(const RTCFilterFunctionNArguments* args) {
    const auto* ctx = reinterpret_cast<const ExcludeContext*>(args->context);
    for (unsigned i = 0; i < args->N; ++i) {
        if (args->valid[i] == 0) continue;
        // On an instance the object is the instance, its mesh's geometry is 0.
        const unsigned inst = RTCHitN_instID(args->hit, args->N, i, 0);
        const unsigned geom =
            inst != RTC_INVALID_GEOMETRY_ID ? inst : RTCHitN_geomID(args->hit, args->N, i);
        if (geom == ctx->geom &&
            RTCHitN_primID(args->hit, args->N, i) == ctx->prim) {
            args->valid[i] = 0;
        }
    }
}

}  // namespace ray_detail

namespace {

// min(max(x, 0), 1) as std::fmin / std::fmax give it (NaN to 0, -0 kept),
// written out because those are library calls without fast-math.
inline float clamp_unit(float x) {
    // The test is a negated >= because a comparison with NaN is false: NaN ends up here, while x <
    // 0 would let it through.
    if (!(x >= 0.0f)) return 0.0f;
    return x > 1.0f ? 1.0f : x;
}

// Each call overwrites the text, so the last message reported is the one kept.
void device_error(void* user, RTCError, const char* str) {
    auto* text = static_cast<std::string*>(user);
    if (text != nullptr && str != nullptr) *text = str;
}

}  // namespace

RayScene::RayScene() = default;
RayScene::~RayScene() {
    release();
}

void RayScene::release() {
    if (scene_ != nullptr) rtcReleaseScene(scene_);
    for (RTCScene s : mesh_scenes_) rtcReleaseScene(s);
    mesh_scenes_.clear();
    if (device_ != nullptr) rtcReleaseDevice(device_);
    scene_ = nullptr;
    device_ = nullptr;
}

// A scene of exactly kHighQualityTriangles triangles still gets the high quality build.
RTCBuildQuality choose_build_quality(std::size_t triangles) {
    return triangles > kHighQualityTriangles ? RTC_BUILD_QUALITY_MEDIUM : RTC_BUILD_QUALITY_HIGH;
}

RTCScene RayScene::build_mesh_scene(const TriangleMesh& m) {
    RTCScene child = rtcNewScene(device_);
    if (child == nullptr) return nullptr;
    mesh_scenes_.push_back(child);
    // Compact: the tree refers to the shared vertices instead of copying
    // them into its leaves (about a third less memory for a few per cent
    // more time per ray); the one copy is what instancing is for.
    rtcSetSceneFlags(child, RTC_SCENE_FLAG_CONTEXT_FILTER_FUNCTION | RTC_SCENE_FLAG_COMPACT);
    rtcSetSceneBuildQuality(child, choose_build_quality(m.triangle_count()));
    // Embree only reads the shared buffers; the mesh outlives the scene.
    RTCGeometry geom = rtcNewGeometry(device_, RTC_GEOMETRY_TYPE_TRIANGLE);
    rtcSetSharedGeometryBuffer(geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                               const_cast<Point3f*>(m.positions.data()), 0, sizeof(Point3f),
                               m.positions.size());
    rtcSetSharedGeometryBuffer(geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                               const_cast<std::uint32_t*>(m.indices.data()), 0,
                               3 * sizeof(std::uint32_t), m.triangle_count());
    rtcCommitGeometry(geom);
    rtcAttachGeometryByID(child, geom, 0);
    rtcReleaseGeometry(geom);
    rtcCommitScene(child);
    return child;
}

void RayScene::attach_instance(RTCScene child, const Transform& t, unsigned id) {
    RTCGeometry inst = rtcNewGeometry(device_, RTC_GEOMETRY_TYPE_INSTANCE);
    rtcSetGeometryInstancedScene(inst, child);
    rtcSetGeometryTimeStepCount(inst, 1);
    float rows[12];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) rows[4 * r + c] = t.m.m[r][c];
    rtcSetGeometryTransform(inst, 0, RTC_FORMAT_FLOAT3X4_ROW_MAJOR, rows);
    rtcCommitGeometry(inst);
    rtcAttachGeometryByID(scene_, inst, id);
    rtcReleaseGeometry(inst);
}

bool RayScene::build(SceneDescription desc, std::string* error) {
    release();
    desc_ = std::move(desc);
    prepared_.clear();
    dropped_triangles_ = 0;
    invalid_rays_.store(0, std::memory_order_relaxed);

#if defined(PV_PLAIN_THREADS)
    // Under ThreadSanitizer Embree builds on the calling thread: its own TBB
    // workers synchronise in the uninstrumented library, which the checker
    // would report as races on Embree's device state.
    device_ = rtcNewDevice("threads=1");
#else
    device_ = rtcNewDevice(nullptr);
#endif
    if (device_ == nullptr) {
        if (error) *error = "cannot create the ray-tracing device";
        return false;
    }
    device_error_.clear();
    rtcSetDeviceErrorFunction(device_, device_error, &device_error_);
    scene_ = rtcNewScene(device_);
    rtcSetSceneFlags(scene_, RTC_SCENE_FLAG_CONTEXT_FILTER_FUNCTION);

    prepared_.resize(desc_.objects.size());
    // The top level holds the owned triangles and one primitive per instance.
    std::size_t triangles = 0;
    for (const SceneObject& obj : desc_.objects)
        triangles += obj.shared ? 1 : obj.mesh.triangle_count();
    rtcSetSceneBuildQuality(scene_, choose_build_quality(triangles));
    // World-space copies and normals, object by object on all cores (the
    // objects are independent; the result does not depend on the order).
    std::vector<std::size_t> dropped(desc_.objects.size(), 0);
    auto prepare = [&](std::size_t g) {
        SceneObject& obj = desc_.objects[g];
        if (obj.shared) return;  // placed as an instance below
        dropped[g] = sanitize_mesh(&obj.mesh).dropped_triangles;
        PreparedObject& po = prepared_[g];
        const TriangleMesh& m = obj.mesh;
        po.world_positions.resize(m.positions.size());
        for (std::size_t i = 0; i < m.positions.size(); ++i) {
            po.world_positions[i] = point_to_world(obj.transform, m.positions[i]);
        }
        if (!m.normals.empty()) {
            po.world_normals.resize(m.normals.size());
            for (std::size_t i = 0; i < m.normals.size(); ++i) {
                Normal3f n = normalize(normal_to_world(obj.transform, m.normals[i]));
                if (!is_finite(n) || length_squared(to_vec(n)) == 0.0f) n = {0, 0, 1};
                po.world_normals[i] = n;
            }
        }
        // A transform can squash a triangle to zero area in world space; such
        // triangles keep a usable normal and Embree never reports them.
        po.face_normals.resize(m.triangle_count());
        for (std::size_t t = 0; t < m.triangle_count(); ++t) {
            const Point3f a = po.world_positions[m.indices[3 * t]];
            const Point3f b = po.world_positions[m.indices[3 * t + 1]];
            const Point3f c = po.world_positions[m.indices[3 * t + 2]];
            Vec3f n = normalize(cross(b - a, c - a));
            if (!is_finite(n) || length_squared(n) == 0.0f) n = {0, 0, 1};
            po.face_normals[t] = to_normal(n);
        }
    };
#if defined(PV_PLAIN_THREADS)
    for (std::size_t g = 0; g < desc_.objects.size(); ++g) prepare(g);
#else
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, desc_.objects.size()),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                          for (std::size_t g = r.begin(); g != r.end(); ++g) prepare(g);
                      });
#endif
    for (std::size_t d : dropped) dropped_triangles_ += d;

    std::unordered_map<const TriangleMesh*, RTCScene> mesh_scene;
    for (std::size_t g = 0; g < desc_.objects.size(); ++g) {
        const SceneObject& obj = desc_.objects[g];
        if (obj.shared) {
            if (obj.shared->triangle_count() == 0) continue;
            RTCScene& child = mesh_scene[obj.shared.get()];
            if (child == nullptr) child = build_mesh_scene(*obj.shared);
            if (child == nullptr) break;  // the device error is reported below
            attach_instance(child, obj.transform, static_cast<unsigned>(g));
            continue;
        }
        PreparedObject& po = prepared_[g];
        const TriangleMesh& m = obj.mesh;
        // An empty object gets no geometry; ids of the others stay object indices.
        if (po.world_positions.empty() || m.triangle_count() == 0) continue;
        RTCGeometry geom = rtcNewGeometry(device_, RTC_GEOMETRY_TYPE_TRIANGLE);
        rtcSetSharedGeometryBuffer(geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                   po.world_positions.data(), 0, sizeof(Point3f),
                                   po.world_positions.size());
        rtcSetSharedGeometryBuffer(geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                   obj.mesh.indices.data(), 0, 3 * sizeof(std::uint32_t),
                                   m.triangle_count());
        rtcCommitGeometry(geom);
        rtcAttachGeometryByID(scene_, geom, static_cast<unsigned>(g));
        rtcReleaseGeometry(geom);
    }
    rtcCommitScene(scene_);
    if (rtcGetDeviceError(device_) != RTC_ERROR_NONE || !device_error_.empty()) {
        if (error) *error = "cannot build the ray-tracing scene: " + device_error_;
        release();
        return false;
    }
    return true;
}

// Sorts rays that are not traced: tnear 5 with tfar 2 is a plain miss, while tnear -1 or a NaN at
// either end is counted as invalid. The counter is only a tally, so relaxed order is enough.
void RayScene::refuse(float tnear, float tfar) const {
    // An empty interval (tnear > tfar, both sound) is an ordinary miss.
    const bool empty_interval = std::isfinite(tnear) && tnear >= 0.0f && tfar < tnear;
    if (!empty_interval) invalid_rays_.fetch_add(1, std::memory_order_relaxed);
}

void RayScene::finish_hit(const RTCRayHit& rh, Hit* hit) const {
    const Point3f org{rh.ray.org_x, rh.ray.org_y, rh.ray.org_z};
    const Vec3f dir{rh.ray.dir_x, rh.ray.dir_y, rh.ray.dir_z};
    const bool on_instance = rh.hit.instID[0] != RTC_INVALID_GEOMETRY_ID;
    const std::uint32_t g = on_instance ? rh.hit.instID[0] : rh.hit.geomID, p = rh.hit.primID;
    hit->t = rh.ray.tfar;
    hit->geom = g;
    hit->prim = p;
    // Embree may report barycentrics a hair outside the triangle.
    float b1 = clamp_unit(rh.hit.u);
    float b2 = clamp_unit(rh.hit.v);
    if (b1 + b2 > 1.0f) {
        const float s = 1.0f / (b1 + b2);
        b1 *= s;
        b2 *= s;
    }
    hit->b1 = b1;
    hit->b2 = b2;
    hit->point = org + dir * rh.ray.tfar;
    if (on_instance) {
        instance_normals(g, p, b1, b2, hit);
        return;
    }
    const PreparedObject& po = prepared_[g];
    const std::uint32_t* idx = &desc_.objects[g].mesh.indices[3 * std::size_t(p)];
    hit->normal_geom = po.face_normals[p];
    if (!po.world_normals.empty()) {
        const float b0 = 1.0f - b1 - b2;
        const Vec3f n = to_vec(po.world_normals[idx[0]]) * b0 +
                        to_vec(po.world_normals[idx[1]]) * b1 +
                        to_vec(po.world_normals[idx[2]]) * b2;
        const float l2 = length_squared(n);
        hit->normal = l2 > 1e-20f ? to_normal(n * (1.0f / std::sqrt(l2))) : hit->normal_geom;
    } else {
        hit->normal = hit->normal_geom;
    }
}

// The same arithmetic as the world-space copies of an owned mesh, done for
// the hit triangle only: its corners and vertex normals are turned into the
// world one by one, so a copy and an instance of the same triangle get the
// same normals.
void RayScene::instance_normals(std::uint32_t g, std::uint32_t p, float b1, float b2,
                                Hit* hit) const {
    const SceneObject& obj = desc_.objects[g];
    const TriangleMesh& m = *obj.shared;
    const std::uint32_t* idx = &m.indices[3 * std::size_t(p)];
    const Point3f a = point_to_world(obj.transform, m.positions[idx[0]]);
    const Point3f b = point_to_world(obj.transform, m.positions[idx[1]]);
    const Point3f c = point_to_world(obj.transform, m.positions[idx[2]]);
    Vec3f ng = normalize(cross(b - a, c - a));
    if (!is_finite(ng) || length_squared(ng) == 0.0f) ng = {0, 0, 1};
    hit->normal_geom = to_normal(ng);
    if (m.normals.empty()) {
        hit->normal = hit->normal_geom;
        return;
    }
    Vec3f corner[3];
    for (int k = 0; k < 3; ++k) {
        Normal3f n = normalize(normal_to_world(obj.transform, m.normals[idx[k]]));
        if (!is_finite(n) || length_squared(to_vec(n)) == 0.0f) n = {0, 0, 1};
        corner[k] = to_vec(n);
    }
    const float b0 = 1.0f - b1 - b2;
    const Vec3f n = corner[0] * b0 + corner[1] * b1 + corner[2] * b2;
    const float l2 = length_squared(n);
    hit->normal = l2 > 1e-20f ? to_normal(n * (1.0f / std::sqrt(l2))) : hit->normal_geom;
}

}  // namespace pv
