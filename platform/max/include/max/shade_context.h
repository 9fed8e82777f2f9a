// Shading state handed to a texture map's evaluation.
//
// A renderer derives its own context from ShadeContext; ClassID() tells the
// renderers apart (a map recognises a renderer's context by it and may then
// downcast). The base answers describe a point at the origin with identity
// transforms, no lights, no node and no render global context; a renderer
// overrides what it knows.
//
// The operations are grouped as the renderers fill them: identity and mode
// queries, lights, time and node, normals and view, position and its
// derivatives, screen position, texture coordinates and bump vectors,
// supersampling, ray footprint, environment and background, transforms,
// G-buffer, the per-point map cache, the extension hook, render elements and
// illumination.
//
// Thread safety: one context per shading call; used by one thread.
#pragma once

#include <cstdint>
#include <cstdio>

#include "max/box3.h"
#include "max/color.h"
#include "max/interval.h"
#include "max/max_types.h"
#include "max/point3.h"
#include "max/shade_output.h"

enum RefFrame { REF_CAMERA = 0, REF_WORLD = 1, REF_OBJECT = 2 };

// Shading modes of ShadeContext::mode.
constexpr int SCMODE_NORMAL = 0;
constexpr int SCMODE_SHADOW = 1;

class BaseInterface;
class IRenderElement;
class INode;
class LightDesc;
class Object;
class RenderGlobalContext;
class Texmap;

class ShadeContext {
  public:
    virtual ~ShadeContext() = default;

    // --- Identity and mode -------------------------------------------------
    // Identity of the renderer's context; Class_ID(0, 0) for a plain context.
    virtual Class_ID ClassID() { return Class_ID(0, 0); }
    virtual BOOL InMtlEditor() { return FALSE; }
    virtual int Antialias() { return 0; }
    virtual int ProjType() { return 0; }

    // --- Lights, time, node ------------------------------------------------
    // Light n of the nLights lights that reach the point; null outside.
    virtual LightDesc* Light(int /*n*/) { return nullptr; }
    virtual TimeValue CurTime() { return 0; }
    virtual int NodeID() { return -1; }
    virtual INode* Node() { return nullptr; }
    virtual Object* GetEvalObject() { return nullptr; }
    virtual Point3 BarycentricCoords() { return Point3(1.0f, 0.0f, 0.0f); }
    virtual int FaceNumber() { return 0; }

    // --- Normals and view (internal frame) --------------------------------
    virtual Point3 Normal() { return Point3(0.0f, 0.0f, 1.0f); }
    virtual void SetNormal(const Point3& /*n*/) {}
    // The normal before bump mapping changed it.
    virtual Point3 OrigNormal() { return Normal(); }
    virtual Point3 GNormal() { return Point3(0.0f, 0.0f, 1.0f); }
    // Surface curvature at the point; 0 when unknown.
    virtual float Curve() { return 0.0f; }
    virtual Point3 V() { return Point3(0.0f, 0.0f, -1.0f); }
    virtual void SetView(const Point3& /*v*/) {}
    virtual Point3 OrigView() { return V(); }
    virtual Point3 ReflectVector() { return Point3(); }
    virtual Point3 RefractVector(float /*ior*/) { return Point3(); }
    virtual void SetIOR(float /*ior*/) {}
    virtual float GetIOR() { return 1.0f; }
    virtual Point3 CamPos() { return Point3(); }

    // --- Position and its derivatives -------------------------------------
    // Point in the internal (camera) frame and in object space.
    virtual Point3 P() { return Point3(); }
    virtual Point3 DP() { return Point3(); }
    virtual void DP(Point3& dpdx, Point3& dpdy) {
        dpdx = Point3();
        dpdy = Point3();
    }
    virtual Point3 PObj() { return Point3(); }
    virtual Point3 DPObj() { return Point3(); }
    virtual Box3 ObjectBox() { return Box3(); }
    // Position within the object's box, each axis -1 .. 1.
    virtual Point3 PObjRelBox() { return Point3(); }
    virtual Point3 DPObjRelBox() { return Point3(); }

    // --- Screen -------------------------------------------------------------
    // Position in the frame from the lower left, 0 .. 1, and its footprint.
    virtual void ScreenUV(Point2& uv, Point2& duv) {
        uv = Point2();
        duv = Point2();
    }
    // Pixel of the point (x to the right, y downwards).
    virtual IPoint2 ScreenCoord() { return IPoint2(); }
    virtual Point2 SurfacePtScreen() { return Point2(); }

