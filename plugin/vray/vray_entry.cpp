#include "plugin/vray/vray_entry.h"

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

AColor BlendColors(const PointSettings& ps, float x) {
    if (x >= 1.0f) return AColor(ps.occluded, 1.0f);
    if (x <= 0.0f) return AColor(ps.unoccluded, 1.0f);
    const float k = 1.0f - x;
    return AColor(k * ps.unoccluded.r + x * ps.occluded.r, k * ps.unoccluded.g + x * ps.occluded.g,
                  k * ps.unoccluded.b + x * ps.occluded.b, 1.0f);
}

float CombinePasses(float ao, float io, float sill, int sillStyle) {
    float k = ao >= io ? ao : io;
    if (sill > 0.0001f) {
        if (sillStyle == 2) {
            k = k - sill > 0.0f ? k - sill : 0.0f;
        } else {
            const float l = k + sill;
            if (l <= 0.75f) {
                k = l;
            } else {
                const float u = (l - 0.75f) * 0.8f;
                const float w = 0.75f + 0.25f * (1.0f - (1.0f - u) * (1.0f - u));
                k = k > w ? k : w;
            }
        }
    }
    return k;
}

AColor EvalColor(const RenderSettings& rs, VRayRenderState& state, LPCRITICAL_SECTION mapLock,
                 int gbufferId, ShadeContext& sc) {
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
    if (dN * dG < 0.0f) N = N - D * dN;
    if (Length(N) < 1e-6f) return AColor(0.0f, 0.0f, 0.0f, 0.0f);
    N = Normalize(N);

    ensure_cache(state, mapLock, rc.threadCount);
    SerialScope serial(rs.ignoreObjectId == kSerialisedObjectId ? mapLock : nullptr);

    const int mode = rs.reuseMode;
    const bool useCache = state.cacheBuilt.load(std::memory_order_acquire) != 0 &&
                          (rc.rayTypeFlags & VR::ray_flags::kNoResultCache) == 0;
    const int slot = 2 * rc.rayDepth + (rc.slotMode != 2 ? rc.slotAdjust : 0);
    if (useCache) {
        AColor cached;
        Color cachedFalse;
        if (state.cache.lookup(rc.threadIndex, slot, rc.hitKey, cached, cachedFalse)) {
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
    ApplyCurvatureTest(rc.vertexNormalCount == 3 ? rc.vertexNormals : nullptr, &ev.ps);

    if (mode == 1 && !rs.reuseFileName.empty() && state.reuse.Loaded()) {
        const float v =
            state.reuse.Lookup(sc, rs.inputGamma, rs.innerOcclusion != 0, rs.ambientOcclusion != 0);
        const AColor c = BlendColors(ev.ps, v);
        store(c, Color(0.0f, 0.0f, 0.0f));
        return c;
    }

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
        auto passGeometry = [&](float side) {
            ev.N = rc.normal;
            ev.Ng = rc.gnormal;
            ev.origN = rc.origNormal;
            ev.P = P;
            ev.O = P + N * (side * offset);
        };

        if (ev.ps.sillStyle != 0) {
            const float keepSpread = ev.ps.spread, keepRadius = ev.ps.radius;
            ev.ps.spread = rs.sillSpread;
            // Sill edges grow with the height of the point when a wind source
            // is set: linearly with the height fraction, as in the shader
            // (the square of it is the wind ramp, not the sill growth). The
            // wind source, height and growth are the point's: without
            // streaks there are none, as in the shader.
            const vray::PointSettings& pt = ev.ps;
            if (pt.windMap != nullptr || pt.useBuiltinWind != 0) {
                const float z = P.z;
                float t = pt.maxAt != 0.0f ? z / pt.maxAt : 0.0f;
                if (!(z >= 0.0f)) t = 0.0f;
                if (z >= pt.maxAt || t > 1.0f) t = 1.0f;
                ev.ps.radius = (t * pt.moreSill + 1.0f) * rs.sillLength;
                ev.ps.sillWidth = (t * 0.15f * pt.moreSill + 1.0f) * pt.sillWidth;
            } else {
                ev.ps.radius = rs.sillLength;
            }
            passGeometry(1.0f);
            if (ev.preparePass(false))
                S = sample_pass(ev, rc, *spawn, sc, false, samples, kSillSequenceId);
            ev.ps.sillStyle = 0;
            ev.ps.spread = keepSpread;
            ev.ps.radius = keepRadius;
        }
        if (rs.innerOcclusion != 0) {
            passGeometry(-1.0f);
            if (ev.preparePass(true))
                I = sample_pass(ev, rc, *spawn, sc, true, samples, kInnerSequenceId);
        }
        if (rs.ambientOcclusion != 0) {
            passGeometry(1.0f);
            if (ev.preparePass(false))
                A = sample_pass(ev, rc, *spawn, sc, false, samples, kOuterSequenceId);
        }
        rc.releaseSpawnContext(spawn);
    }

    const float K = CombinePasses(A, I, S, rs.sillStyle);
    const Color falseColour(A, I, S);
    const AColor c = mode == 2 ? AColor(A, I, S, 0.0f) : BlendColors(ev.ps, K);
    store(c, falseColour);
    if (mode == 3) rc.setExtraTexture(VR::kExtraTexChannel, ToColor(c));
    if (mode == 4) rc.setExtraTexture(VR::kExtraTexChannel, falseColour);
    return c;
}

}  // namespace vray
}  // namespace patinova
