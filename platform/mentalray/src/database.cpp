// Tag database: a two-level table of atomic entry pointers, so lookups from
// render threads take no lock. Tags are handed out in order and never reused.
#include <memory>

#include "mr_internal.h"

namespace pv::mr {

namespace {

constexpr std::uint32_t kChunkBits = 12;
constexpr std::uint32_t kChunkSize = 1u << kChunkBits;
constexpr std::uint32_t kChunks = 1024;

struct Chunk {
    std::atomic<DbEntry*> slots[kChunkSize];
};

struct Table {
    std::mutex mutex;  // insertions and removals
    std::uint32_t next = 1;
    std::atomic<Chunk*> chunks[kChunks] = {};
};

Table& table() {
    static Table* t = new Table;  // lives as long as the process
    return *t;
}

}  // namespace

miTag db_insert(DbKind kind, void* object) {
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    const std::uint32_t tag = t.next;
    const std::uint32_t c = tag >> kChunkBits;
    if (c >= kChunks) return 0;
    Chunk* chunk = t.chunks[c].load(std::memory_order_relaxed);
    if (chunk == nullptr) {
        chunk = new Chunk;
        for (auto& s : chunk->slots) s.store(nullptr, std::memory_order_relaxed);
        t.chunks[c].store(chunk, std::memory_order_release);
    }
    chunk->slots[tag & (kChunkSize - 1)].store(new DbEntry{kind, object},
                                               std::memory_order_release);
    ++t.next;
    return tag;
}

void db_remove(miTag tag) {
    Table& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    const std::uint32_t c = tag >> kChunkBits;
    if (tag == 0 || c >= kChunks) return;
    Chunk* chunk = t.chunks[c].load(std::memory_order_relaxed);
    if (chunk == nullptr) return;
    delete chunk->slots[tag & (kChunkSize - 1)].exchange(nullptr, std::memory_order_acq_rel);
}

const DbEntry* db_lookup(miTag tag) {
    const std::uint32_t c = tag >> kChunkBits;
    if (tag == 0 || c >= kChunks) return nullptr;
    Chunk* chunk = table().chunks[c].load(std::memory_order_acquire);
    if (chunk == nullptr) return nullptr;
    return chunk->slots[tag & (kChunkSize - 1)].load(std::memory_order_acquire);
}

}  // namespace pv::mr
