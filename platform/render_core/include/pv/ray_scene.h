// A scene prepared for nearest-hit queries on Embree 3.
//
// Every object's mesh is placed in world space as its own Embree geometry, so
// the geometry id of a hit names the object (instance) and the primitive id
// its triangle. World-space normals and the per-triangle geometric normals are
// computed once when the scene is built, so a query allocates nothing and
// takes no lock.
//
// Thread safety: build() on one thread; afterwards intersect() and all const
// accessors may be called from any number of threads at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <embree3/rtcore.h>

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

    // Takes the description (meshes are sanitized first). False with a text
    // when Embree cannot build the scene.
    bool build(SceneDescription desc, std::string* error);

    // Nearest hit of the query's ray. The query is passed by reference: a
    // probe's caller writes it field by field, and the fields are read the
    // same way (points and vectors passed by value go in packed registers
    // that are stored and read back a float at a time, which the processor
    // cannot always forward). dir must be of unit length. A ray the
    // tracer cannot take (non-finite or huge origin or direction, a zero
    // direction, a non-finite or negative tnear, a NaN tfar, tnear > tfar) is
    // a miss and is counted in invalid_rays().
    bool intersect(const RayQuery& ray, Hit* hit) const;
    // The same query given field by field.
    bool intersect(Point3f org, Vec3f dir, float tnear, float tfar, const PrimitiveRef* exclude,
                   Hit* hit) const {
        return intersect(RayQuery{org, dir, tnear, tfar, exclude ? *exclude : PrimitiveRef{}}, hit);
    }

    const SceneDescription& description() const { return desc_; }
    const SceneObject& object(std::uint32_t geom) const { return desc_.objects[geom]; }
    const PreparedObject& prepared(std::uint32_t geom) const { return prepared_[geom]; }
    std::size_t object_count() const { return desc_.objects.size(); }
    // Triangles dropped while sanitizing the meshes.
    std::size_t dropped_triangles() const { return dropped_triangles_; }
    // Rays intersect() refused since the scene was built.
    std::uint64_t invalid_rays() const { return invalid_rays_.load(std::memory_order_relaxed); }

  private:
    void release();

    SceneDescription desc_;
    std::vector<PreparedObject> prepared_;
    RTCDevice device_ = nullptr;
    RTCScene scene_ = nullptr;
    std::size_t dropped_triangles_ = 0;
    mutable std::atomic<std::uint64_t> invalid_rays_{0};
    std::string device_error_;  // last Embree error text (written while building)
};

}  // namespace pv
