// A shade context the host fills by hand: a point with its normals, texture
// coordinates and identity transforms. Used by the scanline-style evaluation
// of maps outside any renderer (previews, tests).
//
// Thread safety: one object per shading call.
#pragma once

#include "max/shade_context.h"

namespace maxhost {

class SimpleShadeContext : public ShadeContext {
  public:
    Point3 p, pObj, n{0.0f, 0.0f, 1.0f}, gn{0.0f, 0.0f, 1.0f}, uvw;
    TimeValue time = 0;
    int nodeID = -1;

    TimeValue CurTime() override { return time; }
    int NodeID() override { return nodeID; }
    Point3 P() override { return p; }
    Point3 PObj() override { return pObj; }
    Point3 Normal() override { return n; }
    Point3 GNormal() override { return gn; }
    Point3 UVW(int) override { return uvw; }
};

}  // namespace maxhost
