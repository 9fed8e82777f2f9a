// Shading state handed to a texture map's evaluation.
//
// A renderer derives its own context from ShadeContext; ClassID() tells the
// renderers apart (a map recognises a renderer's context by it and may then
// downcast). The base answers describe a point with identity transforms.
//
// Thread safety: one context per shading call; used by one thread.
#pragma once

#include "max/color.h"
#include "max/interval.h"
#include "max/max_types.h"
#include "max/point3.h"

enum RefFrame { REF_CAMERA = 0, REF_WORLD = 1, REF_OBJECT = 2 };

class RenderGlobalContext;

class ShadeContext {
  public:
    virtual ~ShadeContext() = default;

    // Identity of the renderer's context; Class_ID(0, 0) for a plain context.
    virtual Class_ID ClassID() { return Class_ID(0, 0); }

    virtual TimeValue CurTime() { return 0; }
    virtual int NodeID() { return -1; }
    virtual int ProjType() { return 0; }

    // Point in the internal (camera) frame and in object space.
    virtual Point3 P() { return Point3(); }
    virtual Point3 PObj() { return Point3(); }
    virtual Point3 Normal() { return Point3(0.0f, 0.0f, 1.0f); }
    virtual Point3 GNormal() { return Point3(0.0f, 0.0f, 1.0f); }
    virtual Point3 V() { return Point3(0.0f, 0.0f, -1.0f); }
    virtual Point3 UVW(int /*channel*/ = 1) { return Point3(); }
    virtual Point3 DUVW(int /*channel*/ = 1) { return Point3(); }
    virtual void ScreenUV(Point2& uv, Point2& duv) {
        uv = Point2();
        duv = Point2();
    }

    // Transforms between the internal frame and the named frame.
    virtual Point3 PointTo(const Point3& p, RefFrame) { return p; }
    virtual Point3 PointFrom(const Point3& p, RefFrame) { return p; }
    virtual Point3 VectorTo(const Point3& v, RefFrame) { return v; }
    virtual Point3 VectorFrom(const Point3& v, RefFrame) { return v; }
    virtual Point3 VectorToNoScale(const Point3& v, RefFrame) { return v; }
    virtual Point3 VectorFromNoScale(const Point3& v, RefFrame) { return v; }

    virtual void SetGBufferID(int id) { gbufID = id; }

    RenderGlobalContext* globContext = nullptr;
    int mtlNum = 0;
    int gbufID = 0;
    // Wire colour / output selector; unused by the stand-in.
    int out = 0;
};
