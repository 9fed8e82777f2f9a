/*
 * Implements the map object that the host edits, saves, clones and renders. Nearly everything
 * hangs on one parameter block: sub-maps are read from it on demand, while Update copies the other
 * values into a settings snapshot. Evaluation then works from that snapshot, so a changed
 * parameter shows in a render only after the next Update. EvalColor sends V-Ray to its own
 * evaluation and gives other renderers a fixed blend of two colours; mental ray instead receives a
 * shader whose parameters are filled by TranslateParameters.
 */
#include "plugin/core/weathering_map.h"

#include <new>

#include "max/shade_context.h"
#include "plugin/core/patinova_class_desc.h"
#include "plugin/mentalray/shader_translation.h"
#include "plugin/params/param_block_decl.h"
#include "plugin/params/param_ids.h"
#include "plugin/params/plugin_module.h"
#include "plugin/params/wire_ids.h"
#include "plugin/presets/creation_defaults.h"

namespace patinova {

// The row number is the sub-map slot the host uses: slot 2 reads and writes pid::kRdsTexture and
// takes its name from string 44. Reordering rows renumbers the slots. A row left out would still
// compile and leave a zero pair at the end.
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

WeatheringMap::WeatheringMap(BOOL loading) {
    // A map being restored has no block until the host sets reference 0, which is why the methods
    // below test pblock_ for null.
    if (!loading) {
        Patinova_ClassDesc* cd = patinova::GetPatinovaDesc();
        cd->MakeAutoParamBlocks(this);
        if (pblock_ != nullptr) patinova::ApplyCreationDefaults(pblock_);
    }
    InitializeCriticalSection(&mapLock_);
}

WeatheringMap::~WeatheringMap() {
    // References are dropped here because SetReference is virtual: once the base destructor runs,
    // a call would no longer reach this class and its pblock_.
    DeleteAllRefs();
    DeleteCriticalSection(&mapLock_);
    vray_.reuse.Release();
    ReleaseRenderState();
}

void WeatheringMap::DeleteThis() {
    delete this;
}

void WeatheringMap::ReleaseRenderState() {
    // Only the result cache goes. The reuse image stays, so that Update can keep it while its file
    // name is unchanged.
    vray_.ResetCache();
}

BaseInterface* WeatheringMap::GetInterface(Interface_ID id) {
    if (id == IMRSHADERTRANSLATION_INTERFACE_ID) return static_cast<imrShaderTranslation*>(this);
    return Texmap::GetInterface(id);
}

void* WeatheringMap::GetInterface(ULONG id) {
    if (id == I_SUBMAP) return static_cast<ISubMap*>(this);
    return Texmap::GetInterface(id);
}

void WeatheringMap::GetClassName(MSTR& s) {
    s = patinova::GetStringOrEmpty(patinova::kIdsClassName);
}

Class_ID WeatheringMap::ClassID() {
    return patinova::wire::kClassID;
}

void WeatheringMap::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
    patinova::GetPatinovaDesc()->BeginEditParams(ip, this, flags, prev);
}

void WeatheringMap::EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {
    patinova::GetPatinovaDesc()->EndEditParams(ip, this, flags, next);
}

// The block answers as sub-animation 0, parameter block 0 and reference 0; these accessors must go
// on returning the same pointer.
Animatable* WeatheringMap::SubAnim(int i) {
    return i == 0 ? pblock_ : nullptr;
}

MSTR WeatheringMap::SubAnimName(int i) {
    return i == 0 ? MSTR(patinova::GetStringOrEmpty(patinova::kIdsParameters)) : MSTR();
}

IParamBlock2* WeatheringMap::GetParamBlock(int i) {
    return i == 0 ? pblock_ : nullptr;
}

IParamBlock2* WeatheringMap::GetParamBlockByID(BlockID id) {
    return id == patinova::wire::kParamBlockID ? pblock_ : nullptr;
}

ReferenceTarget* WeatheringMap::GetReference(int i) {
    return i == 0 ? pblock_ : nullptr;
}

void WeatheringMap::SetReference(int i, ReferenceTarget* target) {
    if (i != 0) return;
    // This check makes the cast below valid. A null target passes it and clears pblock_.
    if (target != nullptr && target->SuperClassID() != PARAMETER_BLOCK2_CLASS_ID) return;
    pblock_ = static_cast<IParamBlock2*>(target);
    if (pblock_ != nullptr) pblock_->SetOwner(this);
}

RefResult WeatheringMap::NotifyRefChanged(const Interval&, ReferenceTarget* hTarget, PartID&,
                                          RefMessage message, BOOL) {
    // Only a change sent by a parameter block refreshes the dialog, and just for the parameter
    // that block last reported.
    if (message == REFMSG_CHANGE && hTarget != nullptr &&
        hTarget->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID) {
        auto* block = static_cast<IParamBlock2*>(hTarget);
        Patinova_ClassDesc* cd = patinova::GetPatinovaDesc();
        cd->InvalidateUI(&cd->BlockDesc(), block->LastNotifyParamID(), -1);
    }
    return REF_SUCCEED;
}

