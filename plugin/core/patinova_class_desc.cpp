/*
 * Builds the one static class descriptor through which the host creates the map, names it and
 * opens its parameter dialogs. The constructor declares the parameter block with the hooks
 * gathered by MapBlockHooks, then loads the two further interfaces with the same object as their
 * class descriptor. The browser's image list is made by the first icon request that succeeds and
 * is kept until the destructor. The map and the library entry both reach this object through
 * GetPatinovaDesc.
 */
#include "plugin/core/patinova_class_desc.h"

#include <new>

#include "plugin/core/weathering_map.h"
#include "plugin/params/param_block_decl.h"
#include "plugin/params/plugin_module.h"
#include "plugin/presets/preset_catalogue.h"
#include "plugin/resources/bitmap_resources.h"
#include "plugin/ui/reuse_file_name_accessor.h"
#include "plugin/ui/rollout_procs.h"
#include "win/win_bitmap.h"

namespace {

// The rollout procedures, the reuse file-name accessor and the preset list's
// item names that the block declaration binds.
patinova::BlockHooks MapBlockHooks() {
    patinova::BlockHooks hooks;
    hooks.mainProc = &g_MainRolloutProc;
    hooks.streaksProc = &g_StreaksRolloutProc;
    hooks.streakStyleProc = &g_StreakStyleRolloutProc;
    hooks.sillProc = &g_SillRolloutProc;
    hooks.reuseProc = &g_ReuseRolloutProc;
    hooks.reuseFileName = &g_ReuseFileNameAccessor;
    // Names are appended in index order, so item i of the list stands for preset i.
    for (int i = 0; i < patinova::kMainPresetCount; ++i)
        hooks.presetNames.push_back(patinova::GetMainPresetInfo(i)->name_string);
    return hooks;
}

}  // namespace

Patinova_ClassDesc::Patinova_ClassDesc()
    : pbDesc_(patinova::wire::kParamBlockID, "Parameters", patinova::kIdsParameters, nullptr,
              P_AUTO_CONSTRUCT | P_AUTO_UI | P_MULTIMAP | P_VERSION,
              patinova::wire::kParamBlockVersion, patinova::wire::kParamBlockRef) {
    patinova::DeclareParameters(pbDesc_, MapBlockHooks());
    imageList_ = nullptr;
    // The block description was constructed with a null class descriptor and is tied to this one
    // only here.
    pbDesc_.SetClassDesc(this);
    imrShaderTranslation_ClassInfo::LoadDescriptor(IMRSHADERTRANSLATION_CLASSINFO_INTERFACE_ID,
                                                   "imrShaderTranslation_ClassInfo", 0, this, 0);
    IMtlRender_Compatibility_MtlBase::LoadDescriptor(IMTLRENDER_COMPATIBILITY_MTLBASE_INTERFACEID,
                                                     "IMtlRender_Compability_MtlBase", 0, this, 0);
}

Patinova_ClassDesc::~Patinova_ClassDesc() {
    if (imageList_ != nullptr) {
        ImageList_Destroy(imageList_);
        imageList_ = nullptr;
    }
    // pbDesc_ is destroyed right after this body and before the ClassDesc2 base, so the base must
    // let go of its block descriptions while they still exist.
    ClearParamBlockDescs();
}

void* Patinova_ClassDesc::Create(BOOL loading) {
    // If the allocation fails the host receives null instead of an exception.
    return new (std::nothrow) WeatheringMap(loading);
}

const MCHAR* Patinova_ClassDesc::ClassName() {
    return patinova::GetString(patinova::kIdsClassName);
}

const MCHAR* Patinova_ClassDesc::Category() {
    return patinova::GetString(patinova::kIdsCategory);
}

HINSTANCE Patinova_ClassDesc::HInstance() {
    return patinova::ModuleHandle();
}

bool Patinova_ClassDesc::IsCompatibleWithRenderer(ClassDesc& rendererClassDesc) {
    // The scanline renderer is accepted although EvalColor gives it only the fixed blend of
    // FallbackColor.
    const Class_ID id = rendererClassDesc.ClassID();
    return id == VRAY_RENDERER_CLASS_ID || id == MENTALRAY_RENDERER_CLASS_ID ||
           id == SCANLINE_RENDERER_CLASS_ID;
}

bool Patinova_ClassDesc::GetCustomMtlBrowserIcon(HIMAGELIST& hImageList, int& inactiveIndex,
                                                 int& activeIndex, int& disabledIndex) {
    if (imageList_ == nullptr) {
        HINSTANCE module = patinova::ModuleHandle();
        HBITMAP strip = LoadBitmapA(module, patinova::kIdbBrowserIcons);
        HBITMAP mask = LoadBitmapA(module, patinova::kIdbBrowserIconsMask);
        HIMAGELIST list = ImageList_Create(11, 11, ILC_COLOR24 | ILC_MASK, 5, 0);
        const int added = ImageList_Add(list, strip, mask);
        // The image list holds its own copy of the pixels, so both bitmaps are released here
        // whether or not the add succeeded.
        if (strip != nullptr) DeleteObject(strip);
        if (mask != nullptr) DeleteObject(mask);
        if (added == -1) {
            // A later request tries again.
            ImageList_Destroy(list);
            return false;
        }
        imageList_ = list;
    }
    if (imageList_ == nullptr) return false;
    hImageList = imageList_;
    // The outputs are written only on success. The caller borrows the list, which the destructor
    // destroys.
    inactiveIndex = 0;
    activeIndex = 1;
    disabledIndex = 2;
    return true;
}

namespace patinova {
namespace {
Patinova_ClassDesc g_desc;
}  // namespace
Patinova_ClassDesc* GetPatinovaDesc() {
    return &g_desc;
}
}  // namespace patinova
