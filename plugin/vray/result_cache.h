// Per-thread cache of V-Ray shading results of one texture map.
//
// The renderer evaluates a texture several times per hit; the cache keeps,
// per render thread and per depth slot, the key of the last hit shaded there
// with its blended colour and false-colour value, so that repeated
// evaluations of one hit are a table read. Each thread's table header sits
// on its own 128-byte aligned block so that threads never share its cache
// line; entry arrays grow in steps of 30.
//
// Thread safety: build() and reset() run while no render thread uses the
// cache (under the map lock, or in Update); lookup() and store() for thread
// index i touch only table i and may run concurrently for different i.
#pragma once

#include <cstdint>

#include "max/color.h"

namespace patinova {
namespace vray {

struct CacheEntry {
    std::int32_t key;
    float colour[4];
    float falseColour[3];
};
static_assert(sizeof(CacheEntry) == 32, "key, four colour and three false-colour floats");

struct alignas(128) CacheTable {
    std::int32_t count;
    std::int32_t step;
    std::int32_t capacity;
    CacheEntry* entries;
};
static_assert(sizeof(CacheTable) == 128 && alignof(CacheTable) == 128,
              "one table header per 128-byte block");

constexpr std::int32_t kCacheGrowthStep = 30;

class ResultCache {
  public:
    ResultCache() = default;
    ResultCache(const ResultCache&) = delete;
    ResultCache& operator=(const ResultCache&) = delete;
    ~ResultCache() { reset(); }

    // Frees every table's entries, every table and the table array.
    void reset();
    // Empty tables (count 0, step 30, capacity 0) for threadCount threads; a
    // table that cannot be allocated stays null and its thread is not cached.
    // False when the table array itself cannot be allocated.
    bool build(int threadCount);

    int threadCount() const { return threadCount_; }
    const CacheTable* table(int thread) const {
        return thread >= 0 && thread < threadCount_ ? tables_[thread] : nullptr;
    }

    // True and the stored values when slot holds key in the thread's table.
    bool lookup(int thread, int slot, std::int32_t key, AColor& colour, Color& falseColour) const;
    // Stores the values at slot, growing the table as needed; false when the
    // thread has no table or the memory is not there.
    bool store(int thread, int slot, std::int32_t key, const AColor& colour,
               const Color& falseColour);

  private:
    CacheTable** tables_ = nullptr;
    int threadCount_ = 0;
};

// Grows table to n entries (new entries get key 0); false without memory.
bool grow_table(CacheTable& table, std::int32_t n);

}  // namespace vray
}  // namespace patinova
