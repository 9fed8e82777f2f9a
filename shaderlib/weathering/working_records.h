// Per-call working records of the weathering shader, filled once from the
// parameter record at the start of a shading call and handed by reference to
// the probe passes. Plain values; nothing outlives the call.
//
// Thread safety: each shading call owns its records.
#pragma once

#include <cstdint>

#include "mi/mi_shader.h"

namespace patinova {
namespace weathering {

struct ColorRecord {
    miColor occluded;
    miColor unoccluded;
    int samples;
};

struct RadiusRecord {
    float radius;          // "Iradius" x "Iradiustexture" (scene units)
    float radius_texture;  // "Iradiustexture"
    float falloff;         // "Ifalloff", 1 when 0 or less
    float spread;          // "Ispread" x "Ispreadtexture" (degrees)
    float spread_texture;  // "Ispreadtexture"
};

struct BiasRecord {
    int mode;  // "biasMode": bits 0-1 slope mode, bit 2 ignore bump
    miVector bias;
    float horizontal_extension;
    float up_extension;
    float down_extension;
    bool thin;
    float sin_slope_up;
    float sin_slope_down;
};

struct StreakRecord {
    miTag streak_map;
    bool builtin_streak;
    float streak_size;
    bool streak_ao;
    bool streak_io;
    float ao_amount;
    float io_amount;
    float ao_wash_length;  // scene units
    float io_wash_length;  // scene units
    bool object_space;
    int sill_style;
    float sill_variation;
    float sill_width;  // scene units
    float wind_strength;
    miVector wind;
    float sill_spread;
    float sill_length;
    int breakthrough;
    miTag wind_map;
    int strong;
    float wash;
    int more_breakthrough_w;
    int more_breakthrough_world;
    int more_breakthrough_i;
    float more_wash_w;
    float more_wash_i;
    float radius_mult_w;
    float radius_mult_world;
    float radius_mult_i;
    float more_falloff;
    float more_falloff_world;
    float max_at;
    float more_sill;
    bool builtin_wind;
    bool dry_area;
    bool rain_edge;
    miVector horizontal_axis;  // written by a pass that reads it (slope, dry areas)
};

struct HitFilter {
    bool enabled;      // look at the identity of every hit
    bool ignore_same;  // skip hits on the shaded instance
    bool same_only;    // count only hits on the shaded instance
    bool merge;        // hits continuing the shaded surface are skipped
    int ignore_object_id;
};

// Everything one probe pass reads; the pass may also write streak.horizontal_axis,
// may clear the streak flags and may replace bias.bias.
struct PassRecords {
    ColorRecord color;
    RadiusRecord radius;
    BiasRecord bias;
    StreakRecord streak;
    HitFilter filter;
    miVector up;  // up axis in internal space
    miVector p0;  // shading point before the surface offset
    float unit;   // scene length of one millimetre
};

// The whole call: pass records plus what only the pipeline reads.
struct ShadeSettings {
    PassRecords pass;
    std::uint32_t flags;   // "Flags" unmasked
    std::uint32_t flags2;  // "Flags2"
    float surface_offset;  // mm
    int use_file;
    miTag values_in_file;
    float gamma;
    int sill_style;  // style in force after the curved-triangle test
};

}  // namespace weathering
}  // namespace patinova
