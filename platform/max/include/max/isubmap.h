// Sub-map interface of materials and maps: the numbered texture-map slots.
//
// Thread safety: main thread only.
#pragma once

#include "max/max_types.h"

class ReferenceTarget;
class Texmap;

// Numeric interface id under which MtlBase::GetInterface(ULONG) hands it out.
constexpr ULONG I_SUBMAP = 0x1260;

class ISubMap {
  public:
    virtual ~ISubMap() = default;
    virtual int NumSubTexmaps() { return 0; }
    virtual Texmap* GetSubTexmap(int) { return nullptr; }
    virtual void SetSubTexmap(int, Texmap*) {}
    virtual int SubTexmapOn(int) { return 1; }
    virtual MSTR GetSubTexmapSlotName(int) { return MSTR(); }
    virtual ReferenceTarget* GetRefTarget() = 0;
};
