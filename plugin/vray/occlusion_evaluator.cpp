#include "plugin/vray/occlusion_evaluator.h"

#include <algorithm>
#include <cmath>

#include "common/cellular_noise.h"
#include "common/level_surface.h"
#include "common/smoothstep.h"
#include "max/shade_context.h"
#include "max/texmap.h"
#include "common/gradient_noise.h"
#include "plugin/vray/own_shade_context.h"
#include "plugin/vray/unit_length.h"

namespace patinova {
namespace vray {

namespace {

// A march passes through at most 20 rejected surfaces; each is found at most
// twice in a row (again from its own plane), so at most 40 traces.
constexpr int kMaxMarchSurfaces = 20;
constexpr int kMaxMarchProbes = 40;

Point3 neg(const Point3& a) {
    return Point3(-a.x, -a.y, -a.z);
}

float pow8(float x) {
    const float x2 = x * x;
    const float x4 = x2 * x2;
    return x4 * x4;
}
float pow16(float x) {
    const float x8 = pow8(x);
    return x8 * x8;
}

// Remainder that keeps the sign of the dividend (as the C operator does).
std::int32_t mod(std::int32_t a, std::int32_t b) {
    return a % b;
}

// Noise inputs are the point divided by the scale, coordinate by
// coordinate, as the shader computes them: multiplying by the reciprocal
// differs in the last bit for some inputs and moves cell borders.
Point3 divided(const Point3& p, float scale) {
    return Point3(p.x / scale, p.y / scale, p.z / scale);
}

// The horizontal axis of a surface with normal n: normalize(up x n), zero on
// a level surface.
Point3 horizontal_axis(const Point3& up, const Point3& n) {
    const Point3 c = CrossProd(up, n);
    if (Length(c) < kLevelSurfaceSine) return Point3();
    return Normalize(c);
}

float noise_at(const Point3& p) {
    return gradient_noise_single_fade(p.x, p.y, p.z);
}

CellularResult worley(const Point3& p) {
    return cellular_noise(p.x, p.y, p.z);
}

}  // namespace

std::uint32_t hit_object_id(const VR::HitNode* node) {
    if (node == nullptr || node->hasObjectId == 0) return 0;
    return node->objectId;
}

Point3 OcclusionEvaluator::toObjectSpace(const Point3& p) const {
    if (sc == nullptr) return p;
    return sc->PointTo(sc->PointFrom(p, REF_WORLD), REF_OBJECT);
}

bool OcclusionEvaluator::trace(const Point3& dir, const Point3& origin, double maxDist,
                               bool exclude, ProbeHit& hit) const {
    VR::IntersectResult r;
    if (!query(dir, origin, maxDist, exclude, r)) return false;
    keep(r, hit);
    return true;
}

void OcclusionEvaluator::keep(const VR::IntersectResult& r, ProbeHit& hit) {
    hit.point = VR::toPoint3(r.point);
    hit.n1 = r.normal;
    hit.n2 = NormalizeNearUnit(r.gnormal);
    hit.distance = r.distance;
    hit.instance = r.instance;
    hit.primitive = r.primitive;
    hit.node = r.node;
}

bool OcclusionEvaluator::preparePass(bool inside) {
    const float R = ps.radius;

    s = ps.spread * 0.011111111f;
    flatCone = false;
    if (s < 0.0f) {
        s = -s;
        flatCone = true;
    }

    passN = (ps.biasMode & 4) != 0 ? origN : N;
    Ha = horizontal_axis(ps.up, Ng);

    if ((ps.biasMode & 3) != 0) {
        const float h = DotProd(ps.up, Ng);
        if (std::fabs(h) > 0.9995f) {
            ps.streaksAO = 0;
            ps.streaksIO = 0;
            return false;
        }
        const Point3 D = Normalize(CrossProd(Ng, Ha));
        const float c = DotProd(ps.up, D);
        if (h > 0.0f && c < ps.slopeSinUp + 0.001f) return false;
        if (h < -0.01f && c < ps.slopeSinDown + 0.001f) return false;
        if ((ps.biasMode & 3) == 1) ps.bias = D * -50.0f;
        if ((ps.biasMode & 3) == 2) ps.bias = D * 50.0f;
    }

    A0 = Normalize(inside ? passN + ps.bias : passN - ps.bias);

    streakKind = 0;
    Ls = 0.0f;
    A = 0.0f;
    if (ps.sillStyle < 1 && (inside ? ps.streaksIO : ps.streaksAO) != 0) {
        streakKind = ps.streakBuiltin != 0 ? 2 : (ps.streakMap != nullptr ? 1 : 0);
        Ls = (inside ? ps.ioWashLength : ps.aoWashLength) * ps.unit * 10.0f;
        if (!(Ls > 0.0f)) Ls = 3.0f * R;
        A = inside ? ps.ioAmount : ps.aoAmount;
        if (streakKind == 0) A = 0.0f;
    }

    upDown = ps.lowerEdge != 1.0f || ps.upperEdge != 1.0f;
    horizontalWeighting = ps.horizontal != 1.0f;
    Rmax = std::max(std::max(ps.horizontal, ps.upperEdge), std::max(ps.lowerEdge, 1.0f)) * R;

    Point3 k(0.643782f, 0.98432f, 0.324632f);
    Point3 t1 = CrossProd(A0, k);
    if (DotProd(t1, t1) < 1e-12f) {
        k = Point3(0.432902f, 0.43223f, 0.908953f);
        t1 = CrossProd(A0, k);
    }
    T1 = Normalize(t1);
    T2 = Normalize(CrossProd(A0, T1));

    const Point3 w =
        std::fabs(A0.x) > 0.97f ? Point3(0.7071067f, 0.7071067f, 0.0f) : Point3(1.0f, 0.0f, 0.0f);
    b1 = Normalize(CrossProd(A0, w));
    b2 = Normalize(CrossProd(b1, A0));
    return true;
}

float OcclusionEvaluator::sampleDirection(double su_, double sv_, bool inside, bool& invalid) {
    invalid = false;
    const float u = static_cast<float>(su_);
    const float v = static_cast<float>(sv_);

    Point3 d;
    if (flatCone) {
        const float alpha = u * 6.28318f;
        const float L = (v * 0.8f + 0.2f) * s + 0.025f;
        d = Normalize(A0 * L + (b2 * std::cos(alpha) + b1 * std::sin(alpha)) * (1.0f - s));
    } else {
        const float phi = v * 6.2831855f;
        const float r = std::sqrt(1.0f - u);
        Point3 dd = T1 * (std::cos(phi) * r) + T2 * (std::sin(phi) * r) + A0 * std::sqrt(u);
        // A length near 1 passes the test below; only others need the root.
        float scale;
        if (NearUnitScale(DotProd(dd, dd), &scale))
            dd = dd * scale;
        else if (Length(dd) >= 1e-6f)
            dd = Normalize(dd);
        if (s == 1.0f) {
            // A spread of 90 degrees: dd * s is dd, and d differs from dd at
            // most in the sign of a zero, so its squared length is dd's, which
            // is ready one addition earlier.
            d = A0 * (1.0f - s) + dd;
            if (NearUnitScale(DotProd(dd, dd), &scale))
                d = d * scale;
            else
                d = Normalize(d);
        } else {
            d = NormalizeNearUnit(A0 * (1.0f - s) + dd * s);
        }
    }

    if (inside) {
        d = neg(d);
        if (DotProd(d, Ng) > 0.0f) {
            invalid = true;
            return 0.0f;
        }
    } else if (DotProd(d, Ng) < 0.0f) {
        invalid = true;
        return 0.0f;
    }

    // A radius of 0 reaches nothing.
    if (!(ps.radius > 0.0f)) return 0.0f;
    // Most probes hit nothing: their first query is all they cost.
    const float maxDist = (ps.radiusMultWorld + 1.0f) * Rmax;
    VR::IntersectResult r;
    if (!query(d, O, maxDist, true, r)) return 0.0f;
    ProbeHit hit;
    keep(r, hit);
    return hitValue(inside, d, maxDist, hit);
}

float OcclusionEvaluator::hitValue(bool inside, const Point3& d, float maxDist, ProbeHit& hit) {
    const float R = ps.radius;
    const bool streaksActive = inside ? ps.streaksIO != 0 : ps.streaksAO != 0;

    float thin = 1.0f;
    ObjectVariation ov{1.0f, 1.0f, 0.0f, 0.0f};
    if (!filterProbe(d, O, maxDist, hit, thin, ov)) return 0.0f;

    float l = 1.0f;
    if (horizontalWeighting) {
        const float k = pow16(DotProd(ps.up, Ng));
        l = k * ps.horizontal + (1.0f - k);
    }
    if (upDown) {
        const float k = pow8(DotProd(ps.up, hit.n1));
        l *= (1.0f - k) + k * (DotProd(ps.up, d) > 0.0f ? ps.upperEdge : ps.lowerEdge);
    }
    const float Reff = l * R;

    Point3 at = hit.point;
    StreakSample st;
    if (streaksActive && streakKind != 0) {
        if (ps.rotateObjectSpace != 0) at = toObjectSpace(at);
        st = streakSample(at, streakKind == 2);
    } else {
        st.e = 2.0f;  // halved spread value 1
    }

    if (mod(st.X, 9) == 8) {
        const float he = st.e / 2.0f;
        l += he * he * ps.radiusMultWorld;
    }

    float W[3];
    windValues(at, W);

    float FL = ov.o1 * ps.moreFalloff + 1.0f;
    const double dist = hit.distance;
    float h = 1.0f;
    if (streaksActive && ps.dryArea != 0) {
        const float mx = std::min(1.0f, 1.0f - static_cast<float>(mod(st.b, 100)) * 0.01f + W[1]);
        // The dry probe steps back along the last trace, not along the
        // whole march through rejected surfaces.
        h = dryFactor(at, d, hit.lastTrace, mx, st.b);
    }
    const float q = ps.moreFalloffWorld * 100.0f;
    if (q > static_cast<float>(mod(st.a, 100))) FL += (st.a % 2 == 0) ? 0.1f : 0.2f;
    if (q > static_cast<float>(mod(st.X, 100))) FL += (st.b % 2 == 0) ? 0.1f : 1.0f;

    float M = ((1.0f - ps.radiusMultObjId) * ov.o0 + ps.radiusMultObjId) * R * l;
    if (!sillPass()) M *= 1.0f - (1.0f - ps.radiusMultWind) * W[0];

    const float flatScale = flatCone ? 2.0f : 1.0f;
    const float df = static_cast<float>(dist);
    if (df >= M) return 0.0f;

    float P = st.Y;
    if (streaksActive) {
        const float m = ps.unit;
        float c0 = 0.0f;
        if (mod(st.a, 100) < ps.moreBreakthroughWorld) c0 = (st.a % 2 == 0) ? 100.0f : 50.0f;
        float Nl = (static_cast<float>(mod(st.a, 8)) * 0.02857f + 0.9f) * Ls;
        float Wt = 0.0f;
        if (!sillPass()) {
            Wt = std::trunc(static_cast<float>(ps.breakthrough) + c0 +
                            static_cast<float>(ps.moreBreakthroughWind) * W[1] +
                            static_cast<float>(ps.moreBreakthroughObjId) * ov.o3);
        }
        float Q =
            (h * st.Y + (1.0f - h)) * 0.35f + st.Y * 0.65f -
            ((h * 0.6f + 0.4f) * ps.wash + W[2] * ps.moreWashWind * h + ov.o2 * ps.moreWashObjId);
        Nl *= 1.0f + std::max(0.0f, 0.01f - Q);
        Q = std::max(Q, 0.01f);
        Nl *= 1.0f - (1.0f - ps.radiusMultWind) * W[0];
        const float bm = static_cast<float>(mod(st.b, 100));
        if (bm < Wt) FL = (static_cast<float>(mod(st.b, 7)) * 0.005f + 0.15f) * h + (1.0f - h);
        if (bm > 100.0f - static_cast<float>(ps.strong)) FL += h * 1.1f;
        float g = std::min(1.0f, df / (200.0f * m * Q + Nl));
        // Rain-edge reach: the hit distance against 0.9 x the reach, as in
        // the shader.
        const float k = std::min(1.0f, df / (M * 0.9f));
        if (ps.rainEdge != 0) {
            P = Q * 0.25f + 0.75f;
            M *= static_cast<float>(mod(st.r, 10)) * k * k * 0.06f + 0.6f;
        } else {
            g = std::pow(g, 1.5f);
            P = (1.0f - g) * Q + g;
        }
    }

    const float Dn = M * P * A + Reff * (1.0f - A);
    const float E = (FL * A + (1.0f - A)) * ps.falloff;
    float r = std::pow(df / Dn, E);
    if (!(r < 1.0f)) r = 1.0f;
    return (1.0f - r) * thin * flatScale;
}

bool OcclusionEvaluator::probeWithFilters(const Point3& dir, const Point3& origin, float maxDist,
                                          ProbeHit& hit, float& thinWeight, ObjectVariation& ov) {
    thinWeight = 1.0f;
    if (!trace(dir, origin, maxDist, true, hit)) return false;
    return filterProbe(dir, origin, maxDist, hit, thinWeight, ov);
}

bool OcclusionEvaluator::filterProbe(const Point3& dir, const Point3& origin, float maxDist,
                                     ProbeHit& hit, float& thinWeight, ObjectVariation& ov) {
    double c = 0.0;
    // The surface rejected last. A trace that starts on it may find it again
    // (the re-trace steps 0.01 past it for that); such a re-hit is not a new
    // surface and does not count toward the limit of 20 surfaces.
    std::int32_t rejectedInstance = -1, rejectedPrimitive = -1;
    int surfaces = 0;
    for (int probes = 1;; ++probes) {
        const bool sameSurface =
            probes > 1 && hit.instance == rejectedInstance && hit.primitive == rejectedPrimitive;
        if (!sameSurface) ++surfaces;
        const std::uint32_t t = hit_object_id(hit.node);
        ov = object_variation(t);

        const double traced = hit.distance;
        double d = traced;
        bool rejected = false;
        if (ps.objectFilter != 0) {
            if (ps.mergeObjects != 0 && mergeTest(hit.point)) {
                rejected = true;
            } else {
                if (sillPass()) {
                    double nd = 0.0;
                    if (!sillTest(hit, traced, nd)) return false;
                    d = nd;
                }
                if (ps.ignoreSameObject != 0 && rc != nullptr && hit.instance >= 0 &&
                    hit.instance == rc->instance)
                    rejected = true;
                if (ps.ignoreObjectId != 0 && static_cast<std::uint32_t>(ps.ignoreObjectId) == t)
                    rejected = true;
                if (ps.useOtherIdOnly != 0 && static_cast<std::uint32_t>(ps.useOtherIdOnly) != t)
                    rejected = true;
            }
        }
        if (!rejected && ps.optimizeThin != 0) {
            const float k = std::fabs(DotProd(hit.n1, Ng));
            if (k > 0.995f) {
                rejected = true;
                thinWeight = 1.0f;
            } else {
                thinWeight = 1.0f - k;
            }
        }
        if (!rejected) {
            hit.lastTrace = d;
            hit.distance = c + d;
            return true;
        }
        // The march steps past the surface that was traced, whatever distance
        // a filter gave the hit.
        c += traced;
        if (traced < 0.01) c += 0.01f;
        rejectedInstance = hit.instance;
        rejectedPrimitive = hit.primitive;
        if (surfaces == kMaxMarchSurfaces || probes == kMaxMarchProbes) return false;
        if (!trace(dir, origin + dir * static_cast<float>(c), maxDist, true, hit)) return false;
    }
}

bool OcclusionEvaluator::mergeTest(const Point3& ph) const {
    const float m = ps.unit;
    const float z = DotProd(ph, Ng) - DotProd(P, Ng);
    const Point3 F = ph - Ng * z;
    Point3 t = F - P;
    const float lambda = Length(t);
    t = Normalize(t);
    ProbeHit h;
    if (trace(t, P + Ng * (2.5f * m), lambda + 2.0f * m, false, h)) return false;
    if (!trace(neg(Ng), F + t * (2.5f * m) + Ng * (2.5f * m), 25.0f * m, false, h)) return false;
    return h.distance < 5.0f * m;
}

StreakSample OcclusionEvaluator::streakSample(const Point3& at, bool builtin) const {
    StreakSample st;
    const float m = ps.unit;
    const float sz = ps.streakSize;
    if (!builtin) {
        if (ps.streakMap != nullptr && sc != nullptr) {
            ownShadeContext osc;
            osc.set(sc, at);
            const AColor col = ps.streakMap->EvalColor(osc);
            st.Y = std::min(1.0f, (col.r + col.g + col.b) * 0.33333f);
        }
    } else {
        const float S1 = m * sz * 2.0f * 7.0f;
        st.a = worley(divided(at, S1)).n;
        const CellularResult cx = worley(divided(at, 3.0f * S1));
        st.X = cx.n;
        st.e = static_cast<float>(cx.f3);
        const float S2 = (static_cast<float>(mod(st.a, 7)) * 0.05f + 0.85f) * sz * m * 2.0f;
        const CellularResult cb = worley(divided(at, S2));
        st.b = cb.n;
        st.Y = std::min(1.0f, std::max(0.0f, static_cast<float>(cb.f3) * 0.25f));
        if (ps.rainEdge != 0) st.r = worley(divided(at, 3.0f * S2)).n;
    }
    if (st.Y <= 0.0f) st.Y = 0.00001f;
    return st;
}

void OcclusionEvaluator::windValues(const Point3& at, float w[3]) const {
    w[0] = w[1] = w[2] = 0.0f;
    if (ps.useBuiltinWind != 0) {
        const float z = at.z;
        float v;
        if (z < 0.0f) {
            v = 0.0f;
        } else if (z < ps.maxAt) {
            const float t = z / ps.maxAt;
            v = t * t;
        } else {
            v = 1.0f;
        }
        w[0] = w[1] = w[2] = v;
    } else if (ps.windMap != nullptr && sc != nullptr) {
        ownShadeContext osc;
        osc.set(sc, at);
        const AColor c = ps.windMap->EvalColor(osc);
        w[0] = c.r;
        w[1] = c.g;
        w[2] = c.b;
    }
}

float OcclusionEvaluator::dryFactor(const Point3& at, const Point3& dir, double d, float mx,
                                    std::int32_t b) const {
    const float m = ps.unit;
    float f = 10.0f * m;
    if (d < f) f = static_cast<float>(d) * 0.98f;
    const float L = 145.0f * m * mx * mx + 5.0f * m;
    const Point3 pd = at - dir * f + Ng * L;
    const Point3& w = ps.windDir;
    const float sigma = DotProd(Ha, w) > 0.0f ? -1.0f : 1.0f;
    const float t = static_cast<float>(mod(b, 200) - 100) * 0.007f +
                    sigma * 0.5f * (1.0f - std::fabs(DotProd(w, Ng))) * ps.windAmount;
    const Point3 v = Normalize(ps.up * (mx + 1.73f) + Ng + Ha * t);
    ProbeHit h;
    if (!trace(v, pd, 4000.0f * m, false, h)) return 1.0f;
    const float J = static_cast<float>(h.distance);
    if (J < 3500.0f * m) return 0.0f;
    return (J - 3500.0f * m) / (500.0f * m);
}

bool OcclusionEvaluator::sillTest(const ProbeHit& hit, double d, double& newDistance) const {
    const float m = ps.unit;
    const float V = ps.sillVariation;
    // The band, the room left and the new distance are measured against the
    // probe's maximum distance, as in the shader: with a world radius
    // multiplier above 0 that lies beyond the pass radius.
    const float R = (ps.radiusMultWorld + 1.0f) * ps.radius;
    Point3 po = hit.point;
    Point3 pss = O;
    if (ps.rotateObjectSpace != 0) {
        po = toObjectSpace(po);
        pss = toObjectSpace(pss);
    }

    const Point3 pn = divided(po, 1600.0f * m);
    Point3 q = pn;
    q.z += 519348.25f * m;
    const float ga = noise_at(q);
    q.y += 23834.234375f * m;
    const float gb = noise_at(q);
    q.x += 6794.4248046875f * m;
    const float gc = noise_at(q);
    const float k8 = (gb + 1.0f) / 2.0f;

    const float E = ps.sillWidth * (1.0f + V * ga);
    double H = 1.0;
    const double room = static_cast<double>(R) - d;
    if (static_cast<double>(E) * 4.5 > room && E > 0.0f) H = room / (static_cast<double>(E) * 4.5);

    const float k24 = (noise_at(divided(pss, 300.0f * m)) + 1.0f) / 2.0f;

    bool side = false;
    const float I = edgeProfile(hit.point, hit.n2, E, d, k8, gc, H, k24, side);
    if (I <= 0.0f) return false;

    const Point3& w = ps.windDir;
    const float Mw = (1.0f - std::fabs(DotProd(Ng, w))) * ps.windAmount;
    const float delta = DotProd(w, horizontal_axis(ps.up, Ng));
    const float alpha = ((delta < 0.0f) == side) ? 1.0f - 0.5f * Mw : 1.0f;

    const float na = noise_at(pn);
    const float nbz = static_cast<float>(static_cast<double>(pn.z) + 32628.572529 * m);
    const float nb = gradient_noise_single_fade(pn.x, pn.y, nbz);
    const float nc = noise_at(divided(po, 800.0f * m));
    const float k0 = (na + 1.0f) * 0.75f + 0.25f;
    const float k16 = nb > 0.0f ? nb * 2.3f + 1.2f : (nb + 1.0f) * 0.3f + 0.5f;
    const float k20 = ((nc + 1.0f) * 0.125f + 0.75f) * (alpha * 0.5f + 0.5f);

    const float base = (1.0f - static_cast<float>(d) / R) * (k0 * V + 1.0f - V);
    float sv =
        std::pow(base, k16 * V + 1.0f - V + (1.0f - alpha) * 3.0f) * (k20 * V + 1.0f - V) * I;
    if (sv >= 1.0f) sv = 0.999995f;
    newDistance = (1.0f - sv) * R;
    return true;
}

float OcclusionEvaluator::edgeProfile(const Point3& pe, const Point3& nh, float c, double d,
                                      float k8, float gc, double roomH, float k24,
                                      bool& side) const {
    const float m = ps.unit;
    const float u5 = 5.0f * m;
    side = false;
    const Point3 p1 = pe + nh * u5;
    const Point3 t = Normalize(CrossProd(Ng, nh));
    // A hit surface parallel to the shaded one has no edge direction: its
    // probes would all run along a zero direction and miss, which finds no
    // edge either.
    if (t.x == 0.0f && t.y == 0.0f && t.z == 0.0f) return -1.0f;
    ProbeHit h;
    if (trace(t, p1, c, false, h) || trace(neg(t), p1, c, false, h)) return -1.0f;

    const float miss = 100000.0f * u5;
    const float d1 =
        trace(neg(nh), p1 - t * c, c, false, h) ? static_cast<float>(h.distance) : miss;
    const float d2 =
        trace(neg(nh), p1 + t * c, c, false, h) ? static_cast<float>(h.distance) : miss;

    auto across = [&](const Point3& from, const Point3& dir, float& out) {
        if (!trace(dir, from, c, false, h)) return false;
        out = static_cast<float>(h.distance);
        return out != 0.0f;
    };

    float x;
    if (d1 > u5 / 2.0f && d1 < 2.0f * u5 && d2 > 3.0f * u5) {
        float d4;
        if (!across(pe + t * c - nh * u5, neg(t), d4)) return -1.0f;
        x = d4 / c;
        side = true;
    } else if (d2 > u5 / 2.0f && d2 < 2.0f * u5 && d1 > 3.0f * u5) {
        float d3;
        if (!across(pe - t * c - nh * u5, t, d3)) return -1.0f;
        x = d3 / c;
    } else if (d1 > 3.0f * u5 && d2 > 3.0f * u5 && c >= 100.0f * m) {
        float d3, d4;
        if (!across(pe - t * c - nh * u5, t, d3)) return -1.0f;
        if (!across(pe + t * c - nh * u5, neg(t), d4)) return -1.0f;
        const float Ow = std::max(2.0f * c - d3 - d4, 0.001f);
        if (c > Ow) {
            x = (c - d3) / Ow;
        } else if (d3 >= d4) {
            x = (c - d3) / c;
        } else {
            x = (c - d4) / c;
            side = true;
        }
    } else {
        return -1.0f;
    }
    x = std::min(x, 1.0f);

    const float V = ps.sillVariation;
    const float O1 = k8 * 1500.0f * m;
    const float P1 = std::max(O1 - 300.0f * m, 0.0f);
    float Q = c > 40.0f * m ? std::max((c - 40.0f * m) * 0.5f / c, 0.1f) : 0.1f;
    Q *= static_cast<float>(roomH);
    float cc = (1.0f - V) * 0.5f + V * k24 * (c > 400.0f * m ? 400.0f * m / c : 1.0f);

    const float p = smoothstep(P1, O1, static_cast<float>(d)) * V * 0.5f * gc;
    cc += p;
    Q -= 0.5f * std::fabs(p);

    const float H = static_cast<float>(roomH);
    float S = (1.0f - H) * 0.35f;
    const float lo = cc - Q;
    if (S * 1.1f > lo) S = cc * 0.9f - Q;

    if (x < lo) return smoothstep(S, lo, x);
    if (x <= cc + Q) return 1.0f;
    if (x >= 1.0f - S) return 0.0f;
    const float y = (x - (1.0f - S)) / (cc + Q - (1.0f - S));
    return (3.0f - 2.0f * y) * y * y;
}

}  // namespace vray
}  // namespace patinova
