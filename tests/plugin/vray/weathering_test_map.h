// A texture map that evaluates itself with the plug-in's V-Ray entry from a
// settings record held as it is (no parameter block): what the map object
// does, without the host's block and descriptor.
#pragma once

#include "max/texmap.h"
#include "plugin/vray/vray_entry.h"

namespace patinova {
namespace vray {

class WeatheringTestMap final : public Texmap {
  public:
    WeatheringTestMap() { InitializeCriticalSection(&lock); }
    ~WeatheringTestMap() override { DeleteCriticalSection(&lock); }

    AColor EvalColor(ShadeContext& sc) override { return vray::EvalColor(rs, state, &lock, 0, sc); }
    void Update(TimeValue, Interval&) override {
        state.ResetCache();
        state.reuse.Load(rs.reuseFileName.c_str());
    }
    void Reset() override {}
    Interval Validity(TimeValue) override { return FOREVER; }
    Class_ID ClassID() override { return Class_ID(0x0F6F4E61, 0x4B9D58E1); }
    RefResult NotifyRefChanged(const Interval&, ReferenceTarget*, PartID&, RefMessage,
                               BOOL) override {
        return REF_SUCCEED;
    }

    RenderSettings rs;
    VRayRenderState state;
    CRITICAL_SECTION lock;
};

// Settings of a plain AO + IO weathering in a centimetre scene.
inline void plain_weathering(RenderSettings& rs) {
    rs.unoccluded = AColor(0.9f, 0.85f, 0.8f, 1);
    rs.occluded = AColor(0.1f, 0.1f, 0.1f, 1);
    rs.ambientOcclusion = 1;
    rs.innerOcclusion = 1;
    rs.radius = 50.0f;
    rs.falloff = 1.0f;
    rs.spread = 90.0f;
    rs.samples = 8;
    rs.unit = 0.1f;
    rs.surfaceOffset = 1.0f;
}

}  // namespace vray
}  // namespace patinova
