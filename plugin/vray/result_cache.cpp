/*
 * Keeps one growable entry table per render thread, so a hit that is shaded again can be answered
 * without evaluation. build() sets up the empty tables, and store() lengthens a thread's table on
 * demand through grow_table(). lookup() answers when the slot exists and its key matches. A failed
 * allocation costs caching, not correctness: the calls return false and the caller shades as
 * usual.
 */
#include "plugin/vray/result_cache.h"

#include <cstring>
#include <new>

namespace patinova {
namespace vray {

bool grow_table(CacheTable& table, std::int32_t n) {
    if (n > table.capacity) {
        // Rounds up to a multiple of 30 strictly above n: 5 gives 30, 30 gives 60. The old array
        // is released after the copy, so a failed allocation leaves the table unchanged.
        const std::int32_t capacity = n + kCacheGrowthStep - (n % kCacheGrowthStep);
        CacheEntry* entries = new (std::nothrow) CacheEntry[capacity];
        if (entries == nullptr) return false;
        if (table.count > 0) std::memcpy(entries, table.entries, sizeof(CacheEntry) * table.count);
        delete[] table.entries;
        table.entries = entries;
        table.capacity = capacity;
    }
    // Entries past count are uninitialised after new[], so they are filled before count makes them
    // visible to lookup().
    for (std::int32_t i = table.count; i < n; ++i) table.entries[i] = CacheEntry{};
    if (n > table.count) table.count = n;
    return true;
}

void ResultCache::reset() {
    if (tables_ == nullptr) return;
    for (int i = 0; i < threadCount_; ++i) {
        CacheTable* t = tables_[i];
        if (t == nullptr) continue;
        delete[] t->entries;
        // The header was made by placement new in aligned storage, so it needs an explicit
        // destructor call and the matching aligned delete.
        t->~CacheTable();
        ::operator delete(t, std::align_val_t(alignof(CacheTable)));
    }
    delete[] tables_;
    tables_ = nullptr;
    threadCount_ = 0;
}

bool ResultCache::build(int threadCount) {
    reset();
    if (threadCount <= 0) return true;
    tables_ = new (std::nothrow) CacheTable*[threadCount];
    if (tables_ == nullptr) return false;
    threadCount_ = threadCount;
    for (int i = 0; i < threadCount; ++i) {
        void* block =
            ::operator new(sizeof(CacheTable), std::align_val_t(alignof(CacheTable)), std::nothrow);
        tables_[i] =
            block == nullptr ? nullptr : new (block) CacheTable{0, kCacheGrowthStep, 0, nullptr};
    }
    return true;
}

bool ResultCache::lookup(int thread, int slot, std::int32_t key, AColor& colour,
                         Color& falseColour) const {
    const CacheTable* t = table(thread);
    if (t == nullptr || slot < 0 || slot >= t->count) return false;
    const CacheEntry& e = t->entries[slot];
    if (e.key != key) return false;
    colour = AColor(e.colour[0], e.colour[1], e.colour[2], e.colour[3]);
    falseColour = Color(e.falseColour[0], e.falseColour[1], e.falseColour[2]);
    return true;
}

bool ResultCache::store(int thread, int slot, std::int32_t key, const AColor& colour,
                        const Color& falseColour) {
    CacheTable* t = thread >= 0 && thread < threadCount_ ? tables_[thread] : nullptr;
    if (t == nullptr || slot < 0) return false;
    // Storing at slot 4 of an empty table gives count 5 and capacity 30.
    if (slot >= t->count && !grow_table(*t, slot + 1)) return false;
    CacheEntry& e = t->entries[slot];
    e.key = key;
    e.colour[0] = colour.r;
    e.colour[1] = colour.g;
    e.colour[2] = colour.b;
    e.colour[3] = colour.a;
    e.falseColour[0] = falseColour.r;
    e.falseColour[1] = falseColour.g;
    e.falseColour[2] = falseColour.b;
    return true;
}

}  // namespace vray
}  // namespace patinova
