#include "rain_emitter/rain_emitter.h"

#include "mi_binding/mi_binding.h"
#include "mi_binding/mi_eval.h"
#include "rain_emitter/particle_file.h"
#include "rain_emitter/rain_impact.h"
#include "rain_emitter/rain_vector.h"

using patinova::weathering::operator+;
using patinova::weathering::operator*;
using patinova::weathering::dot;

std::int32_t rainEmittedCount = 0;

namespace {

// True for the one call per render that emits.
bool claim_emission(miState* state) {
    mib::mi_lock(state->global_lock);
    const bool first = rainEmittedCount <= 0;
    if (first) ++rainEmittedCount;
    mib::mi_unlock(state->global_lock);
    return first;
}

void set_falloff(miState* state, double length) {
    double start = length;
    double stop = length;
    mib::mi_ray_falloff(state, &start, &stop);
}

void emit(miState* state, miInteger count, double max_flight) {
    // The flight steers the state's normal and ray direction; the caller gets
    // them back as they were.
    const miVector saved_normal = state->normal;
    const miVector saved_dir = state->dir;
    const double saved_dot_nd = state->dot_nd;
    const miVector zero = {0.0f, 0.0f, 0.0f};
    rainEmissionSettings settings;
    settings.down = {0.0f, 0.0f, -1.0f};
    mib::mi_point_from_camera(state, &settings.cam, &zero);
    settings.scale = kRainScale;
    const miScalar segment = kRainScale * kRainSegmentLength;

    int visible = 0;
    int other = 0;
    int i = 0;
    double s[2];
    const miUint n = count > 0 ? static_cast<miUint>(count) : 0u;
    while (mib::mi_sample(s, &i, state, 2, &n)) {
        const miScalar s0 = static_cast<miScalar>(s[0]);
        const miScalar s1 = static_cast<miScalar>(s[1]);
        miVector o = {s0 * 0.0f - 900.0f + s1 * 1800.0f, 200.0f - s0 * 400.0f + s1 * 0.0f,
                      s0 * 0.0f + 1900.0f + s1 * 0.0f};
        const miScalar mass = mib::mi_noise_2d(s0, s1) + 0.5f;

        state->normal = settings.down;
        state->dir = settings.down;
        state->dot_nd = dot(state->normal, state->dir);

        miVector d;
        mib::mi_reflection_dir_diffuse(&d, state);
        d.z += kRainFirstDirectionBias;
        d = rain_normalize(d);

        miScalar len = (mib::mi_noise_3d(&o) + 0.5f) * segment;
        set_falloff(state, len);

        if (i % kRainProgressEvery == 0) {
            mib::mi_info("rain:  emitted %d drops. %d hit visible part of building/street/etc  ", i,
                         visible);
        }

        double travelled = 0.0;
        while (max_flight > travelled) {
            const void* pri = state->pri;
            state->pri = nullptr;
            const bool hit = mib::mi_trace_probe(state, &d, &o) != miFALSE;
            state->pri = pri;
            if (hit && state->child != nullptr) {
                const miState* c = state->child;
                const miVector p = o + d * static_cast<miScalar>(c->dist);
                const miVector nh = c->normal;
                if (rain_impact_test(state, g_rainDropStore, p, nh, d, mass, settings) ==
                    rainImpactVisible) {
                    ++visible;
                } else {
                    ++other;
                }
                break;
            }
            // A segment of zero length would leave the drop where it is, and
            // the noise there would give zero again: the flight ends.
            if (!(len > 0.0f)) break;
            o = o + d * len;
            travelled += len;
            state->dir = settings.down;
            mib::mi_scattering_dir_directional(&d, state, kRainDirectionality);
            len = mib::mi_noise_3d(&o) * segment;
            set_falloff(state, len);
        }
    }

    mib::mi_info("rain emission: total %d drops. Total hits %d, visible hits %d", count,
                 visible + other, visible);
    rain_write_particle_file(g_rainDropStore);
    state->normal = saved_normal;
    state->dir = saved_dir;
    state->dot_nd = saved_dot_nd;
}

}  // namespace

MI_EXPORT int rainEmitter_version(void) {
    return 1;
}

MI_EXPORT miBoolean rainEmitter_init(miState* /*state*/, void* /*params*/,
                                     miBoolean* instance_init_req) {
    if (instance_init_req != nullptr) *instance_init_req = miTRUE;
    return miTRUE;
}

MI_EXPORT miBoolean rainEmitter_exit(miState* state, void* params) {
    if (params == nullptr) return miTRUE;
    if (state != nullptr) mib::mi_lock(state->global_lock);
    rainEmittedCount = 0;
    if (state != nullptr) mib::mi_unlock(state->global_lock);
    return miTRUE;
}

MI_EXPORT miBoolean rainEmitter(miColor* result, miState* state, void* params) {
    if (!claim_emission(state)) {
        if (result != nullptr) *result = miColor{0.2f, 0.2f, 0.2f, 0.0f};
        return miTRUE;
    }
    if (params == nullptr) return miTRUE;
    const auto* p = static_cast<const rainEmitterParams*>(params);
    const miInteger count = mib::mi_eval_integer(state, &p->count);
    const double max_flight = mib::mi_eval_scalar(state, &p->max_flight);
    emit(state, count, max_flight);
    return miTRUE;
}
