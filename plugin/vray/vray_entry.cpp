/*
 * Turns one shading point into a colour by tracing up to three occlusion passes and mixing two
 * colours by their combined value. EvalColor first settles the cases that need no tracing: a
 * foreign context, too deep a ray, a degenerate normal, a cached result or a stored image value.
 * Otherwise one OcclusionEvaluator is shared by the sill, inner and outer passes, so its geometry
 * is set and preparePass called before each sampling run. The cache in the shared render state
 * must be built before the first lookup.
 */
#include "plugin/vray/vray_entry.h"

#include "common/weathering/combine.h"
#include "common/weathering/model_constants.h"
#include "common/weathering/sill_growth.h"
#include "max/shade_context.h"
#include "plugin/vray/occlusion_evaluator.h"
#include "plugin/vray/patinova_sampler.h"
#include "vray/vray_context.h"

namespace patinova {
namespace vray {

namespace {

constexpr float kFallbackUnoccluded = 0.7f;
constexpr float kFallbackOccluded = 0.3f;

// Holds the map lock for the rest of the scope when a lock is given.
class SerialScope {
  public:
    explicit SerialScope(LPCRITICAL_SECTION cs) : cs_(cs) {
        if (cs_ != nullptr) EnterCriticalSection(cs_);
    }
    ~SerialScope() {
        if (cs_ != nullptr) LeaveCriticalSection(cs_);
    }
    SerialScope(const SerialScope&) = delete;
    SerialScope& operator=(const SerialScope&) = delete;

