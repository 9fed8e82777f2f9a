// A small stand-in of the renderer for the plug-in's V-Ray tests: infinite
// planes as the scene, a ray context with its shade context, and a fixed
// sampler rule (exactly the minimum count of samples on a stratified grid,
// mean of the valid ones). Counts queries and sampler runs.
#pragma once

#include <cmath>
#include <vector>

#include "max/render_global_context.h"
#include "vray/vray_context.h"

namespace fake {

// Answers ray queries from a list of planes and feeds a sampler fixed positions, so that a test
// can work out the expected values by hand. Context owns the plane server, the shade context and
// the single spawn context, and links them in its constructor; a test then adds planes and runs
// the code under test. During a sampler run, adaptiveSample stores the second coordinate in the
// spawn context before each call, and the sampler reads it back through getSampleValue.
struct Plane {
    Point3 n;  // unit normal
    float d;   // n . x = d
    int instance;
    // A hit points at this member, so the plane list must not change while a hit is in use.
    VR::HitNode node;
};

class PlaneServer final : public VR::RayServer {
  public:
    std::vector<Plane> planes;
    mutable int queries = 0;
    bool record = false;  // keep every query in recorded
    mutable std::vector<VR::RayQuery> recorded;

    // Solves n . (o + t dir) = d. For n = (0, 0, -1), d = -12 and a ray straight up from the
    // origin, t = -12 / -1 = 12. Without a hit the result is left untouched.
    bool findNearest(const VR::RayQuery& ray, VR::IntersectResult& hit) const override {
        ++queries;
        if (record) recorded.push_back(ray);
        const Point3 o = VR::toPoint3(ray.origin);
        bool found = false;
        double best = ray.maxDist;
        for (const Plane& p : planes) {
            if (ray.skip.instance >= 0 && ray.skip.instance == p.instance) continue;
            const float dn = DotProd(p.n, ray.dir);
            if (std::fabs(dn) < 1e-9f) continue;
            const double t = (p.d - DotProd(p.n, o)) / dn;
            // The near limit is inclusive and the far one exclusive: a plane at 10 is missed with
            // maxDist 10.
            if (t < ray.minDist || t >= best || t <= 0.0) continue;
            best = t;
            found = true;
            // Planes are two-sided; the normal is turned against the ray.
            const Point3 n = dn > 0.0f ? Point3(-p.n.x, -p.n.y, -p.n.z) : p.n;
            hit.point = VR::TracePoint(o + ray.dir * static_cast<float>(t));
            hit.normal = n;
            hit.gnormal = n;
            hit.distance = t;
            hit.instance = p.instance;
            hit.primitive = 0;
            hit.node = &p.node;
        }
        return found;
    }
};

class Spawn final : public VR::SpawnContext {
  public:
    double v = 0.0;
    double getSampleValue(int dim) override { return dim == 1 ? v : 0.5; }
};

class ShadeCtx final : public VR::VRayShadeContext {
  public:
    Point2 screenUV{0.5f, 0.5f};
    Point3 uvw;
    void ScreenUV(Point2& uv, Point2& duv) override {
        uv = screenUV;
        duv = Point2();
    }
    Point3 UVW(int) override { return uvw; }
};

class Context final : public VR::VRayContext {
  public:
    ShadeCtx shade;
    RenderGlobalContext global;
    PlaneServer server;
    Spawn spawn;
    int spawnsOut = 0;
    int samplerRuns = 0;
    int lastMinSamples = -1;
    std::vector<int> sequenceIds;
    int extraCount = 0;
    Color extra;

    // The links point into this object, so a copy would still refer to the first one's members.
    Context() {
        attachShadeContext(&shade);
        global.devWidth = 640;
        global.devHeight = 480;
        shade.globContext = &global;
        normal = gnormal = origNormal = Point3(0, 0, 1);
        rayDir = Point3(0, 0, -1);
        rayServer = &server;
        instance = 0;
        hitKey = 1;
        hitTag.instance = 0;
        hitTag.primitive = 0;
        threadCount = 2;
    }

    VR::SpawnContext* newSpawnContext(int rayKind_, const Color& w, int flags,
                                      const Point3& n) override {
        // Every call hands out the same object, so a second spawn overwrites the first. The count
        // returns to 0 when all are released.
        ++spawnsOut;
        spawn.origin = hitPoint;
        spawn.normal = n;
        spawn.rayKind = rayKind_;
        spawn.weight = w;
        spawn.rayTypeFlags = flags;
        for (float& f : spawn.rayDiff) f = 1.0f;  // the client must clear them
        return &spawn;
    }
    void releaseSpawnContext(VR::SpawnContext*) override { --spawnsOut; }

    Color adaptiveSample(VUtils::AdaptiveColorSampler& sampler, VR::SpawnContext& sp,
                         int minSamples, int sequenceId) override {
        ++samplerRuns;
        lastMinSamples = minSamples;
        sequenceIds.push_back(sequenceId);
        const int n = minSamples > 0 ? minSamples : 1;
        const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
        double sum = 0.0;
        int valid = 0;
        for (int i = 0; i < n; ++i) {
            // For n = 5 the grid side is 3, and sample 4 lands in the middle at (0.5, 0.5).
            const double u = (i % side + 0.5) / side;
            spawn.v = ((i / side) + 0.5) / side;
            int ok = 1;
            const Color c = sampler.sample(*this, sp, u, ok);
            // Invalid samples drop out of the divisor too, so they do not darken the mean.
            if (!ok) continue;
            ++valid;
            sum += c.r;
        }
        sampler.multResult(valid > 0 ? 1.0f / valid : 0.0f);
        const float m = valid > 0 ? static_cast<float>(sum / valid) : 0.0f;
        return Color(m, m, m);
    }

    void setExtraTexture(int channel, const Color& c) override {
        if (channel != VR::kExtraTexChannel) return;
        ++extraCount;
        extra = c;
    }
};

}  // namespace fake
