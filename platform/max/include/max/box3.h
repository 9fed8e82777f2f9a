// An axis-aligned box of three-float points; empty until a point is added.
//
// Thread safety: plain value type.
#pragma once

#include "max/point3.h"

// Grows around points: += widens both corners just enough to take in the new one. The corners
// start inverted, so within 1e30 the first point sets both: adding (1, 2, 3) makes that point pmin
// and pmax, and IsEmpty turns false.
class Box3 {
  public:
    Point3 pmin{1e30f, 1e30f, 1e30f};
    Point3 pmax{-1e30f, -1e30f, -1e30f};

    constexpr Box3() = default;
    constexpr Box3(const Point3& lo, const Point3& hi) : pmin(lo), pmax(hi) {}

    void Init() { *this = Box3(); }
    bool IsEmpty() const { return pmin.x > pmax.x || pmin.y > pmax.y || pmin.z > pmax.z; }
    Point3 Min() const { return pmin; }
    Point3 Max() const { return pmax; }
    Point3 Center() const { return (pmin + pmax) * 0.5f; }
    Box3& operator+=(const Point3& p) {
        pmin = Point3(p.x < pmin.x ? p.x : pmin.x, p.y < pmin.y ? p.y : pmin.y,
                      p.z < pmin.z ? p.z : pmin.z);
        pmax = Point3(p.x > pmax.x ? p.x : pmax.x, p.y > pmax.y ? p.y : pmax.y,
                      p.z > pmax.z ? p.z : pmax.z);
        return *this;
    }
};
