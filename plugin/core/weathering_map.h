// The weathering texture map: one object per map in the scene. It owns the
// parameter block "Parameters" (reference 0), shows the 13 map parameters as
// sub-maps, answers the host's reference, validity, clone and dialog
// protocol, names the mental ray shader "Patinova2" that renders it under
// mental ray, and evaluates itself when another renderer asks for its colour.
//
// Thread safety: construction, Update, Reset, Clone, notifications, dialogs
// and destruction on the host's main thread. EvalColor, EvalMono and
// EvalNormalPerturb are called from render threads concurrently; they read
// the state Update built without locking and take the map lock only to build
// the per-render result cache and for evaluations that must run one at a time.
#pragma once

#include "max/imr_shader.h"
#include "max/imr_shader_translation.h"
#include "max/param_block2.h"
#include "max/texmap.h"
#include "plugin/vray/render_settings.h"
#include "plugin/vray/vray_entry.h"
#include "win/win_critical_section.h"

namespace patinova {

constexpr int kNumSubMaps = 13;

struct SubMapSlot {
    ParamID param;
    int slotName;  // string-table entry
};

// Sub-map slot -> map parameter and slot name, slots 0 to 12.
extern const SubMapSlot kSubMapSlots[kNumSubMaps];

// Class id of V-Ray's shade context.
constexpr Class_ID kVRayShadeContextClassID(0x777f469e, 0x4b0675f2);

// Weights of the colour every renderer other than V-Ray receives.
constexpr float kFallbackUnoccludedWeight = 0.7f;
constexpr float kFallbackOccludedWeight = 0.3f;

}  // namespace patinova

class WeatheringMap : public Texmap, public imrShaderTranslation {
  public:
    // loading: created to be restored from a scene (no block, no defaults).
    explicit WeatheringMap(BOOL loading);
    ~WeatheringMap() override;

    // Animatable
    BaseInterface* GetInterface(Interface_ID id) override;
    void* GetInterface(ULONG id) override;
    void DeleteThis() override;
    void GetClassName(MSTR& s) override;
    SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
    Class_ID ClassID() override;
    void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev);
    void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next);
    int NumSubs() override { return 1; }
    Animatable* SubAnim(int i) override;
    MSTR SubAnimName(int i) override;
    int NumParamBlocks() override { return 1; }
    IParamBlock2* GetParamBlock(int i) override;
    IParamBlock2* GetParamBlockByID(BlockID id) override;

    // ReferenceMaker / ReferenceTarget
    int NumRefs() override { return 1; }
    ReferenceTarget* GetReference(int i) override;
    RefResult NotifyRefChanged(const Interval& changeInt, ReferenceTarget* hTarget, PartID& partID,
                               RefMessage message, BOOL propagate) override;
    ReferenceTarget* Clone(RemapDir& remap) override;

    // MtlBase
    void Update(TimeValue t, Interval& valid) override;
    void Reset() override;
    Interval Validity(TimeValue t) override;
    ParamDlg* CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) override;

    // Texmap
    AColor EvalColor(ShadeContext& sc) override;
    float EvalMono(ShadeContext& sc) override;
    Point3 EvalNormalPerturb(ShadeContext& sc) override;

    // ISubMap
    int NumSubTexmaps() override { return patinova::kNumSubMaps; }
    Texmap* GetSubTexmap(int i) override;
    void SetSubTexmap(int i, Texmap* m) override;
    int SubTexmapOn(int) override { return 1; }
    MSTR GetSubTexmapSlotName(int i) override;
    ReferenceTarget* GetRefTarget() override { return this; }

    // imrShaderTranslation
    imrShader* GetMRShader(imrShaderCreation& shaderCreation) override;
    bool NeedsAutomaticParamBlock2Translation() override { return false; }
    void TranslateParameters(imrTranslation& translationInterface, imrShader* shader, TimeValue t,
                             Interval& valid) override;

    IParamBlock2* ParamBlock() const { return pblock_; }
    // The colour renderers other than V-Ray receive, from the colours of the
    // last Update: 0.7 x unoccluded + 0.3 x occluded, alpha 0.
    AColor FallbackColor() const;
    // The settings snapshot of the last Update.
    const patinova::RenderSettings& Settings() const { return settings_; }
    // Whether a reuse image is held (loaded in Update in reuse mode).
    bool HasReuseImage() const { return vray_.reuse.Loaded(); }
    LPCRITICAL_SECTION MapLock() { return &mapLock_; }

  protected:
    void SetReference(int i, ReferenceTarget* target) override;

  private:
    // The evaluation under V-Ray (its context recognised by EvalColor).
    AColor EvalVRay(ShadeContext& sc);
    void ReleaseRenderState();

    IParamBlock2* pblock_ = nullptr;
    patinova::RenderSettings settings_;
    // Reuse image with its file name, and the per-render result cache with
    // its built flag.
    patinova::vray::VRayRenderState vray_;
    CRITICAL_SECTION mapLock_;
};
