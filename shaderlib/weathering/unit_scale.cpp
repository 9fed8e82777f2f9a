#include "weathering/unit_scale.h"

#include <atomic>
#include <cstdint>
#include <cstring>

namespace patinova {
namespace weathering {

namespace {
// On a cache line of its own: every render thread reads it on every sample.
alignas(64) std::atomic<float> g_unit_scale{0.1f};
static_assert(std::atomic<float>::is_always_lock_free, "unit scale must be lock free");
}  // namespace

void store_unit_scale(float mm) {
    // Every sample stores the value it already holds; skipping that store
    // keeps the line shared between the render threads' caches instead of
    // moving it from core to core on every sample.
    const float held = g_unit_scale.load(std::memory_order_relaxed);
    std::uint32_t a, b;
    std::memcpy(&a, &held, sizeof a);
    std::memcpy(&b, &mm, sizeof b);
    if (a != b) g_unit_scale.store(mm, std::memory_order_relaxed);
}
float unit_scale() {
    return g_unit_scale.load(std::memory_order_relaxed);
}

}  // namespace weathering
}  // namespace patinova
