// The map's EvalColor: the weathering colour under V-Ray, and the fixed
// blend every other renderer receives.
//
// Under V-Ray (a shade context of V-Ray's class with a render global
// context) the entry derives the point settings, runs the sill-edge, inner
// and outer passes with an OcclusionEvaluator whose directions the
// renderer's adaptive sampler integrates through PatinovaSampler, combines
// the three values and blends the map's colours by the result. Results are
// kept per render thread and depth slot in the map's ResultCache, so that
// repeated evaluations of one hit are a table read. Reuse mode 1 reads the
// value from the stored false-colour image instead of tracing; modes 3 and 4
// also hand the colour or the false-colour value to the "vrayextratex"
// render element.
//
// Thread safety: EvalColor runs on every render thread at once. It reads
// the settings and the reuse image without locking (both change only in
// Update), builds the cache once per Update under the map lock (the flag is
// tested before and after taking it) and, when IgnoreObjectID is 9999,
// holds the map lock for the whole evaluation. ResetCache and the reuse
// image's Load run on the main thread in Update, never during rendering.
#pragma once

#include <atomic>

#include "max/color.h"
#include "plugin/vray/render_settings.h"
#include "plugin/vray/result_cache.h"
#include "plugin/vray/reuse_image.h"
#include "win/win_critical_section.h"

class ShadeContext;

namespace patinova {
namespace vray {

// Depth limit: contexts this deep or deeper get transparent black.
constexpr int kMaxRayDepth = 150;
// IgnoreObjectID value that makes the map's evaluations run one at a time.
constexpr int kSerialisedObjectId = 9999;
// The three passes' sample sequences have the model's sequence ids
// (common/weathering/model_constants.h).

// The map's render-time state of the V-Ray evaluation.
struct VRayRenderState {
    std::atomic<int> cacheBuilt{0};
    ResultCache cache;
    ReuseImage reuse;

    // In Update: empties the cache and clears the built flag.
    void ResetCache() {
        cacheBuilt.store(0, std::memory_order_relaxed);
        cache.reset();
    }
};

// 0.7 x unoccluded + 0.3 x occluded colour of the settings, alpha 0.
AColor FallbackColor(const RenderSettings& rs);

// Blend of the point's colours by x: unoccluded at 0 or less, occluded at 1
// or more, linear between; alpha 1.
AColor BlendColors(const PointSettings& ps, float x);

// The colour of the map at the shading point of sc. mapLock is the map's
// lock; gbufferId the map's G-buffer id (0 for none).
AColor EvalColor(const RenderSettings& rs, VRayRenderState& state, LPCRITICAL_SECTION mapLock,
                 int gbufferId, ShadeContext& sc);

}  // namespace vray
}  // namespace patinova
