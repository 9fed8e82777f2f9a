// The one class descriptor of the plug-in: the weathering texture map
// "Patinova2", with its mental ray class information and its renderer
// compatibility faces, and the description of the map's parameter block.
//
// Thread safety: main thread only (constructed during static
// initialisation, destroyed at unload).
#pragma once

#include "max/class_desc2.h"
#include "max/imr_shader_translation.h"
#include "max/mtl_render_compat.h"
#include "max/param_block_desc2.h"
#include "plugin/params/wire_ids.h"

namespace patinova {

constexpr const char* kInternalName = "Patinova2";
constexpr ULONG kApplyTypes = 0x108042;  // bits 1, 6, 15 and 20

// String-table entries of the descriptor.
constexpr int kIdsLibDescription = 1;
constexpr int kIdsCategory = 2;
constexpr int kIdsParameters = 6;
constexpr int kIdsClassName = 182;

}  // namespace patinova

class Patinova_ClassDesc : public ClassDesc2,
                           public imrShaderTranslation_ClassInfo,
                           public IMtlRender_Compatibility_MtlBase {
  public:
    Patinova_ClassDesc();
    ~Patinova_ClassDesc() override;

    // ClassDesc2 face
    int IsPublic() override { return 1; }
    void* Create(BOOL loading = FALSE) override;
    const MCHAR* ClassName() override;
    SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
    Class_ID ClassID() override { return patinova::wire::kClassID; }
    const MCHAR* Category() override;
    BOOL OkToCreate(Interface*) override { return TRUE; }
    const MCHAR* InternalName() override { return patinova::kInternalName; }
    // The module handle (answers for all three faces).
    HINSTANCE HInstance() override;

    // imrShaderTranslation_ClassInfo face
    ULONG GetApplyTypes() override { return patinova::kApplyTypes; }

    // IMtlRender_Compatibility_MtlBase face
    bool IsCompatibleWithRenderer(ClassDesc& rendererClassDesc) override;
    bool GetCustomMtlBrowserIcon(HIMAGELIST& hImageList, int& inactiveIndex, int& activeIndex,
                                 int& disabledIndex) override;

    ParamBlockDesc2& BlockDesc() { return pbDesc_; }

    // The class interface lookup of ClassDesc (not the interfaces' GetID).
    using ClassDesc2::GetInterface;

  private:
    ParamBlockDesc2 pbDesc_;
    HIMAGELIST imageList_ = nullptr;
};

namespace patinova {
// The static descriptor instance.
Patinova_ClassDesc* GetPatinovaDesc();
}  // namespace patinova
