#include "plugin/core/weathering_map.h"

#include <new>

#include "max/shade_context.h"
#include "plugin/params/param_block_decl.h"
#include "plugin/params/param_ids.h"
#include "plugin/core/patinova_class_desc.h"
#include "plugin/params/plugin_module.h"
#include "plugin/mentalray/shader_translation.h"
#include "plugin/presets/creation_defaults.h"

namespace patinova {

const SubMapSlot kSubMapSlots[kNumSubMaps] = {
    {pid::kCleanMap, 30},      {pid::kDirtMap, 28},       {pid::kRdsTexture, 44},
    {pid::kFalloffMap, 46},    {pid::kSpreadMap, 48},     {pid::kXMap, 94},
    {pid::kYMap, 96},          {pid::kZMap, 98},          {pid::kHorizontalMap, 152},
    {pid::kUpperEdgeMap, 154}, {pid::kLowerEdgeMap, 156}, {pid::kStreakMap, 146},
    {pid::kWindMap, 283},
};

namespace {
constexpr const char* kShaderName = "Patinova2";
}  // namespace

}  // namespace patinova

using patinova::kNumSubMaps;
using patinova::kSubMapSlots;

mrCompactShader::mrCompactShader(BOOL loading) {
    if (!loading) {
        Patinova_ClassDesc* cd = patinova::GetPatinovaDesc();
        cd->MakeAutoParamBlocks(this);
        if (pblock_ != nullptr) patinova::ApplyCreationDefaults(pblock_);
    }
    InitializeCriticalSection(&mapLock_);
}

mrCompactShader::~mrCompactShader() {
    DeleteAllRefs();
    DeleteCriticalSection(&mapLock_);
    vray_.reuse.Release();
    ReleaseRenderState();
}

void mrCompactShader::DeleteThis() {
    delete this;
}

void mrCompactShader::ReleaseRenderState() {
    vray_.ResetCache();
}

BaseInterface* mrCompactShader::GetInterface(Interface_ID id) {
    if (id == IMRSHADERTRANSLATION_INTERFACE_ID) return static_cast<imrShaderTranslation*>(this);
    return Texmap::GetInterface(id);
}

void* mrCompactShader::GetInterface(ULONG id) {
    if (id == I_SUBMAP) return static_cast<ISubMap*>(this);
    return Texmap::GetInterface(id);
}

void mrCompactShader::GetClassName(MSTR& s) {
    s = patinova::GetStringOrEmpty(patinova::kIdsClassName);
}

Class_ID mrCompactShader::ClassID() {
    return patinova::kPatinovaClassID;
}

void mrCompactShader::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
    patinova::GetPatinovaDesc()->BeginEditParams(ip, this, flags, prev);
}

void mrCompactShader::EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {
    patinova::GetPatinovaDesc()->EndEditParams(ip, this, flags, next);
}

Animatable* mrCompactShader::SubAnim(int i) {
    return i == 0 ? pblock_ : nullptr;
}

MSTR mrCompactShader::SubAnimName(int i) {
    return i == 0 ? MSTR(patinova::GetStringOrEmpty(patinova::kIdsParameters)) : MSTR();
}

IParamBlock2* mrCompactShader::GetParamBlock(int i) {
    return i == 0 ? pblock_ : nullptr;
}

IParamBlock2* mrCompactShader::GetParamBlockByID(BlockID id) {
    return id == patinova::kParamBlockID ? pblock_ : nullptr;
}

ReferenceTarget* mrCompactShader::GetReference(int i) {
    return i == 0 ? pblock_ : nullptr;
}

void mrCompactShader::SetReference(int i, ReferenceTarget* target) {
    if (i != 0) return;
    if (target != nullptr && target->SuperClassID() != PARAMETER_BLOCK2_CLASS_ID) return;
    pblock_ = static_cast<IParamBlock2*>(target);
    if (pblock_ != nullptr) pblock_->SetOwner(this);
}

RefResult mrCompactShader::NotifyRefChanged(const Interval&, ReferenceTarget* hTarget, PartID&,
                                            RefMessage message, BOOL) {
    if (message == REFMSG_CHANGE && hTarget != nullptr &&
        hTarget->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID) {
        auto* block = static_cast<IParamBlock2*>(hTarget);
        Patinova_ClassDesc* cd = patinova::GetPatinovaDesc();
        cd->InvalidateUI(&cd->BlockDesc(), block->LastNotifyParamID(), -1);
    }
    return REF_SUCCEED;
}

