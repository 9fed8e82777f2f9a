// Renderer compatibility of a material or map class, and its browser icon (a
// static interface of the class descriptor).
//
// Thread safety: main thread only.
#pragma once

#include "max/fp_interface.h"
#include "max/max_types.h"
#include "win/win_imagelist.h"

class ClassDesc;

constexpr Interface_ID IMTLRENDER_COMPATIBILITY_MTLBASE_INTERFACEID(0x5537445B, 0x70A97E02);

class IMtlRender_Compatibility_MtlBase : public FPStaticInterface {
  public:
    virtual HINSTANCE HInstance() = 0;
    // Whether the class works with the renderer described by rendererClassDesc.
    virtual bool IsCompatibleWithRenderer(ClassDesc& rendererClassDesc) = 0;
    // Image list and the indices of the inactive, active and disabled icons.
    virtual bool GetCustomMtlBrowserIcon(HIMAGELIST& hImageList, int& inactiveIndex,
                                         int& activeIndex, int& disabledIndex) = 0;
};