  private:
    LPCRITICAL_SECTION cs_;
};

// The acquire load pairs with the release store at the end, so a thread that sees 1 also sees the
// finished tables. The second test can be relaxed because the lock already orders it after another
// thread's build. Storing the flag before build() returned would let other threads read a
// half-built cache.
void ensure_cache(VRayRenderState& state, LPCRITICAL_SECTION lock, int threadCount) {
    if (state.cacheBuilt.load(std::memory_order_acquire) != 0) return;
    SerialScope scope(lock);
    if (state.cacheBuilt.load(std::memory_order_relaxed) != 0) return;
    state.cache.reset();
    state.cache.build(threadCount);
    state.cacheBuilt.store(1, std::memory_order_release);
}

// Runs one prepared pass through the adaptive sampler; the red of the mean.
float sample_pass(OcclusionEvaluator& ev, VR::VRayContext& rc, VR::SpawnContext& spawn,
                  ShadeContext& sc, bool inside, int samples, int sequenceId) {
    // One sampler per pass and call; it lives on the stack, so the shading
    // path allocates nothing.
    PatinovaSampler sampler(&ev, &sc, inside);
    const Color c = rc.adaptiveSample(sampler, spawn, samples, sequenceId);
    return c.r;
}

}  // namespace

AColor FallbackColor(const RenderSettings& rs) {
    const float u = kFallbackUnoccluded, o = kFallbackOccluded;
    return AColor(u * rs.unoccluded.r + o * rs.occluded.r, u * rs.unoccluded.g + o * rs.occluded.g,
                  u * rs.unoccluded.b + o * rs.occluded.b, 0.0f);
}

// Outside 0 to 1 the end colours are returned unchanged, so x never extrapolates. With x = 0.25,
// an unoccluded red of 1 and an occluded red of 0.2, k is 0.75 and the red is 0.75 + 0.05 = 0.8.
AColor BlendColors(const PointSettings& ps, float x) {
    const Color& un = ps.color.unoccluded;
    const Color& oc = ps.color.occluded;
    if (x >= 1.0f) return AColor(oc, 1.0f);
    if (x <= 0.0f) return AColor(un, 1.0f);
    const float k = 1.0f - x;
    return AColor(k * un.r + x * oc.r, k * un.g + x * oc.g, k * un.b + x * oc.b, 1.0f);
}

AColor EvalColor(const RenderSettings& rs, VRayRenderState& state, LPCRITICAL_SECTION mapLock,
                 int gbufferId, ShadeContext& sc) {
    // Set ahead of every return, so fallback and cached results carry the id too.
    if (gbufferId != 0) sc.SetGBufferID(gbufferId);
    if (sc.globContext == nullptr || sc.ClassID() != VR::VRAY_SHADE_CONTEXT_CLASS_ID)
        return FallbackColor(rs);
    VR::VRayContext* rcp = VR::getVRayContext(sc);
    if (rcp == nullptr) return FallbackColor(rs);
    VR::VRayContext& rc = *rcp;
    if (rc.rayDepth >= kMaxRayDepth) return AColor(0.0f, 0.0f, 0.0f, 0.0f);

    // A shading normal on the other side of the ray than the geometric
    // normal is bent back into the plane perpendicular to the ray.
    Point3 N = rc.normal;
    const Point3 G = rc.gnormal, D = rc.rayDir;
    const float dN =
        static_cast<float>(static_cast<double>(N.x) * D.x + static_cast<double>(N.y) * D.y +
                           static_cast<double>(N.z) * D.z);
    const float dG =
        static_cast<float>(static_cast<double>(G.x) * D.x + static_cast<double>(G.y) * D.y +
                           static_cast<double>(G.z) * D.z);
    // Opposite signs mean the two normals face different sides of the ray. With D = (0, 0, -1), G
    // = (0, 0, 1) and N = (0.8, 0, -0.6), dN is 0.6 and dG is -1, so N becomes (0.8, 0, 0) and
    // then (1, 0, 0). An N parallel to the ray would shrink to about zero, which the length test
    // catches before the division in Normalize.
    if (dN * dG < 0.0f) N = N - D * dN;
    if (Length(N) < 1e-6f) return AColor(0.0f, 0.0f, 0.0f, 0.0f);
    N = Normalize(N);

    ensure_cache(state, mapLock, rc.threadCount);
    // Taken only after ensure_cache has released the same lock, and held through every return
    // below.
    SerialScope serial(rs.ignoreObjectId == kSerialisedObjectId ? mapLock : nullptr);

    const int mode = rs.reuseMode;
    const bool useCache = state.cacheBuilt.load(std::memory_order_acquire) != 0 &&
                          (rc.rayTypeFlags & VR::ray_flags::kNoResultCache) == 0;
    // Depth 3 starts at slot 6, depth 4 at slot 8; slotAdjust is added unless slotMode is 2.
    const int slot = 2 * rc.rayDepth + (rc.slotMode != 2 ? rc.slotAdjust : 0);
    if (useCache) {
        AColor cached;
        Color cachedFalse;
        if (state.cache.lookup(rc.threadIndex, slot, rc.hitKey, cached, cachedFalse)) {
            // A hit skips the end of the function, so the render element has to be written here as
            // well.
            if (mode == 3) rc.setExtraTexture(VR::kExtraTexChannel, ToColor(cached));
            if (mode == 4) rc.setExtraTexture(VR::kExtraTexChannel, cachedFalse);
            return cached;
        }
    }
    auto store = [&](const AColor& c, const Color& fc) {
        if (useCache) state.cache.store(rc.threadIndex, slot, rc.hitKey, c, fc);
    };

    const int samples = (rc.rayTypeFlags & VR::ray_flags::kMinimalSampling) != 0 ? 0 : rs.samples;

    OcclusionEvaluator ev;
    DerivePointSettings(rs, sc, &ev.ps);
    ApplyCurvatureTest(rs.skipCurved != 0, rc.vertexNormalCount == 3 ? rc.vertexNormals : nullptr,
                       &ev.ps);

    if (mode == 1 && !rs.reuseFileName.empty() && state.reuse.Loaded()) {
        const float v =
            state.reuse.Lookup(sc, rs.inputGamma, rs.innerOcclusion != 0, rs.ambientOcclusion != 0);
        const AColor c = BlendColors(ev.ps, v);
        store(c, Color(0.0f, 0.0f, 0.0f));
        return c;
    }

    // A pass that is switched off, or whose preparePass returns false, leaves its value at 0.
    // Without a spawn context all three stay 0 and are still combined and stored.
    float S = 0.0f, I = 0.0f, A = 0.0f;
    VR::SpawnContext* spawn = rc.newSpawnContext(VR::kProbeRayKind, Color(1.0f, 1.0f, 1.0f),
                                                 VR::ray_flags::kProbeRays, N);
    if (spawn != nullptr) {
        for (float& f : spawn->rayDiff) f = 0.0f;
        const Point3 P = VR::toPoint3(spawn->origin);
        const float offset = rs.surfaceOffset * rs.unit;
        ev.spawn = spawn;
        ev.rc = &rc;
        ev.sc = &sc;
        ev.hitTag = rc.hitTag;
        // Run before each preparePass, as the start point differs by pass: side 1 lifts it off the
        // surface along N, side -1 puts it beneath for the inner pass. A surfaceOffset of 0.5 with
        // a unit of 2 moves it by 1.
        auto passGeometry = [&](float side) {
            ev.N = rc.normal;
            ev.Ng = rc.gnormal;
            ev.origN = rc.origNormal;
            ev.P = P;
            ev.O = P + N * (side * offset);
        };

        if (ev.ps.streak.sill_style != 0) {
            const model::RadiusSettings kept = ev.ps.radius;
            // The sill pass's spread, reach and ledge width, grown with the
            // height of the point when the point has a wind source.
            model::grow_sill_pass(P.z, &ev.ps);
            passGeometry(1.0f);
            if (ev.preparePass(false))
                S = sample_pass(ev, rc, *spawn, sc, false, samples, model::kSillSequenceId);
            // The later passes share ev.ps, so the sill style is cleared and the grown spread and
            // radius are put back; otherwise they would run with the sill pass's reach.
            ev.ps.streak.sill_style = 0;
            ev.ps.radius.spread = kept.spread;
            ev.ps.radius.radius = kept.radius;
        }
        if (rs.innerOcclusion != 0) {
            passGeometry(-1.0f);
            if (ev.preparePass(true))
                I = sample_pass(ev, rc, *spawn, sc, true, samples, model::kInnerSequenceId);
        }
        if (rs.ambientOcclusion != 0) {
            passGeometry(1.0f);
            if (ev.preparePass(false))
                A = sample_pass(ev, rc, *spawn, sc, false, samples, model::kOuterSequenceId);
        }
        rc.releaseSpawnContext(spawn);
    }

    // Takes the style from rs, because the copy in ev.ps was cleared after the sill pass.
    const float K = model::combine_occlusion(A, I, S, rs.sillStyle);
    const Color falseColour(A, I, S);
    // Mode 2 returns the raw outer, inner and sill values as red, green and blue with alpha 0, and
    // this is also what the cache keeps.
    const AColor c = mode == 2 ? AColor(A, I, S, 0.0f) : BlendColors(ev.ps, K);
    store(c, falseColour);
    if (mode == 3) rc.setExtraTexture(VR::kExtraTexChannel, ToColor(c));
    if (mode == 4) rc.setExtraTexture(VR::kExtraTexChannel, falseColour);
    return c;
}

}  // namespace vray
}  // namespace patinova