ReferenceTarget* mrCompactShader::Clone(RemapDir& remap) {
    auto* copy = new (std::nothrow) mrCompactShader(TRUE);
    if (copy == nullptr) return nullptr;
    for (int i = 0, n = NumRefs(); i < n; ++i) {
        ReferenceTarget* ref = GetReference(i);
        copy->ReplaceReference(i, ref != nullptr ? remap.CloneRef(ref) : nullptr);
    }
    copy->CopyMtlBase(*this);
    BaseClone(this, copy, remap);
    return copy;
}

void mrCompactShader::Update(TimeValue t, Interval& valid) {
    for (int i = 0; i < kNumSubMaps; ++i) {
        Texmap* m = GetSubTexmap(i);
        if (m != nullptr) m->Update(t, valid);
    }
    ReleaseRenderState();
    if (pblock_ == nullptr) return;
    patinova::GatherRenderSettings(pblock_, t, valid, &settings_);
    // The reuse image follows the file name, whatever the reuse mode; it is
    // only read again when the name changed.
    vray_.reuse.Load(settings_.reuseFileName.c_str());
}

void mrCompactShader::Reset() {
    patinova::GetPatinovaDesc()->Reset(this, TRUE, TRUE);
}

Interval mrCompactShader::Validity(TimeValue t) {
    Interval valid = FOREVER;
    for (int i = 0, n = NumParamBlocks(); i < n; ++i) {
        IParamBlock2* pb = GetParamBlock(i);
        if (pb != nullptr) pb->GetValidity(t, valid);
    }
    for (int i = 0; i < kNumSubMaps; ++i) {
        Texmap* m = GetSubTexmap(i);
        if (m != nullptr) valid &= m->Validity(t);
    }
    return valid;
}

ParamDlg* mrCompactShader::CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) {
    IAutoMParamDlg* dlg = patinova::GetPatinovaDesc()->CreateParamDlgs(hwMtlEdit, imp, this);
    return reinterpret_cast<ParamDlg*>(dlg);
}

AColor mrCompactShader::FallbackColor() const {
    const float u = patinova::kFallbackUnoccludedWeight, o = patinova::kFallbackOccludedWeight;
    const AColor& c = settings_.unoccluded;
    const AColor& d = settings_.occluded;
    return AColor(u * c.r + o * d.r, u * c.g + o * d.g, u * c.b + o * d.b, 0.0f);
}

AColor mrCompactShader::EvalColor(ShadeContext& sc) {
    // The map's G-buffer id reaches the shade context under every renderer,
    // before the renderer is told apart: G-buffer effects of the scanline
    // renderer and others see it too.
    const int gbufferId = GetGBufID();
    if (gbufferId != 0) sc.SetGBufferID(gbufferId);
    if (sc.globContext == nullptr || sc.ClassID() != patinova::kVRayShadeContextClassID)
        return FallbackColor();
    return EvalVRay(sc);
}

float mrCompactShader::EvalMono(ShadeContext& sc) {
    AColor c = EvalColor(sc);
    float sum = c.b + c.g;
    sum = sum + c.r;
    return sum * 0.33333334f;
}

Point3 mrCompactShader::EvalNormalPerturb(ShadeContext&) {
    return Point3(0.0f, 0.0f, 0.0f);
}

Texmap* mrCompactShader::GetSubTexmap(int i) {
    if (i < 0 || i >= kNumSubMaps || pblock_ == nullptr) return nullptr;
    return pblock_->GetTexmap(kSubMapSlots[i].param, 0);
}

void mrCompactShader::SetSubTexmap(int i, Texmap* m) {
    if (i < 0 || i >= kNumSubMaps || pblock_ == nullptr) return;
    pblock_->SetValue(kSubMapSlots[i].param, 0, m);
}

MSTR mrCompactShader::GetSubTexmapSlotName(int i) {
    if (i < 0 || i >= kNumSubMaps) return MSTR();
    return MSTR(patinova::GetStringOrEmpty(kSubMapSlots[i].slotName));
}

imrShader* mrCompactShader::GetMRShader(imrShaderCreation& shaderCreation) {
    return shaderCreation.CreateShader(patinova::kShaderName, GetFullName().c_str());
}

void mrCompactShader::TranslateParameters(imrTranslation&, imrShader* shader, TimeValue t,
                                          Interval& valid) {
    if (pblock_ == nullptr || shader == nullptr) return;
    patinova::TranslateParameters(pblock_, shader, t, valid);
}