    // --- Texture coordinates and bump vectors ------------------------------
    virtual Point3 UVW(int /*channel*/ = 1) { return Point3(); }
    virtual Point3 DUVW(int /*channel*/ = 1) { return Point3(); }
    // dP/du, dP/dv, dP/dw of the channel.
    virtual void DPdUVW(Point3 dP[3], int /*channel*/ = 1) { dP[0] = dP[1] = dP[2] = Point3(); }
    virtual int BumpBasisVectors(Point3 dP[2], int /*axis*/, int /*channel*/ = 1) {
        dP[0] = dP[1] = Point3();
        return 0;
    }

    // --- Supersampling ------------------------------------------------------
    virtual BOOL IsSuperSampleOn() { return FALSE; }
    virtual BOOL IsTextureSuperSampleOn() { return FALSE; }
    virtual int GetNSuperSample() { return 0; }
    virtual float GetSampleSizeScale() { return 1.0f; }
    virtual Point3 UVWNormal(int /*channel*/ = 1) { return Point3(0.0f, 0.0f, 1.0f); }

    // --- Ray footprint ------------------------------------------------------
    virtual float RayDiam() { return 0.0f; }
    virtual float RayConeAngle() { return 0.0f; }

    // --- Environment and background ----------------------------------------
    virtual AColor EvalEnvironMap(Texmap* /*map*/, const Point3& /*view*/) {
        return AColor(0.0f, 0.0f, 0.0f, 0.0f);
    }
    virtual void GetBGColor(Color& bgCol, Color& transp, BOOL /*fogBG*/ = TRUE) {
        bgCol = Color();
        transp = Color();
    }
    virtual float CamNearRange() { return 0.0f; }
    virtual float CamFarRange() { return 0.0f; }

    // --- Transforms between the internal frame and the named frame ---------
    virtual Point3 PointTo(const Point3& p, RefFrame) { return p; }
    virtual Point3 PointFrom(const Point3& p, RefFrame) { return p; }
    virtual Point3 VectorTo(const Point3& v, RefFrame) { return v; }
    virtual Point3 VectorFrom(const Point3& v, RefFrame) { return v; }
    virtual Point3 VectorToNoScale(const Point3& v, RefFrame) { return v; }
    virtual Point3 VectorFromNoScale(const Point3& v, RefFrame) { return v; }

    // --- G-buffer, debugging, global environment ---------------------------
    virtual void SetGBufferID(int id) { gbufID = id; }
    virtual FILE* DebugFile() { return nullptr; }
    virtual AColor EvalGlobalEnvironMap(const Point3& /*dir*/) {
        return AColor(0.0f, 0.0f, 0.0f, 0.0f);
    }

    // --- Per-point cache of map results (keyed by the map) -----------------
    // TRUE and the stored value when map stored one at this point.
    virtual BOOL GetCache(Texmap* /*map*/, AColor& /*c*/) { return FALSE; }
    virtual BOOL GetCache(Texmap* /*map*/, float& /*f*/) { return FALSE; }
    virtual BOOL GetCache(Texmap* /*map*/, Point3& /*p*/) { return FALSE; }
    virtual void PutCache(Texmap* /*map*/, const AColor& /*c*/) {}
    virtual void PutCache(Texmap* /*map*/, const float /*f*/) {}
    virtual void PutCache(Texmap* /*map*/, const Point3& /*p*/) {}
    virtual void TossCache(Texmap* /*map*/) {}

    // Renderer extension hook; 0 for commands the renderer does not know.
    virtual std::intptr_t Execute(int /*cmd*/, std::uintptr_t /*arg1*/ = 0,
                                  std::uintptr_t /*arg2*/ = 0, std::uintptr_t /*arg3*/ = 0) {
        return 0;
    }

    // --- Render elements and illumination ----------------------------------
    virtual int NRenderElements() { return 0; }
    virtual IRenderElement* GetRenderElement(int /*n*/) { return nullptr; }
    virtual Color DiffuseIllum() { return Color(); }

    // The interface query of the host's interface server; no extensions.
    virtual BaseInterface* GetInterface(Interface_ID /*id*/) { return nullptr; }

    // State of the shading call, as a default-constructed context has it:
    // normal shading, no lights, shadows on, ray level 0, no render global
    // context, no atmosphere-skip light, an empty output.
    int mode = SCMODE_NORMAL;
    BOOL doMaps = TRUE;
    BOOL filterMaps = TRUE;
    BOOL shadow = TRUE;
    BOOL backFace = FALSE;
    int mtlNum = 0;
    Color ambientLight;
    int nLights = 0;
    int rayLevel = 0;
    int xshadeID = 0;
    LightDesc* atmosSkipLight = nullptr;
    RenderGlobalContext* globContext = nullptr;
    int gbufID = 0;
    ShadeOutput out;
};
