#include "weathering/shading_pipeline.h"

#include <cstdint>

#include "common/option_flags.h"
#include "common/weathering/model_constants.h"
#include "common/weathering/sill_growth.h"
#include "mi_binding/mi_binding.h"
#include "weathering/combine.h"
#include "weathering/framebuffer.h"
#include "weathering/probe_pass.h"
#include "weathering/read_settings.h"
#include "weathering/vector_ops.h"
#include "weathering/working_records.h"

namespace patinova {
namespace weathering {

namespace {

// The product is formed in unsigned arithmetic, so it wraps instead of overflowing, and is then
// read as a signed 32-bit value so the seed does not depend on the width of long. Sample 100000
// with factor 34429 gives 3442900000, which becomes -852067296.
long pass_seed(const miState* state, std::uint32_t factor) {
    return static_cast<long>(static_cast<std::int32_t>(state->sample_id * factor));
}

// Runs one pass from the point moved by offset along (or against) the normal.
float run_pass(miState* state, PassRecords* rec, bool inside, float offset, std::uint32_t seed,
               KeptFalloff* falloff) {
    const miVector kept = state->point;
    state->point = kept + state->normal * (inside ? -offset : offset);
    // Seeding right before the probes ties a pass's random sequence to the sample and its own
    // factor, not to how many numbers an earlier pass drew.
    mib::mi_srandom(pass_seed(state, seed));
    const float v = probe_pass(state, inside, rec, falloff);
    state->point = kept;
    return v;
}

}  // namespace

void shade_patinova2(miColor* result, miState* state, const Patinova2Params* params) {
    // Steps 1-9.
    ShadeSettings s;
    read_settings(state, params, &s);
    PassRecords& rec = s.pass;
    const float m = rec.unit;

    // 10. Kept normal.
    const miVector kept_normal = state->normal;

    // 11. Shadow rays and displacement.
    if (state->type == miRAY_SHADOW || state->type == miRAY_DISPLACE) {
        *result = miColor{0.0f, 0.0f, 0.0f, 0.0f};
        return;
    }

    // 12. Object space.
    if ((s.flags & flags::kRotateWObjectSpace) != 0) {
        const miVector up = rec.up, bias = rec.bias.bias, wind = rec.streak.wind;
        mib::mi_vector_from_object(state, &rec.up, &up);
        mib::mi_vector_from_object(state, &rec.bias.bias, &bias);
        if (s.sill_style != sill_edge::kOff) {
            mib::mi_vector_from_object(state, &rec.streak.wind, &wind);
        }
    }

    const bool ao_on = (s.flags & flags::kAmbientOcclusion) != 0;
    const bool io_on = (s.flags & flags::kInsideOcclusion) != 0;

    // 13. Reuse of a stored false-colour image.
    if (s.use_file == reuse_mode::kReadImage && s.values_in_file != miNULLTAG) {
        miColor texel{0.0f, 0.0f, 0.0f, 0.0f};
        float u = 0.0f, v = 0.0f;
        if (state->camera != nullptr && state->camera->x_resolution > 0 &&
            state->camera->y_resolution > 0) {
            u = state->raster_x / static_cast<float>(state->camera->x_resolution);
            v = state->raster_y / static_cast<float>(state->camera->y_resolution);
        }
        miVector coord{u, v, 0.0f};
        mib::mi_lookup_color_texture(&texel, state, s.values_in_file, &coord);
        const float occ = reuse_occlusion(texel.r, texel.g, s.gamma, ao_on, io_on);
        *result = blend(rec.color.unoccluded, rec.color.occluded, occ);
        return;
    }

    // 14. Ray falloff and environment. The falloff is set by each pass
    // before its first probe, and nothing probes in between, so the call's
    // falloff is kept by the first pass that sets one (instead of a falloff
    // set here first that no probe would see).
    KeptFalloff falloff;
    const miTag kept_environment = state->environment;
    if (state->type == miRAY_ENVIRONMENT && state->camera != nullptr) {
        state->environment = state->camera->environment;
    }
    float sill = 0.0f, io = 0.0f, ao = 0.0f;
    const float offset = s.surface_offset * m;

    // 15. Sill-edge pass.
    if (rec.streak.sill_style != sill_edge::kOff) {
        const RadiusRecord kept_radius = rec.radius;
        model::grow_sill_pass(state->point.z, &rec);
        sill = run_pass(state, &rec, false, offset, model::kSillPassSeed, &falloff);
        rec.radius.radius = kept_radius.radius;
        rec.radius.spread = kept_radius.spread;
        rec.streak.sill_style = sill_edge::kOff;
    }

    // 16. Inner pass.
    if (io_on) io = run_pass(state, &rec, true, offset, model::kInnerPassSeed, &falloff);

    // 17. Outer pass.
    if (ao_on) ao = run_pass(state, &rec, false, offset, model::kOuterPassSeed, &falloff);

    const miColor false_colour{ao, io, sill, 0.0f};

    // 18. False colour to the framebuffer.
    if (s.use_file == reuse_mode::kTraceAndValues) put_patinova_framebuffer(state, false_colour);

    // 19-20. Combination and result.
    if (s.use_file == reuse_mode::kFalseColour) {
        *result = false_colour;
    } else {
        const float v = combine_occlusion(ao, io, sill, s.sill_style);
        *result = blend(rec.color.unoccluded, rec.color.occluded, v);
        if (s.use_file == reuse_mode::kTraceAndColour) put_patinova_framebuffer(state, *result);
    }

    // 21. Restore.
    state->environment = kept_environment;
    state->normal = kept_normal;
    if (falloff.kept) mib::mi_ray_falloff(state, &falloff.start, &falloff.stop);
}

}  // namespace weathering
}  // namespace patinova
