// The settings of one shading call of the weathering model, as both
// deliverables fill them: the shader library from its parameter record
// (shaderlib/weathering/read_settings), the map from its render-time block
// snapshot and the shade context (plugin/vray/render_settings).
//
// One naming and one unit convention: lengths in scene units (the reader
// converts centimetres and millimetres with the unit), percentages as
// fractions, angles of spread in degrees, the slope angles as sines. The
// record is generic over the deliverable's vector type V (miVector, Point3),
// colour type C and sub-map handle M (a shader tag, a Texmap pointer; M{}
// is "no map"). It has no default member values, so that it stays trivial
// (the shader library keeps one per thread without a guard);
// neutral_settings() gives the values of a record that nothing was read into.
//
// Thread safety: plain values owned by one shading call.
#pragma once

#include "common/option_flags.h"

namespace patinova {
namespace model {

template <class C>
struct ColorSettings {
    C occluded;
    C unoccluded;
    int samples;
};

struct RadiusSettings {
    float radius;          // reach R (scene units), the radius times its map
    float radius_texture;  // the radius map's value (1 without)
    float falloff;         // exponent F
    float spread;          // degrees, the spread times its map; negative: flat cone
    float spread_texture;  // the spread map's value (1 without)
};

template <class V>
struct BiasSettings {
    int mode;  // bits 0-1 follow-up slope, bit 2 ignore bump
    V bias;
    float horizontal_extension;
    float up_extension;
    float down_extension;
    bool thin;           // optimise thin surfaces
    float sin_slope_up;  // 1.001 (above any sine) when no slope is followed
    float sin_slope_down;
};

template <class V, class M>
struct StreakSettings {
    M streak_map;
    bool builtin_streak;
    float streak_size;  // centimetres (the cell sizes scale it by the unit)
    bool streak_ao;
    bool streak_io;
    float ao_amount;
    float io_amount;
    float ao_wash_length;  // scene units
    float io_wash_length;  // scene units
    bool object_space;     // streaks, wind and sill noise in object space
    int sill_style;        // 0 off, 1 add, 2 clean
    float sill_variation;
    float sill_width;  // scene units
    float wind_strength;
    V wind;             // wind direction
    float sill_spread;  // degrees
    float sill_length;  // scene units
    int breakthrough;
    M wind_map;
    int strong;
    float wash;
    int more_breakthrough_w;      // by the wind
    int more_breakthrough_world;  // by the world
    int more_breakthrough_i;      // by the object id
    float more_wash_w;
    float more_wash_i;
    float radius_mult_w;
    float radius_mult_world;
    float radius_mult_i;
    float more_falloff;
    float more_falloff_world;
    float max_at;  // scene units
    float more_sill;
    bool builtin_wind;
    bool dry_area;
    bool rain_edge;
    V horizontal_axis;  // written by a pass that reads it (slope, dry areas)
};

struct HitFilterSettings {
    bool enabled;      // look at the identity of every hit
    bool ignore_same;  // skip hits on the shaded instance
    bool same_only;    // count only hits on the shaded instance
    bool merge;        // hits continuing the shaded surface are skipped
    int ignore_object_id;
    int use_other_id_only;  // count only hits on this object id (0: any)
};

// Everything one probe pass reads; the pass may also write
// streak.horizontal_axis, may clear the streak flags and may replace
// bias.bias.
template <class V, class C, class M>
struct WeatheringSettings {
    ColorSettings<C> color;
    RadiusSettings radius;
    BiasSettings<V> bias;
    StreakSettings<V, M> streak;
    HitFilterSettings filter;
    V up;        // up axis, in the space the probes run in
    V p0;        // shading point before the surface offset
    float unit;  // scene length of one millimetre
};

// The streak and wind values of a record without streaks.
template <class V, class M>
void neutral_streak_settings(StreakSettings<V, M>& k) {
    k.streak_map = M{};
    k.builtin_streak = false;
    k.streak_size = 1.0f;
    k.breakthrough = 0;
    k.wind_map = M{};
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

// A record nothing was read into: no reach, falloff 1, no slope, no
// extensions, no streaks, sill edges or filters, up along +z, unit 1.
template <class V, class C, class M>
WeatheringSettings<V, C, M> neutral_settings() {
    WeatheringSettings<V, C, M> s{};
    s.radius.falloff = 1.0f;
    s.radius.radius_texture = 1.0f;
    s.radius.spread_texture = 1.0f;
    s.bias.horizontal_extension = 1.0f;
    s.bias.up_extension = 1.0f;
    s.bias.down_extension = 1.0f;
    s.bias.sin_slope_up = 1.001f;
    s.bias.sin_slope_down = 1.001f;
    neutral_streak_settings(s.streak);
    s.up = V{0.0f, 0.0f, 1.0f};
    s.unit = 1.0f;
    return s;
}

// On a curved, smoothed triangle (common/curved_triangle.h) slope
// following, streaks, sill edges and merging are switched off for the point
// and each bias component is clamped to -1 .. 1.
template <class V, class C, class M>
void switch_off_extras(WeatheringSettings<V, C, M>* s) {
    s->bias.mode &= ~bias_mode::kSlopeMask;
    s->streak.streak_ao = false;
    s->streak.streak_io = false;
    s->streak.sill_style = sill_edge::kOff;
    s->filter.merge = false;
    auto clamp1 = [](float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); };
    s->bias.bias = V{clamp1(s->bias.bias.x), clamp1(s->bias.bias.y), clamp1(s->bias.bias.z)};
}

}  // namespace model
}  // namespace patinova
