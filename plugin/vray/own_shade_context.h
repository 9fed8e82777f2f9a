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

    // Setting the index of refraction is the shading point's business.
    void SetIOR(float) override {}

    // Forwarded unchanged, in the order of the shade context interface.
    Class_ID ClassID() override { return wrapped_->ClassID(); }
    BOOL InMtlEditor() override { return wrapped_->InMtlEditor(); }
    int Antialias() override { return wrapped_->Antialias(); }
    int ProjType() override { return wrapped_->ProjType(); }
    LightDesc* Light(int n) override { return wrapped_->Light(n); }
    TimeValue CurTime() override { return wrapped_->CurTime(); }
    int NodeID() override { return wrapped_->NodeID(); }
    INode* Node() override { return wrapped_->Node(); }
    Object* GetEvalObject() override { return wrapped_->GetEvalObject(); }
    Point3 BarycentricCoords() override { return wrapped_->BarycentricCoords(); }
    int FaceNumber() override { return wrapped_->FaceNumber(); }
    Point3 Normal() override { return wrapped_->Normal(); }
    void SetNormal(const Point3& n) override { wrapped_->SetNormal(n); }
    Point3 OrigNormal() override { return wrapped_->OrigNormal(); }
    Point3 GNormal() override { return wrapped_->GNormal(); }
    float Curve() override { return wrapped_->Curve(); }
    Point3 V() override { return wrapped_->V(); }
    void SetView(const Point3& v) override { wrapped_->SetView(v); }
    Point3 OrigView() override { return wrapped_->OrigView(); }
    Point3 ReflectVector() override { return wrapped_->ReflectVector(); }
    Point3 RefractVector(float ior) override { return wrapped_->RefractVector(ior); }
    float GetIOR() override { return wrapped_->GetIOR(); }
    Point3 CamPos() override { return wrapped_->CamPos(); }
    Point3 DP() override { return wrapped_->DP(); }
    void DP(Point3& dpdx, Point3& dpdy) override { wrapped_->DP(dpdx, dpdy); }
    Point3 DPObj() override { return wrapped_->DPObj(); }
    Box3 ObjectBox() override { return wrapped_->ObjectBox(); }
    Point3 PObjRelBox() override { return wrapped_->PObjRelBox(); }
    Point3 DPObjRelBox() override { return wrapped_->DPObjRelBox(); }
    void ScreenUV(Point2& uv, Point2& duv) override { wrapped_->ScreenUV(uv, duv); }
    IPoint2 ScreenCoord() override { return wrapped_->ScreenCoord(); }
    Point2 SurfacePtScreen() override { return wrapped_->SurfacePtScreen(); }
    Point3 UVW(int channel) override { return wrapped_->UVW(channel); }
    Point3 DUVW(int channel) override { return wrapped_->DUVW(channel); }
    void DPdUVW(Point3 dP[3], int channel) override { wrapped_->DPdUVW(dP, channel); }
    int BumpBasisVectors(Point3 dP[2], int axis, int channel) override {
        return wrapped_->BumpBasisVectors(dP, axis, channel);
    }
    BOOL IsSuperSampleOn() override { return wrapped_->IsSuperSampleOn(); }
    BOOL IsTextureSuperSampleOn() override { return wrapped_->IsTextureSuperSampleOn(); }
    int GetNSuperSample() override { return wrapped_->GetNSuperSample(); }
    float GetSampleSizeScale() override { return wrapped_->GetSampleSizeScale(); }
    Point3 UVWNormal(int channel) override { return wrapped_->UVWNormal(channel); }
    float RayDiam() override { return wrapped_->RayDiam(); }
    float RayConeAngle() override { return wrapped_->RayConeAngle(); }
    AColor EvalEnvironMap(Texmap* map, const Point3& view) override {
        return wrapped_->EvalEnvironMap(map, view);
    }
    void GetBGColor(Color& bgCol, Color& transp, BOOL fogBG) override {
        wrapped_->GetBGColor(bgCol, transp, fogBG);
    }
    float CamNearRange() override { return wrapped_->CamNearRange(); }
    float CamFarRange() override { return wrapped_->CamFarRange(); }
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
    FILE* DebugFile() override { return wrapped_->DebugFile(); }
    AColor EvalGlobalEnvironMap(const Point3& dir) override {
        return wrapped_->EvalGlobalEnvironMap(dir);
    }
    BOOL GetCache(Texmap* map, AColor& c) override { return wrapped_->GetCache(map, c); }
    BOOL GetCache(Texmap* map, float& f) override { return wrapped_->GetCache(map, f); }
    BOOL GetCache(Texmap* map, Point3& p) override { return wrapped_->GetCache(map, p); }
    void PutCache(Texmap* map, const AColor& c) override { wrapped_->PutCache(map, c); }
    void PutCache(Texmap* map, const float f) override { wrapped_->PutCache(map, f); }
    void PutCache(Texmap* map, const Point3& p) override { wrapped_->PutCache(map, p); }
    void TossCache(Texmap* map) override { wrapped_->TossCache(map); }
    std::intptr_t Execute(int cmd, std::uintptr_t arg1, std::uintptr_t arg2,
                          std::uintptr_t arg3) override {
        return wrapped_->Execute(cmd, arg1, arg2, arg3);
    }
    int NRenderElements() override { return wrapped_->NRenderElements(); }
    IRenderElement* GetRenderElement(int n) override { return wrapped_->GetRenderElement(n); }
    Color DiffuseIllum() override { return wrapped_->DiffuseIllum(); }

  private:
    ShadeContext* wrapped_ = nullptr;
    Point3 point_;
};

}  // namespace vray
}  // namespace patinova
