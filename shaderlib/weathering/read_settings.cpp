#include "weathering/read_settings.h"

#include <cmath>

#include "common/option_flags.h"
#include "common/wind.h"
#include "mi_binding/mi_eval.h"
#include "weathering/unit_scale.h"

namespace patinova {
namespace weathering {

namespace {

float sine_of_degrees(float g) {
    return std::sin(g * 2.0f * 3.14159f / 360.0f);
}

float clamp1(float v) {
    return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
}

void neutral_streak_settings(StreakRecord& k) {
    k.streak_map = miNULLTAG;
    k.builtin_streak = false;
    k.streak_size = 1.0f;
    k.breakthrough = 0;
    k.wind_map = miNULLTAG;
    k.strong = 0;
    k.wash = 0.0f;
    k.more_breakthrough_w = 0;
    k.more_breakthrough_world = 0;
    k.more_breakthrough_i = 0;
    k.more_wash_w = 0.0f;
    k.more_wash_i = 0.0f;
    k.radius_mult_w = 1.0f;
    k.radius_mult_world = 0.0f;
    k.radius_mult_i = 1.0f;
    k.more_falloff = 0.0f;
    k.more_falloff_world = 0.0f;
    k.max_at = 2000.0f;
    k.more_sill = 0.0f;
    k.builtin_wind = false;
    k.dry_area = false;
    k.rain_edge = false;
}

}  // namespace

bool triangle_is_curved(miState* state) {
    miVector *a = nullptr, *b = nullptr, *c = nullptr;
    if (!mib::mi_tri_vectors(state, miTRI_NORMALS, 0, &a, &b, &c)) return false;
    if (a == nullptr || b == nullptr || c == nullptr) return false;
    const float sum = std::fabs(a->x - b->x) + std::fabs(a->x - c->x) + std::fabs(a->y - b->y) +
                      std::fabs(a->y - c->y) + std::fabs(a->z - b->z) + std::fabs(a->z - c->z);
    return sum > 0.01f;
}

void switch_off_extras(ShadeSettings* s) {
    PassRecords& r = s->pass;
    r.bias.mode &= ~bias_mode::kSlopeMask;
    r.streak.streak_ao = false;
    r.streak.streak_io = false;
    r.streak.sill_style = sill_edge::kOff;
    s->sill_style = sill_edge::kOff;
    s->flags &= ~flags::kMergeObjects;
    r.filter.merge = false;
    r.bias.bias.x = clamp1(r.bias.bias.x);
    r.bias.bias.y = clamp1(r.bias.bias.y);
    r.bias.bias.z = clamp1(r.bias.bias.z);
}

void read_settings(miState* st, const Patinova2Params* p, ShadeSettings* s) {
    using mib::mi_eval_color;
    using mib::mi_eval_integer;
    using mib::mi_eval_scalar;
    using mib::mi_eval_tag;

    // 1. Unit scale.
    store_unit_scale(mi_eval_scalar(st, &p->mm_to_internal));
    const float m = unit_scale();

    PassRecords& r = s->pass;
    r.unit = m;

    // 2. Colours, counts, option words, radius and bias.
    r.color.occluded = mi_eval_color(st, &p->occluded_color);
    r.color.unoccluded = mi_eval_color(st, &p->unoccluded_color);
    r.color.samples = mi_eval_integer(st, &p->samples);
    s->flags = unmask_flags(mi_eval_integer(st, &p->flags));
    s->flags2 = static_cast<std::uint32_t>(mi_eval_integer(st, &p->flags2));
    const std::uint32_t F = s->flags;

    const float iradius = mi_eval_scalar(st, &p->iradius);
    r.radius.radius_texture = mi_eval_scalar(st, &p->iradius_texture);
    r.radius.radius = iradius * r.radius.radius_texture;
    const float falloff = mi_eval_scalar(st, &p->ifalloff);
    r.radius.falloff = falloff <= 0.0f ? 1.0f : falloff;
    const float ispread = mi_eval_scalar(st, &p->ispread);
    r.radius.spread_texture = mi_eval_scalar(st, &p->ispread_texture);
    r.radius.spread = ispread * r.radius.spread_texture;

    r.bias.mode = mi_eval_integer(st, &p->bias_mode);
    r.bias.bias.x = mi_eval_scalar(st, &p->bias_x);
    r.bias.bias.y = mi_eval_scalar(st, &p->bias_y);
    r.bias.bias.z = mi_eval_scalar(st, &p->bias_z);
    r.bias.horizontal_extension = mi_eval_scalar(st, &p->horizontal_extension);
    r.bias.up_extension = mi_eval_scalar(st, &p->up_extension);
    r.bias.down_extension = mi_eval_scalar(st, &p->down_extension);
    r.bias.thin = (F & flags::kOptimizeThin) != 0;

    // 3. Slope sines; 1.001 is above any sine, so the slope test never passes.
    if ((r.bias.mode & bias_mode::kSlopeMask) != 0) {
        r.bias.sin_slope_down = sine_of_degrees(mi_eval_scalar(st, &p->slope_degree_down));
        r.bias.sin_slope_up = sine_of_degrees(mi_eval_scalar(st, &p->slope_degree_up));
    } else {
        r.bias.sin_slope_down = 1.001f;
        r.bias.sin_slope_up = 1.001f;
    }

    // 4. Filters and output mode.
    r.filter.ignore_object_id = mi_eval_integer(st, &p->ignore_object_id);
    s->surface_offset = mi_eval_scalar(st, &p->surface_offset);
    s->use_file = mi_eval_integer(st, &p->use_file);
    s->values_in_file = s->use_file == reuse_mode::kReadImage ? mi_eval_tag(st, &p->values_in_file)
                                                              : static_cast<miTag>(miNULLTAG);
    s->gamma = mi_eval_scalar(st, &p->max_gamma);

    // 5. Streak amounts and wash lengths.
    StreakRecord& k = r.streak;
    k.streak_ao = (F & flags::kStreakForAO) != 0;
    k.streak_io = (F & flags::kStreakForIO) != 0;
    if (k.streak_ao) {
        k.ao_amount = mi_eval_scalar(st, &p->streak_ao_amount);
        k.ao_wash_length = mi_eval_scalar(st, &p->streak_ao_len) * 10.0f * m;
    } else {
        k.ao_amount = 0.0f;
        k.ao_wash_length = 0.0f;
    }
    if (k.streak_io) {
        k.io_amount = mi_eval_scalar(st, &p->streak_io_amount);
        k.io_wash_length = mi_eval_scalar(st, &p->streak_io_len) * 10.0f * m;
    } else {
        k.io_amount = 0.0f;
        k.io_wash_length = 0.0f;
    }
    k.object_space = (F & flags::kRotateWObjectSpace) != 0;
    k.horizontal_axis = miVector{0.0f, 0.0f, 0.0f};

    // 6. Streak and wind settings.
    const bool any_streak = k.streak_ao || k.streak_io;
    neutral_streak_settings(k);
    if (any_streak) {
        k.streak_map = p->streak_map;
        k.wind_map = p->wind_map;
        k.builtin_streak = (F & flags::kStreakUseBuiltin) != 0;
        k.streak_size = mi_eval_scalar(st, &p->streak_size);
        k.breakthrough = mi_eval_integer(st, &p->breakthrough);
        k.wash = mi_eval_scalar(st, &p->wash);
        k.strong = mi_eval_integer(st, &p->strong);
        k.more_breakthrough_w = mi_eval_integer(st, &p->more_breakthrough_w);
        k.more_breakthrough_world = mi_eval_integer(st, &p->more_breakthrough_world);
        k.more_breakthrough_i = mi_eval_integer(st, &p->more_breakthrough_i);
        k.more_wash_w = mi_eval_scalar(st, &p->more_wash_w);
        k.more_wash_i = mi_eval_scalar(st, &p->more_wash_i);
        k.radius_mult_w = mi_eval_scalar(st, &p->radius_mult_w);
        k.radius_mult_world = mi_eval_scalar(st, &p->radius_mult_world);
        k.radius_mult_i = mi_eval_scalar(st, &p->radius_mult_i);
        k.more_falloff = mi_eval_scalar(st, &p->more_falloff);
        k.more_falloff_world = mi_eval_scalar(st, &p->more_falloff_world);
        k.max_at = mi_eval_scalar(st, &p->max_at);
        k.more_sill = mi_eval_scalar(st, &p->more_sill);
        k.builtin_wind = (s->flags2 & flags2::kUseBuiltinWindMap) != 0;
        k.dry_area = (s->flags2 & flags2::kDryArea) != 0;
        k.rain_edge = (F & flags::kRainEdge) != 0;
    }

    // 7. Sill settings and wind.
    k.sill_style = mi_eval_integer(st, &p->sill_edge);
    k.sill_variation = 0.0f;
    k.sill_width = 0.0f;
    k.wind_strength = 0.0f;
    k.wind = miVector{0.0f, 0.0f, 0.0f};
    k.sill_spread = 0.0f;
    k.sill_length = 0.0f;
    if (k.sill_style != sill_edge::kOff || any_streak) {
        k.sill_variation = mi_eval_scalar(st, &p->sill_variation);
        k.sill_width = mi_eval_scalar(st, &p->sill_width) * 10.0f * m;
        const Wind w = decode_wind(mi_eval_integer(st, &p->wind_direction));
        k.wind_strength = w.strength;
        k.wind = miVector{w.dir[0], w.dir[1], w.dir[2]};
        k.sill_spread = mi_eval_scalar(st, &p->sill_spread);
        k.sill_length = mi_eval_scalar(st, &p->sill_length);
    }
    s->sill_style = k.sill_style;

    r.filter.ignore_same = (F & flags::kIgnoreSameObject) != 0;
    r.filter.same_only = (F & flags::kUseSameObjectOnly) != 0;
    r.filter.merge = (F & flags::kMergeObjects) != 0;

    // 8. Curved triangles.
    if ((F & flags::kSkipCurved) != 0 && triangle_is_curved(st)) switch_off_extras(s);

    // 9. Hit filter.
    r.filter.enabled = r.filter.ignore_object_id != 0 || r.filter.ignore_same ||
                       r.filter.same_only || r.filter.merge || s->sill_style != sill_edge::kOff;

    r.up = miVector{0.0f, 0.0f, 1.0f};
    r.p0 = st->point;
}

}  // namespace weathering
}  // namespace patinova
