// Value types of the renderer's ray interface as a texture map sees them:
// double-precision trace points, the surface tag that keeps a ray off the
// surface it leaves, the scene node of a hit and the nearest-hit record.
//
// Thread safety: plain value types.
#pragma once

#include <cstdint>

#include "max/point3.h"

namespace VR {

// A point in world space in double precision (ray origins, hit points).
struct TracePoint {
    double x = 0.0, y = 0.0, z = 0.0;
    constexpr TracePoint() = default;
    constexpr TracePoint(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    explicit constexpr TracePoint(const Point3& p) : x(p.x), y(p.y), z(p.z) {}
};
static_assert(sizeof(TracePoint) == 24, "three doubles");

inline Point3 toPoint3(const TracePoint& p) {
    return Point3(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
}

// Identifies one primitive of one instance. A ray given the tag of the
// surface it starts on never reports a hit on that surface. instance < 0
// means no tag: the ray may hit anything.
struct SurfaceTag {
    std::int32_t instance = -1;
    std::int32_t primitive = -1;
};
static_assert(sizeof(SurfaceTag) == 8, "two ints");

constexpr bool operator==(const SurfaceTag& a, const SurfaceTag& b) {
    return a.instance == b.instance && a.primitive == b.primitive;
}

// A scene node as the ray server reports it. A node without object id
// answers hasObjectId = 0; its objectId is then meaningless.
struct HitNode {
    std::int32_t hasObjectId = 0;
    std::uint32_t objectId = 0;
};

// One ray of a nearest-hit query.
struct RayQuery {
    TracePoint origin;
    Point3 dir;  // unit direction
    double minDist = 0.0;
    double maxDist = 0.0;  // hits at or beyond this distance are not reported
    SurfaceTag skip;       // surface the ray leaves; instance < 0 for none
};

// The nearest hit of a query. Both normals face the ray's origin
// (dot(normal, dir) <= 0); normal is the interpolated shading normal,
// gnormal the geometric (face) normal, both of unit length.
struct IntersectResult {
    TracePoint point;
    Point3 normal;
    Point3 gnormal;
    double distance = 0.0;
    std::int32_t instance = -1;
    std::int32_t primitive = -1;
    const HitNode* node = nullptr;  // null when the hit has no scene node
};

}  // namespace VR
