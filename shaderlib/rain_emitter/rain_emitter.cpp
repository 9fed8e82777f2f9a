#include "rain_emitter/rain_emitter.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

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

// Drops per piece of work: the pieces are flown on several threads and
// merged in emission order.
constexpr int kChunkDrops = 4096;

// What one piece of the emission found.
struct Chunk {
    std::vector<rainDrop> stored;  // drops to store, in emission order
    int visible = 0;               // visible at once
    int other = 0;                 // any other hit
    int lost = 0;                  // drops to store that found no memory
    // The progress message due in this piece (drop index + 1 a multiple of
    // kRainProgressEvery): its drop count and the piece's visible drops
    // before it; -1: none.
    int message_at = -1;
    int visible_at_message = 0;
    bool ended = false;  // the sample sequence had no point for a drop here
    std::atomic<bool> done{false};
};

// One drop, index idx of n: its start comes from the emission's
// quasi-random sequence, its directions from the thread's generator seeded by
// the index, so every drop is the same whichever thread flies it. False when
// the sequence has no point idx.
bool fly_drop(miState* state, int idx, miUint n, double max_flight,
              const rainEmissionSettings& settings, Chunk* out) {
    const miScalar segment = kRainScale * kRainSegmentLength;
    // The sequence of seed 0, a render thread's seed at the start of every
    // sample.
    mib::mi_srandom(0);
    int i = idx;
    double s[2];
    if (!mib::mi_sample(s, &i, state, 2, &n)) return false;
    mib::mi_srandom(static_cast<long>(idx) + 1);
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
        out->message_at = i;
        out->visible_at_message = out->visible;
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
            rainDrop drop;
            const int code = rain_impact(state, p, nh, d, mass, settings, &drop);
            if (code >= rainImpactFloor) {
                try {
                    out->stored.push_back(drop);
                } catch (const std::bad_alloc&) {
                    ++out->lost;
                }
            }
            if (code == rainImpactVisible) {
                ++out->visible;
            } else {
                ++out->other;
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
    return true;
}

// Threads that fly the drops: as many as the renderer shades the frame on,
// else (a renderer that does not say) every hardware thread. The drops do
// not depend on it.
unsigned emission_threads(const miState& state) {
    const int render = mib::mi_render_threads(&state);
    if (render > 0) return static_cast<unsigned>(std::min(render, 1024));
    const unsigned hw = std::thread::hardware_concurrency();
    return hw > 0 ? hw : 1;
}

// Every piece of the emission, flown by the emitting thread and helpers of
// its own, each on a copy of the state (the caller's state is not changed).
// The emitting thread alone merges the finished pieces in order into the
// store and writes the log, so the store, the messages and the particle file
// are those of one thread flying every drop in turn.
class Emission {
  public:
    Emission(const miState& state, miUint n, double max_flight,
             const rainEmissionSettings& settings)
        : state_(state),
          n_(n),
          max_flight_(max_flight),
          settings_(settings),
          chunks_(static_cast<int>((static_cast<std::uint64_t>(n) + kChunkDrops - 1) /
                                   kChunkDrops)),
          pieces_(static_cast<std::size_t>(chunks_)) {}

    void run() {
        std::vector<std::thread> helpers;
        const unsigned threads = emission_threads(state_);
        const int extra =
            chunks_ > 1 && threads > 1
                ? static_cast<int>(std::min<unsigned>(threads - 1, static_cast<unsigned>(chunks_ - 1)))
                : 0;
        for (int t = 0; t < extra; ++t) {
            try {
                helpers.emplace_back([this] { fly_pieces(nullptr); });
            } catch (const std::system_error&) {
                break;  // fewer helpers: the pieces are shared out all the same
            }
        }
        fly_pieces(this);
        for (std::thread& h : helpers) h.join();
        merge_ready();
        // Back to the seed the thread had at the start of its sample.
        mib::mi_srandom(0);
    }

    int visible() const { return visible_; }
    int other() const { return other_; }

  private:
    // Flies pieces until none is left; the emitting thread (merger) merges
    // what is finished after each of its pieces.
    void fly_pieces(Emission* merger) {
        miState local = state_;
        for (int c = next_.fetch_add(1); c < chunks_; c = next_.fetch_add(1)) {
            Chunk& piece = pieces_[static_cast<std::size_t>(c)];
            const int first = c * kChunkDrops;
            const int last = static_cast<int>(
                std::min<std::uint64_t>(n_, static_cast<std::uint64_t>(first) + kChunkDrops));
            for (int idx = first; idx < last; ++idx) {
                if (ended_.load(std::memory_order_relaxed) ||
                    !fly_drop(&local, idx, n_, max_flight_, settings_, &piece)) {
                    piece.ended = true;
                    ended_.store(true, std::memory_order_relaxed);
                    break;
                }
            }
            piece.done.store(true, std::memory_order_release);
            if (merger != nullptr) merger->merge_ready();
        }
    }

    void merge_ready() {
        while (merged_ < chunks_ && !stopped_) {
            Chunk& piece = pieces_[static_cast<std::size_t>(merged_)];
            if (!piece.done.load(std::memory_order_acquire)) return;
            if (piece.message_at >= 0) {
                mib::mi_info(
                    "rain:  emitted %d drops. %d hit visible part of building/street/etc  ",
                    piece.message_at, visible_ + piece.visible_at_message);
            }
            for (const rainDrop& d : piece.stored) rain_store_append(g_rainDropStore, d);
            if (piece.lost > 0) mib::mi_error("Insufficient memory to store rain drops");
            visible_ += piece.visible;
            other_ += piece.other;
            // Pieces after the end of the sequence hold nothing to keep.
            if (piece.ended) stopped_ = true;
            std::vector<rainDrop>().swap(piece.stored);
            ++merged_;
        }
    }

    const miState state_;
    const miUint n_;
    const double max_flight_;
    const rainEmissionSettings settings_;
    const int chunks_;
    std::vector<Chunk> pieces_;
    std::atomic<int> next_{0};
    std::atomic<bool> ended_{false};
    int merged_ = 0;  // emitting thread only, as the counters below
    bool stopped_ = false;
    int visible_ = 0;
    int other_ = 0;
};

void emit(miState* state, miInteger count, double max_flight) {
    const miVector zero = {0.0f, 0.0f, 0.0f};
    rainEmissionSettings settings;
    settings.down = {0.0f, 0.0f, -1.0f};
    mib::mi_point_from_camera(state, &settings.cam, &zero);
    settings.scale = kRainScale;
    const miUint n = count > 0 ? static_cast<miUint>(count) : 0u;
    Emission emission(*state, n, max_flight, settings);
    emission.run();
    mib::mi_info("rain emission: total %d drops. Total hits %d, visible hits %d", count,
                 emission.visible() + emission.other(), emission.visible());
    rain_write_particle_file(g_rainDropStore);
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
