// Materials and maps: MtlBase (name, sub-map slots, update and validity) and
// Texmap (a texture map evaluated per shading point).
//
// Thread safety: Update, Reset, Validity and every reference operation on the
// main thread; EvalColor, EvalMono and EvalNormalPerturb are called from
// render threads concurrently and must only read state set by Update.
#pragma once

#include <string>

#include "max/color.h"
#include "max/interval.h"
#include "max/isubmap.h"
#include "max/point3.h"
#include "max/reference.h"

class ShadeContext;
class IObjParam;
class ParamDlg;
class IMtlParams;
struct HWND__;
typedef HWND__* HWND;

class MtlBase : public ReferenceTarget, public ISubMap {
  public:
    MtlBase() = default;

    const MSTR& GetName() const { return name_; }
    void SetName(const MSTR& name) { name_ = name; }
    // Name followed by the class name, as the host shows it: "Map #1 ( Noise )".
    MSTR GetFullName();

    // Copies the material-base state (name, settings, G-buffer id), never
    // references.
    void CopyMtlBase(const MtlBase& from) {
        name_ = from.name_;
        mtlFlags_ = from.mtlFlags_;
        gbufID = from.gbufID;
    }
    ULONG MtlFlags() const { return mtlFlags_; }
    // The material effects channel (G-buffer id) the user gave the map; 0
    // for none. A map hands it to the shade context it is evaluated in.
    int GetGBufID() const { return gbufID; }
    void SetGBufID(int id) { gbufID = id; }
    void SetMtlFlag(ULONG mask, bool on) {
        mtlFlags_ = on ? (mtlFlags_ | mask) : (mtlFlags_ & ~mask);
    }

    // Prepares the map for rendering at t; narrows valid.
    virtual void Update(TimeValue t, Interval& valid) = 0;
    virtual void Reset() = 0;
    virtual Interval Validity(TimeValue t) = 0;
    virtual ParamDlg* CreateParamDlg(HWND /*hwMtlEdit*/, IMtlParams* /*imp*/) { return nullptr; }

    using ReferenceTarget::GetInterface;
    void* GetInterface(ULONG id) override {
        return id == I_SUBMAP ? static_cast<ISubMap*>(this) : ReferenceTarget::GetInterface(id);
    }
    ReferenceTarget* GetRefTarget() override { return this; }

    int gbufID = 0;

  private:
    MSTR name_;
    ULONG mtlFlags_ = 0;
};

class Texmap : public MtlBase {
  public:
    SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }

    virtual AColor EvalColor(ShadeContext& sc) = 0;
    // Intensity of EvalColor unless the map knows better.
    virtual float EvalMono(ShadeContext& sc) {
        AColor c = EvalColor(sc);
        return (c.r + c.g + c.b) / 3.0f;
    }
    virtual Point3 EvalNormalPerturb(ShadeContext& /*sc*/) { return Point3(); }
};
