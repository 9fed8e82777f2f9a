// A scene prepared for nearest-hit queries on Embree 3.
//
// Every object that owns its mesh is placed in world space as its own Embree
// geometry, so the geometry id of a hit names the object and the primitive
// id its triangle; world-space normals and the per-triangle geometric normals
// are computed once when the scene is built. A mesh shared by several objects
// (SceneObject::shared) is built once, in object space, as an Embree scene of
// its own, and each object placing it is an Embree instance of that scene
// with the object's transform: memory grows with the unique geometry, not
// with the copies. Hits on an instance report the instance's object index,
// and its normals are turned into the world when the hit is found. A query
// allocates nothing and takes no lock.
//
// Thread safety: build() on one thread; afterwards intersect() and all const
// accessors may be called from any number of threads at once.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <embree3/rtcore.h>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "pv/float_bits.h"
#include "pv/scene_description.h"

namespace pv {

constexpr std::uint32_t kNoId = 0xffffffffu;

// A primitive that a query must not report (the triangle a ray starts on).
struct PrimitiveRef {
    std::uint32_t geom = kNoId;  // object index
    std::uint32_t prim = kNoId;  // triangle index within the object
};

struct Hit {
    float t = 0;                 // distance along the (unit) direction
    std::uint32_t geom = kNoId;  // object index
    std::uint32_t prim = kNoId;  // triangle index
    float b1 = 0, b2 = 0;        // barycentrics of vertices 1 and 2 (vertex 0: 1 - b1 - b2)
    Point3f point;               // world space
    Normal3f normal_geom;        // unit, world, as the triangle winds
    Normal3f normal;             // unit interpolated vertex normal, world (normal_geom without)
};

// One nearest-hit query: the ray org + t dir with tnear <= t <= tfar,
// skipping `exclude` (nothing when its geom is kNoId).
struct RayQuery {
    Point3f org;
    Vec3f dir;  // unit length
    float tnear = 0.0f;
    float tfar = 3.0e38f;
    PrimitiveRef exclude;
};

namespace ray_detail {

// Intersection context that carries the primitive a query must skip. The
// Embree context comes first so the filter can cast back to it.
struct ExcludeContext {
    RTCIntersectContext base;
    std::uint32_t geom;
    std::uint32_t prim;
};
void exclude_filter(const RTCFilterFunctionNArguments* args);

inline std::uint32_t magnitude_bits(float v) {
    return bits_of(v) & 0x7fffffffu;
}

// What the tracer accepts: coordinates well inside the float range (it
// rejects magnitudes beyond about 1.8e18), a direction that is not zero, a
// finite non-negative tnear and a tfar that is not NaN and not below tnear.
// Every ray passes here, so the test is one branch: on the bit patterns
// without their sign, |v| <= 1e18 is an integer comparison (infinities and
// NaNs lie above every finite value), and the direction is zero when all
// three magnitudes are.
inline bool valid_ray(const RayQuery& ray) {
    constexpr float kLarge = 1.0e18f;
    const std::uint32_t large = magnitude_bits(kLarge);
    const std::uint32_t dx = magnitude_bits(ray.dir.x), dy = magnitude_bits(ray.dir.y),
                        dz = magnitude_bits(ray.dir.z);
    const std::uint32_t worst =
        std::max(std::max(std::max(magnitude_bits(ray.org.x), magnitude_bits(ray.org.y)),
                          std::max(magnitude_bits(ray.org.z), dx)),
                 std::max(dy, dz));
    const bool coordinates = worst <= large;
    const bool direction = (dx | dy | dz) != 0u;
    // tnear finite and >= 0 (NaN fails both), tfar not NaN and not below it.
    const float tnear = ray.tnear, tfar = ray.tfar;
    const bool interval = (tnear >= 0.0f) & (tnear <= 3.4028235e38f) & (tfar >= tnear);
    return coordinates & direction & interval;
}

#if defined(__SSE__)
// valid_ray on the ray record's two 16-byte halves (origin and tnear,
// direction and time), the same answer for every ray: the comparisons
// |v| <= 1e18 are false for NaN and infinities as the integer ones are, and
// a component differs from zero exactly when its magnitude bits do.
inline bool valid_ray(__m128 org4, __m128 dir4, float tnear, float tfar) {
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 large = _mm_set1_ps(1.0e18f);
    const __m128 inside = _mm_and_ps(_mm_cmple_ps(_mm_andnot_ps(sign, org4), large),
                                     _mm_cmple_ps(_mm_andnot_ps(sign, dir4), large));
    const bool coordinates = (_mm_movemask_ps(inside) & 7) == 7;
    const bool direction = (_mm_movemask_ps(_mm_cmpneq_ps(dir4, _mm_setzero_ps())) & 7) != 0;
    const bool interval = (tnear >= 0.0f) & (tnear <= 3.4028235e38f) & (tfar >= tnear);
    return coordinates & direction & interval;
}
#endif

}  // namespace ray_detail

// World-space data of an object that owns its mesh; empty for an instance.
struct PreparedObject {
    std::vector<Point3f> world_positions;
    std::vector<Normal3f> world_normals;  // empty when the mesh has none
    std::vector<Normal3f> face_normals;   // unit, world, one per triangle
};

// The BVH build quality for a scene of this many triangles: HIGH (the best
// tree, slower to build) up to kHighQualityTriangles, MEDIUM above, where a
// HIGH build would cost more time than the better tree saves in a frame.
constexpr std::size_t kHighQualityTriangles = 1000000;
RTCBuildQuality choose_build_quality(std::size_t triangles);

class RayScene {
  public:
    RayScene();
    ~RayScene();
    RayScene(const RayScene&) = delete;
    RayScene& operator=(const RayScene&) = delete;