ReferenceTarget* WeatheringMap::Clone(RemapDir& remap) {
    // Passing TRUE skips the default block and creation defaults, since the loop below supplies
    // the cloned block.
    auto* copy = new (std::nothrow) WeatheringMap(TRUE);
    if (copy == nullptr) return nullptr;
    for (int i = 0, n = NumRefs(); i < n; ++i) {
        ReferenceTarget* ref = GetReference(i);
        // The clone goes through remap, so an object referenced more than once in the same
        // operation is cloned once.
        copy->ReplaceReference(i, ref != nullptr ? remap.CloneRef(ref) : nullptr);
    }
    copy->CopyMtlBase(*this);
    BaseClone(this, copy, remap);
    return copy;
}

void WeatheringMap::Update(TimeValue t, Interval& valid) {
    // Sub-maps are updated first, and each may narrow valid.
    for (int i = 0; i < kNumSubMaps; ++i) {
        Texmap* m = GetSubTexmap(i);
        if (m != nullptr) m->Update(t, valid);
    }
    // Cached results come from the old settings, so they are dropped before new ones are gathered,
    // even when there is no block.
    ReleaseRenderState();
    if (pblock_ == nullptr) return;
    patinova::GatherRenderSettings(pblock_, t, valid, &settings_);
    // The reuse image follows the file name, whatever the reuse mode; it is
    // only read again when the name changed.
    vray_.reuse.Load(settings_.reuseFileName.c_str());
}

void WeatheringMap::Reset() {
    patinova::GetPatinovaDesc()->Reset(this, TRUE, TRUE);
}

Interval WeatheringMap::Validity(TimeValue t) {
    // Starts unlimited and is only narrowed: a sub-map valid for frames 0 to 10 and another for 5
    // to 20 leave 5 to 10.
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

ParamDlg* WeatheringMap::CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) {
    IAutoMParamDlg* dlg = patinova::GetPatinovaDesc()->CreateParamDlgs(hwMtlEdit, imp, this);
    return reinterpret_cast<ParamDlg*>(dlg);
}

// Uses the two plain colours of the snapshot; maps connected to them are not evaluated. White
// unoccluded and black occluded give 0.7 in each channel.
AColor WeatheringMap::FallbackColor() const {
    const float u = patinova::kFallbackUnoccludedWeight, o = patinova::kFallbackOccludedWeight;
    const AColor& c = settings_.unoccluded;
    const AColor& d = settings_.occluded;
    return AColor(u * c.r + o * d.r, u * c.g + o * d.g, u * c.b + o * d.b, 0.0f);
}

AColor WeatheringMap::EvalColor(ShadeContext& sc) {
    // The map's G-buffer id reaches the shade context under every renderer,
    // before the renderer is told apart: G-buffer effects of the scanline
    // renderer and others see it too.
    const int gbufferId = GetGBufID();
    if (gbufferId != 0) sc.SetGBufferID(gbufferId);
    // A context without global render data is never asked for its class id and takes the fallback.
    if (sc.globContext == nullptr || sc.ClassID() != patinova::kVRayShadeContextClassID)
        return FallbackColor();
    return EvalVRay(sc);
}

float WeatheringMap::EvalMono(ShadeContext& sc) {
    AColor c = EvalColor(sc);
    // Averages the three channels and ignores alpha: (0.9, 0.6, 0.3) sums to 1.8 and gives 0.6.
    // The order blue, green, red can decide the last bit of the float sum.
    float sum = c.b + c.g;
    sum = sum + c.r;
    return sum * 0.33333334f;
}

Point3 WeatheringMap::EvalNormalPerturb(ShadeContext&) {
    return Point3(0.0f, 0.0f, 0.0f);
}

Texmap* WeatheringMap::GetSubTexmap(int i) {
    // The range test must precede the table access, because i comes from the host.
    if (i < 0 || i >= kNumSubMaps || pblock_ == nullptr) return nullptr;
    return pblock_->GetTexmap(kSubMapSlots[i].param, 0);
}

void WeatheringMap::SetSubTexmap(int i, Texmap* m) {
    if (i < 0 || i >= kNumSubMaps || pblock_ == nullptr) return;
    pblock_->SetValue(kSubMapSlots[i].param, 0, m);
}

MSTR WeatheringMap::GetSubTexmapSlotName(int i) {
    if (i < 0 || i >= kNumSubMaps) return MSTR();
    return MSTR(patinova::GetStringOrEmpty(kSubMapSlots[i].slotName));
}

imrShader* WeatheringMap::GetMRShader(imrShaderCreation& shaderCreation) {
    return shaderCreation.CreateShader(patinova::kShaderName, GetFullName().c_str());
}

void WeatheringMap::TranslateParameters(imrTranslation&, imrShader* shader, TimeValue t,
                                        Interval& valid) {
    // The called function gathers settings for time t itself, so this does not depend on an
    // earlier Update.
    if (pblock_ == nullptr || shader == nullptr) return;
    patinova::TranslateParameters(pblock_, shader, t, valid);
}
