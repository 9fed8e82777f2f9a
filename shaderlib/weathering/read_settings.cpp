#include "weathering/read_settings.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "common/curved_triangle.h"
#include "common/option_flags.h"
#include "common/wind.h"
#include "mi_binding/mi_eval.h"

namespace patinova {
namespace weathering {

namespace {

float sine_of_degrees(float g) {
    return std::sin(g * 2.0f * 3.14159f / 360.0f);
}

}  // namespace

bool triangle_is_curved(miState* state) {
    miVector *a = nullptr, *b = nullptr, *c = nullptr;
    if (!mib::mi_tri_vectors(state, miTRI_NORMALS, 0, &a, &b, &c)) return false;
    if (a == nullptr || b == nullptr || c == nullptr) return false;
    const float na[3] = {a->x, a->y, a->z}, nb[3] = {b->x, b->y, b->z}, nc[3] = {c->x, c->y, c->z};
    return patinova::triangle_is_curved(na, nb, nc);
}

void switch_off_extras(ShadeSettings* s) {
    model::switch_off_extras(&s->pass);
    s->sill_style = sill_edge::kOff;
    s->flags &= ~flags::kMergeObjects;
}

namespace {

// The stored values as they are: for a record with no shader attached.
struct StoredValues {
    template <class T>
    T operator()(const T* param) const {
        return *param;
    }
};

// True when a shader is attached to some word of the record (as
// mib::ParamReader finds attachments: words of the state's shader's record).
bool any_attached(const miState* st, const Patinova2Params* p) {
    const miFunction* fn = st->shader;
    if (fn == nullptr || fn->attached == nullptr || fn->params == nullptr) return false;
    const char* base = static_cast<const char*>(fn->params);
    const char* first = reinterpret_cast<const char*>(p);
    const char* last = first + sizeof(Patinova2Params);
    // The words of the record that lie within the shader's record.
    const char* from = first > base ? first : base;
    const char* to = last < base + fn->params_size ? last : base + fn->params_size;
    if (from >= to) return false;
    const miTag* words = fn->attached + static_cast<std::size_t>(from - base) / 4;
    const std::size_t n =
        (static_cast<std::size_t>(to - base) + 3) / 4 - static_cast<std::size_t>(from - base) / 4;
    miTag any = 0;
    for (std::size_t i = 0; i < n; ++i) any |= words[i];
    return any != miNULLTAG;
}

// Steps 2-7: everything the record and the unit scale m decide; the state
// is not read.
template <class Eval>
void read_record(const Patinova2Params* p, float m, ShadeSettings* s, const Eval& ev) {
    PassRecords& r = s->pass;
    r.unit = m;

    // 2. Colours, counts, option words, radius and bias.
    r.color.occluded = ev(&p->occluded_color);
    r.color.unoccluded = ev(&p->unoccluded_color);
    r.color.samples = ev(&p->samples);
    s->flags = unmask_flags(ev(&p->flags));
    s->flags2 = static_cast<std::uint32_t>(ev(&p->flags2));
    const std::uint32_t F = s->flags;

    const float iradius = ev(&p->iradius);
    r.radius.radius_texture = ev(&p->iradius_texture);
    r.radius.radius = iradius * r.radius.radius_texture;
    const float falloff = ev(&p->ifalloff);
    r.radius.falloff = falloff <= 0.0f ? 1.0f : falloff;
    const float ispread = ev(&p->ispread);
    r.radius.spread_texture = ev(&p->ispread_texture);
    r.radius.spread = ispread * r.radius.spread_texture;

    r.bias.mode = ev(&p->bias_mode);
    r.bias.bias.x = ev(&p->bias_x);
    r.bias.bias.y = ev(&p->bias_y);
    r.bias.bias.z = ev(&p->bias_z);
    r.bias.horizontal_extension = ev(&p->horizontal_extension);
    r.bias.up_extension = ev(&p->up_extension);
    r.bias.down_extension = ev(&p->down_extension);
    r.bias.thin = (F & flags::kOptimizeThin) != 0;

    // 3. Slope sines; 1.001 is above any sine, so the slope test never passes.
    if ((r.bias.mode & bias_mode::kSlopeMask) != 0) {
        r.bias.sin_slope_down = sine_of_degrees(ev(&p->slope_degree_down));
        r.bias.sin_slope_up = sine_of_degrees(ev(&p->slope_degree_up));
    } else {
        r.bias.sin_slope_down = 1.001f;
        r.bias.sin_slope_up = 1.001f;
    }

    // 4. Filters and output mode.
    r.filter.ignore_object_id = ev(&p->ignore_object_id);
    s->surface_offset = ev(&p->surface_offset);
    s->use_file = ev(&p->use_file);
    s->values_in_file = s->use_file == reuse_mode::kReadImage ? ev(&p->values_in_file)
                                                              : static_cast<miTag>(miNULLTAG);
    s->gamma = ev(&p->max_gamma);

    // 5. Streak amounts and wash lengths.
    StreakRecord& k = r.streak;
    k.streak_ao = (F & flags::kStreakForAO) != 0;
    k.streak_io = (F & flags::kStreakForIO) != 0;
    if (k.streak_ao) {
        k.ao_amount = ev(&p->streak_ao_amount);
        k.ao_wash_length = ev(&p->streak_ao_len) * 10.0f * m;
    } else {
        k.ao_amount = 0.0f;
        k.ao_wash_length = 0.0f;
    }
    if (k.streak_io) {
        k.io_amount = ev(&p->streak_io_amount);
        k.io_wash_length = ev(&p->streak_io_len) * 10.0f * m;
    } else {
        k.io_amount = 0.0f;
        k.io_wash_length = 0.0f;
    }
    k.object_space = (F & flags::kRotateWObjectSpace) != 0;
    k.horizontal_axis = miVector{0.0f, 0.0f, 0.0f};

    // 6. Streak and wind settings.
    const bool any_streak = k.streak_ao || k.streak_io;
    model::neutral_streak_settings(k);
    if (any_streak) {
        k.streak_map = p->streak_map;
        k.wind_map = p->wind_map;
        k.builtin_streak = (F & flags::kStreakUseBuiltin) != 0;
        k.streak_size = ev(&p->streak_size);
        k.breakthrough = ev(&p->breakthrough);
        k.wash = ev(&p->wash);
        k.strong = ev(&p->strong);
        k.more_breakthrough_w = ev(&p->more_breakthrough_w);
        k.more_breakthrough_world = ev(&p->more_breakthrough_world);
        k.more_breakthrough_i = ev(&p->more_breakthrough_i);
        k.more_wash_w = ev(&p->more_wash_w);
        k.more_wash_i = ev(&p->more_wash_i);
        k.radius_mult_w = ev(&p->radius_mult_w);
        k.radius_mult_world = ev(&p->radius_mult_world);
        k.radius_mult_i = ev(&p->radius_mult_i);
        k.more_falloff = ev(&p->more_falloff);
        k.more_falloff_world = ev(&p->more_falloff_world);
        k.max_at = ev(&p->max_at);
        k.more_sill = ev(&p->more_sill);
        k.builtin_wind = (s->flags2 & flags2::kUseBuiltinWindMap) != 0;
        k.dry_area = (s->flags2 & flags2::kDryArea) != 0;
        k.rain_edge = (F & flags::kRainEdge) != 0;
    }

    // 7. Sill settings and wind.
    k.sill_style = ev(&p->sill_edge);
    k.sill_variation = 0.0f;
    k.sill_width = 0.0f;
    k.wind_strength = 0.0f;
    k.wind = miVector{0.0f, 0.0f, 0.0f};
    k.sill_spread = 0.0f;
    k.sill_length = 0.0f;
    if (k.sill_style != sill_edge::kOff || any_streak) {
        k.sill_variation = ev(&p->sill_variation);
        k.sill_width = ev(&p->sill_width) * 10.0f * m;
        const Wind w = decode_wind(ev(&p->wind_direction));
        k.wind_strength = w.strength;
        k.wind = miVector{w.dir[0], w.dir[1], w.dir[2]};
        k.sill_spread = ev(&p->sill_spread);
        k.sill_length = ev(&p->sill_length);
    }
    s->sill_style = k.sill_style;

    r.filter.ignore_same = (F & flags::kIgnoreSameObject) != 0;
    r.filter.same_only = (F & flags::kUseSameObjectOnly) != 0;
    r.filter.merge = (F & flags::kMergeObjects) != 0;
    r.filter.use_other_id_only = 0;
    r.up = miVector{0.0f, 0.0f, 1.0f};
}

// Steps 8-9 and the state's own values.
void read_state(miState* st, ShadeSettings* s) {
    PassRecords& r = s->pass;
    // 8. Curved triangles.
    if ((s->flags & flags::kSkipCurved) != 0 && triangle_is_curved(st)) switch_off_extras(s);

    // 9. Hit filter.
    r.filter.enabled = r.filter.ignore_object_id != 0 || r.filter.ignore_same ||
                       r.filter.same_only || r.filter.merge || s->sill_style != sill_edge::kOff;
    r.p0 = st->point;
}

// The settings of the last record read straight on this thread, before the
// state's part. A record with no shader attached decides them by its bytes
// and the unit scale alone, and a frame shades the same record at almost
// every sample, so the next call with equal bytes and an equal unit scale
// copies them instead of reading the record again. Trivial and zero-filled
// at thread start (not valid), so it needs no guard or destructor.
struct SettingsCache {
    bool valid;
    std::uint32_t unit_bits;
    unsigned char record[sizeof(Patinova2Params)];
    ShadeSettings settings;
};
thread_local SettingsCache t_settings;

// The calling thread's cache. Out of line, so that a call looks the thread's
// block up once: with the address in view, a compiler looks it up again (a
// call into the runtime in a loaded library) at every use.
__attribute__((noinline)) SettingsCache* thread_settings() {
    return &t_settings;
}

std::uint32_t bits_of(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

std::uint64_t load8(const unsigned char* b) {
    std::uint64_t v;
    std::memcpy(&v, b, sizeof v);
    return v;
}

// The words of the attachment table that belong to the record, when the
// record lies wholly within the state's shader's record, word aligned;
// nullptr otherwise (any_attached then decides).
const miTag* record_words(const miState* st, const Patinova2Params* p) {
    const miFunction* fn = st->shader;
    if (fn == nullptr || fn->attached == nullptr || fn->params == nullptr) return nullptr;
    const char* base = static_cast<const char*>(fn->params);
    const char* first = reinterpret_cast<const char*>(p);
    if (first < base || static_cast<std::size_t>(first - base) % 4 != 0) return nullptr;
    const std::size_t at = static_cast<std::size_t>(first - base);
    if (at > fn->params_size || fn->params_size - at < sizeof(Patinova2Params)) return nullptr;
    return fn->attached + at / 4;
}

struct RecordSweep {
    bool attached;  // a shader is attached to some word of the record
    bool same;      // the record's bytes equal the cached ones
};

// The usual layout: one sweep over the record, the cached record and the
// record's words of the attachment table. Out of line, so that the compiler
// finishes the sweep before the branch on its results (folded into the
// caller, the loads of the record are kept for one branch and spilled).
__attribute__((noinline)) RecordSweep sweep_record(const Patinova2Params* p,
                                                   const unsigned char* cached,
                                                   const miTag* words) {
    static_assert(sizeof(Patinova2Params) % 8 == 0, "swept eight bytes at a time");
    const unsigned char* a = reinterpret_cast<const unsigned char*>(p);
    const unsigned char* w = reinterpret_cast<const unsigned char*>(words);
    std::uint64_t diff = 0, any = 0;
    for (std::size_t i = 0; i < sizeof(Patinova2Params); i += 8) {
        diff |= load8(a + i) ^ load8(cached + i);
        any |= load8(w + i);
    }
    return {any != 0, diff == 0};
}

// Byte equality and copy of small records in line, in pieces a compiler
// turns into vector loads and stores. A library memcmp is a call, and a plain
// copy of this size becomes a string instruction whose start-up costs more
// than the copy itself.
bool same_bytes(const void* a, const void* b, std::size_t n) {
    const unsigned char* x = static_cast<const unsigned char*>(a);
    const unsigned char* y = static_cast<const unsigned char*>(b);
    std::uint64_t diff = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) diff |= load8(x + i) ^ load8(y + i);
    for (; i < n; ++i) diff |= static_cast<std::uint64_t>(x[i] ^ y[i]);
    return diff == 0;
}

void copy_bytes(void* to, const void* from, std::size_t n) {
    unsigned char* d = static_cast<unsigned char*>(to);
    const unsigned char* s = static_cast<const unsigned char*>(from);
    std::size_t i = 0;
    // Sixteen bytes a piece (one vector load and store each), unrolled.
#pragma GCC unroll 32
    for (; i + 16 <= n; i += 16) {
        unsigned char t[16];
        std::memcpy(t, s + i, 16);
        std::memcpy(d + i, t, 16);
    }
    if (i + 8 <= n) {
        const std::uint64_t u = load8(s + i);
        std::memcpy(d + i, &u, 8);
        i += 8;
    }
    for (; i < n; ++i) d[i] = s[i];
}

// A record with a shader attached: every parameter through the renderer.
// Out of line, as is fill_cache, so that the usual call stays short.
__attribute__((noinline)) void read_attached(miState* st, const Patinova2Params* p,
                                             ShadeSettings* s) {
    const mib::ParamReader ev(st);
    // 1. Unit scale, a value of this call's record.
    read_record(p, ev(&p->mm_to_internal), s, ev);
}

// Fills the cache from a record with no shader attached at the unit scale
// of bits mb.
__attribute__((noinline)) void fill_cache(SettingsCache* c, const Patinova2Params* p,
                                          std::uint32_t mb) {
    float m;
    std::memcpy(&m, &mb, sizeof m);
    read_record(p, m, &c->settings, StoredValues{});
    std::memcpy(c->record, p, sizeof c->record);
    c->unit_bits = mb;
    c->valid = true;
}

}  // namespace

void read_settings(miState* st, const Patinova2Params* p, ShadeSettings* s) {
    // Every parameter is evaluated as mi_eval does, with the attachment table
    // read once for the whole record; with no shader attached to any of it
    // (the usual record), the stored values are read straight, or copied
    // from the thread's cache when the record and the unit scale are the
    // ones it was filled from.
    SettingsCache& c = *thread_settings();
    bool attached = false;
    bool same = false;
    if (const miTag* words = record_words(st, p)) {
        const RecordSweep w = sweep_record(p, c.record, words);
        attached = w.attached;
        same = w.same;
    } else {
        attached = any_attached(st, p);
        same = !attached && same_bytes(c.record, p, sizeof c.record);
    }
    if (attached) {
        read_attached(st, p, s);
    } else {
        // 1. Unit scale, the record's own (part of its bytes, so part of
        // the cache's key).
        const std::uint32_t mb = bits_of(p->mm_to_internal);
        if (!same || !c.valid || c.unit_bits != mb) fill_cache(&c, p, mb);
        static_assert(std::is_trivially_copyable<ShadeSettings>::value, "copied as bytes");
        copy_bytes(s, &c.settings, sizeof *s);
    }
    read_state(st, s);
}

}  // namespace weathering
}  // namespace patinova