    // Takes the description (meshes an object owns are sanitized first;
    // shared meshes must be sanitized already, as the scene loader does).
    // False with a text when Embree cannot build the scene.
    bool build(SceneDescription desc, std::string* error);

    // Nearest hit of the query's ray. dir must be of unit length. A ray the
    // tracer cannot take (non-finite or huge origin or direction, a zero
    // direction, a non-finite or negative tnear, a NaN tfar, tnear > tfar) is
    // a miss and is counted in invalid_rays().
    //
    // Inline, so that the query's fields go from the caller's registers
    // straight into Embree's ray record: a query stored by the caller and
    // read back here came packed one way and was read another, which the
    // processor cannot forward from its store buffer. What follows a hit is
    // done out of line (most probes hit nothing).
    bool intersect(const RayQuery& ray, Hit* hit) const;
    // The same query given field by field.
    bool intersect(Point3f org, Vec3f dir, float tnear, float tfar, const PrimitiveRef* exclude,
                   Hit* hit) const {
        return intersect(RayQuery{org, dir, tnear, tfar, exclude ? *exclude : PrimitiveRef{}}, hit);
    }

    const SceneDescription& description() const { return desc_; }
    const SceneObject& object(std::uint32_t geom) const { return desc_.objects[geom]; }
    const PreparedObject& prepared(std::uint32_t geom) const { return prepared_[geom]; }
    // Whether the object is placed as an instance of a shared mesh (its
    // PreparedObject is then empty).
    bool is_instance(std::uint32_t geom) const { return desc_.objects[geom].shared != nullptr; }
    std::size_t object_count() const { return desc_.objects.size(); }
    // Triangles dropped while sanitizing the meshes.
    std::size_t dropped_triangles() const { return dropped_triangles_; }
    // Rays intersect() refused since the scene was built.
    std::uint64_t invalid_rays() const { return invalid_rays_.load(std::memory_order_relaxed); }

  private:
    void release();
    // Counts a ray intersect() refused (an empty interval is no fault).
    void refuse(float tnear, float tfar) const;
    // The hit of an Embree query that found one.
    void finish_hit(const RTCRayHit& rh, Hit* hit) const;
    // A shared mesh's own Embree scene (kept in mesh_scenes_), and an
    // instance of it placed with `t` as top-level geometry `id`.
    RTCScene build_mesh_scene(const TriangleMesh& m);
    void attach_instance(RTCScene child, const Transform& t, unsigned id);
    // The world-space normals of a hit on an instance.
    void instance_normals(std::uint32_t g, std::uint32_t p, float b1, float b2, Hit* hit) const;

    SceneDescription desc_;
    std::vector<PreparedObject> prepared_;
    RTCDevice device_ = nullptr;
    RTCScene scene_ = nullptr;
    std::vector<RTCScene> mesh_scenes_;  // one per shared mesh, in object space
    std::size_t dropped_triangles_ = 0;
    mutable std::atomic<std::uint64_t> invalid_rays_{0};
    std::string device_error_;  // last Embree error text (written while building)
};

inline bool RayScene::intersect(const RayQuery& ray, Hit* hit) const {
    if (scene_ == nullptr) return false;
#if defined(__SSE__)
    // Embree reads origin and tnear, and direction and time, as 16 bytes
    // each: made so once, they are checked and stored so (and the reads
    // are forwarded from the store buffer).
    const __m128 org4 = _mm_setr_ps(ray.org.x, ray.org.y, ray.org.z, ray.tnear);
    const __m128 dir4 = _mm_setr_ps(ray.dir.x, ray.dir.y, ray.dir.z, 0.0f);
    const bool valid = ray_detail::valid_ray(org4, dir4, ray.tnear, ray.tfar);
#else
    const bool valid = ray_detail::valid_ray(ray);
#endif
    if (!valid) {
        refuse(ray.tnear, ray.tfar);
        return false;
    }
    ray_detail::ExcludeContext ctx;
    rtcInitIntersectContext(&ctx.base);
    if (ray.exclude.geom != kNoId) {
        ctx.base.filter = ray_detail::exclude_filter;
        ctx.geom = ray.exclude.geom;
        ctx.prim = ray.exclude.prim;
    }
    RTCRayHit rh;
#if defined(__SSE__)
    _mm_store_ps(&rh.ray.org_x, org4);
    _mm_store_ps(&rh.ray.dir_x, dir4);
#else
    rh.ray.org_x = ray.org.x;
    rh.ray.org_y = ray.org.y;
    rh.ray.org_z = ray.org.z;
    rh.ray.tnear = ray.tnear;
    rh.ray.dir_x = ray.dir.x;
    rh.ray.dir_y = ray.dir.y;
    rh.ray.dir_z = ray.dir.z;
    rh.ray.time = 0.0f;
#endif
    rh.ray.tfar = ray.tfar;
    rh.ray.mask = 0xffffffffu;
    rh.ray.id = 0;
    rh.ray.flags = 0;
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.primID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(scene_, &ctx.base, &rh);
    if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) return false;
    finish_hit(rh, hit);
    return true;
}

}  // namespace pv
