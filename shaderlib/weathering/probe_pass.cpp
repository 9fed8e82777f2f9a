#include "weathering/probe_pass.h"

#include <algorithm>
#include <cmath>

#include "common/option_flags.h"
#include "common/weathering/hit_value.h"
#include "common/weathering/pass_setup.h"
#include "common/weathering/rounding.h"
#include "common/weathering/slope_test.h"
#include "mi_binding/mi_binding.h"
#include "weathering/probe_march.h"
#include "weathering/streak_model.h"
#include "weathering/vector_ops.h"

namespace patinova {
namespace weathering {

namespace {

// The normal without bump: the interpolated vertex normal at the barycentric
// coordinates, turned into internal space. False when there are no vertex
// normals.
bool unbumped_normal(miState* state, miVector* out) {
    miVector *na = nullptr, *nb = nullptr, *nc = nullptr;
    if (!mib::mi_tri_vectors(state, miTRI_NORMALS, 0, &na, &nb, &nc)) return false;
    if (na == nullptr || nb == nullptr || nc == nullptr) return false;
    const miVector n =
        normalize(*na * state->bary[0] + *nb * state->bary[1] + *nc * state->bary[2]);
    mib::mi_normal_from_object(state, out, &n);
    // The vertex normals face the way the triangle is wound; the state's
    // normals face the ray. On a back face the unbumped normal is turned
    // around with them, so that Ignore Bump probes the side that is seen.
    if (dot(*out, state->normal_geom) < 0.0f) *out = -*out;
    return true;
}

}  // namespace

float probe_pass(miState* state, bool inside, PassRecords* rec, KeptFalloff* falloff) {
    RadiusRecord& rr = rec->radius;
    BiasRecord& br = rec->bias;
    StreakRecord& k = rec->streak;
    const miVector& U = rec->up;
    const miVector Ng = state->normal_geom;
    const float R = rr.radius;
    const float m = rec->unit;

    // 1. Spread fraction (negative selects the flat cone), streak kind,
    // length and amount, extension flags.
    const model::PassSetup setup = model::pass_setup(*rec, inside);
    const float s = setup.spread;
    const bool flat = setup.flat;

    // 2. Kept normal and origin.
    const miVector saved_normal = state->normal;
    const miVector O = state->point;

    // 3. Ignore bump.
    if ((br.mode & bias_mode::kIgnoreBump) != 0) {
        miVector n;
        if (unbumped_normal(state, &n)) state->normal = n;
    }

    // 4. Horizontal axis, read by the follow-up slope and the dry factor
    // only (two square roots and three quotients otherwise spent).
    const int slope_mode = br.mode & bias_mode::kSlopeMask;
    const bool dry_areas = (inside ? k.streak_io : k.streak_ao) && k.dry_area;
    miVector Ha{0.0f, 0.0f, 0.0f};
    if (slope_mode != 0 || dry_areas) {
        Ha = horizontal_axis(U, Ng);
        k.horizontal_axis = Ha;
    }

    // 5. Follow-up slope.
    if (slope_mode != 0) {
        const model::SlopeResult<miVector> slope =
            model::slope_test<model::Normalization::kQuotient>(slope_mode, U, Ng, Ha,
                                                               br.sin_slope_up, br.sin_slope_down);
        if (slope.outcome != model::SlopeOutcome::kSample) {
            // A level surface has no streaks for the rest of the call.
            if (slope.outcome == model::SlopeOutcome::kLevel) {
                k.streak_ao = false;
                k.streak_io = false;
            }
            state->normal = saved_normal;
            return 0.0f;
        }
        if (slope.replace_bias) br.bias = slope.bias;
    }

    // 6. Cone axis.
    const miVector A0 = normalize(inside ? state->normal + br.bias : state->normal - br.bias);
    state->normal = A0;

    // 7. Streak set-up.
    const StreakKind kind = setup.kind;
    const bool streaks = setup.streaks;
    // Without the built-in ramp or a wind map the wind values are zero.
    const bool any_wind = k.builtin_wind || k.wind_map != miNULLTAG;

    // 8. Ray falloff of the probes.
    {
        double start = static_cast<double>(R * setup.extension), stop = start;
        if (mib::mi_ray_falloff(state, &start, &stop) && !falloff->kept) {
            *falloff = KeptFalloff{true, start, stop};
        }
    }

    // 9. Flat cone basis.
    miVector b1{0.0f, 0.0f, 0.0f}, b2{0.0f, 0.0f, 0.0f};
    if (flat) {
        const model::ConeBasis<miVector> basis =
            model::flat_cone_basis<model::Normalization::kQuotient>(A0);
        b1 = basis.b1;
        b2 = basis.b2;
    }

    // 10. Samples.
    const float dmax = (k.radius_mult_world + 1.0f) * R;
    float S = 0.0f;
    int C = 0;
    const miUint n_samples = rec->color.samples > 0 ? static_cast<miUint>(rec->color.samples) : 0;
    int counter = 0;
    LabelCache labels;
    // Directions are drawn a batch at a time before the batch's probes: the
    // draws are independent of one another, so the processor overlaps their
    // arithmetic instead of waiting on each between two probes. Nothing a
    // probe does changes the sampler or the cone axis, so the directions are
    // the ones drawn one by one.
    constexpr miUint kBatch = 16;
    miVector batch[kBatch];
    float bx[kBatch], by[kBatch], bz[kBatch];
    bool sampler_done = false;
    for (miUint first = 0; first < n_samples && !sampler_done; first += kBatch) {
        const miUint want = std::min(kBatch, n_samples - first);
        miUint drawn = 0;
        for (; drawn < want; ++drawn) {
            double u[2] = {0.0, 0.0};
            if (!mib::mi_sample(u, &counter, state, 2, &n_samples)) {
                sampler_done = true;
                break;
            }
            miVector dir;
            if (flat) {
                const double a = u[0] * 6.28318;
                const double L = (u[1] * 0.8 + 0.2) * s + 0.025;
                const float ca = static_cast<float>(std::cos(a));
                const float sa = static_cast<float>(std::sin(a));
                dir = add_scaled((b2 * ca + b1 * sa) * (1.0f - s), A0, L);
            } else {
                miVector diffuse{0.0f, 0.0f, 0.0f};
                mib::mi_reflection_dir_diffuse_x(&diffuse, state, u);
                dir = diffuse * s + A0 * (1.0f - s);
            }
            bx[drawn] = dir.x;
            by[drawn] = dir.y;
            bz[drawn] = dir.z;
        }
        // The batch normalised together, so that the square roots and
        // quotients of its directions go side by side.
        normalize_each(bx, by, bz, drawn);
        for (miUint j = 0; j < drawn; ++j)
            batch[j] = inside ? miVector{-bx[j], -by[j], -bz[j]} : miVector{bx[j], by[j], bz[j]};
        for (miUint j = 0; j < drawn; ++j) {
            // Passed to the renderer where it was stored a while ago, so the
            // renderer's wide loads of it need no forwarding from fresh stores.
            const miVector& dir = batch[j];
            if (inside) {
                if (dot(dir, Ng) > 0.0f) continue;
            } else if (dot(dir, Ng) < 0.0f) {
                continue;
            }
            C += 1;

            // A radius of 0 reaches nothing. The renderer reads a ray falloff
            // of 0 as no limit, so no probe is shot.
            if (!(R > 0.0f)) continue;
            MarchHit hit;
            if (!probe_with_filters(state, dir, O, dmax, *rec, &hit, &labels)) continue;
            const miVector Nh = state->child->normal_geom;
            const float l = model::extension_factor(setup, br, U, Ng, Nh, dir);
            // The streak sample may move the child's point into object space;
            // the wind values and the dry probe see it there.
            const StreakSample ss = (streaks && kind != StreakKind::kNone)
                                        ? streak_sample(kind, k, state, m)
                                        : kNoStreak;
            const WindValues wind = any_wind ? wind_values(k, state) : WindValues{0.0f, 0.0f, 0.0f};
            const model::HitTerms terms{hit.dist, hit.thin_weight, hit.var, ss, wind};
            S += model::hit_value<model::ShaderRounding>(*rec, setup, l, terms, [&](float mx) {
                return dry_factor(state, Ng, state->child->point, dir, hit.probe_dist, mx, ss.b, k,
                                  U, m);
            });
        }
    }

    // 11. Mean over the directions that count.
    if (C <= 0) C = 1;
    float value = S / static_cast<float>(C);
    if (flat) value *= 2.0f;
    state->normal = saved_normal;
    return value;
}

}  // namespace weathering
}  // namespace patinova
