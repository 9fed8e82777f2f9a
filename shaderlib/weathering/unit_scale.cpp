#include "weathering/unit_scale.h"

#include <atomic>

namespace patinova {
namespace weathering {

namespace {
std::atomic<float> g_unit_scale{0.1f};
static_assert(std::atomic<float>::is_always_lock_free, "unit scale must be lock free");
}  // namespace

void store_unit_scale(float mm) {
    g_unit_scale.store(mm, std::memory_order_relaxed);
}
float unit_scale() {
    return g_unit_scale.load(std::memory_order_relaxed);
}

}  // namespace weathering
}  // namespace patinova
