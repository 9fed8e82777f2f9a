// A shade context that reports another position: it wraps the shade context
// of the current shading call and answers P and PObj from an override point
// (a probe's hit point), forwarding every other question to the wrapped
// context. A 3D map evaluated through it sees the hit point; UVW mapping,
// derivatives, time, node and normals stay those of the shading point.
//
// The render global context of the wrapper is null, so a map that looks for
// the V-Ray context takes its plain path when evaluated through it.
//
// Thread safety: built on the caller's stack for one sub-map evaluation; the
// wrapped context is used only from that thread.
#pragma once

#include "max/shade_context.h"

namespace patinova {
namespace vray {

class ownShadeContext : public ShadeContext {
  public:
    ownShadeContext() = default;
    ~ownShadeContext() override = default;

    // Wraps sc (not owned) and reports p, in world coordinates (object
    // coordinates when the evaluator works in object space).
    void set(ShadeContext* sc, const Point3& p) {
        wrapped_ = sc;
        point_ = p;
    }

    // Own answers.
    Point3 P() override { return wrapped_->PointFrom(point_, REF_WORLD); }
    Point3 PObj() override {
        return wrapped_->PointTo(wrapped_->PointFrom(point_, REF_WORLD), REF_OBJECT);
    }

    // Forwarded unchanged.
    Class_ID ClassID() override { return wrapped_->ClassID(); }
    TimeValue CurTime() override { return wrapped_->CurTime(); }
    int NodeID() override { return wrapped_->NodeID(); }
    int ProjType() override { return wrapped_->ProjType(); }
    Point3 Normal() override { return wrapped_->Normal(); }
    Point3 GNormal() override { return wrapped_->GNormal(); }
    Point3 V() override { return wrapped_->V(); }
    Point3 UVW(int channel) override { return wrapped_->UVW(channel); }
    Point3 DUVW(int channel) override { return wrapped_->DUVW(channel); }
    void ScreenUV(Point2& uv, Point2& duv) override { wrapped_->ScreenUV(uv, duv); }
    Point3 PointTo(const Point3& p, RefFrame f) override { return wrapped_->PointTo(p, f); }
    Point3 PointFrom(const Point3& p, RefFrame f) override { return wrapped_->PointFrom(p, f); }
    Point3 VectorTo(const Point3& v, RefFrame f) override { return wrapped_->VectorTo(v, f); }
    Point3 VectorFrom(const Point3& v, RefFrame f) override { return wrapped_->VectorFrom(v, f); }
    Point3 VectorToNoScale(const Point3& v, RefFrame f) override {
        return wrapped_->VectorToNoScale(v, f);
    }
    Point3 VectorFromNoScale(const Point3& v, RefFrame f) override {
        return wrapped_->VectorFromNoScale(v, f);
    }
    void SetGBufferID(int id) override { wrapped_->SetGBufferID(id); }

  private:
    ShadeContext* wrapped_ = nullptr;
    Point3 point_;
};

}  // namespace vray
}  // namespace patinova
