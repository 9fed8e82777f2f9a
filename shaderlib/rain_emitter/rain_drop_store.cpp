#include "rain_emitter/rain_drop_store.h"

#include "mi_binding/mi_binding.h"

rainDropStore g_rainDropStore = {nullptr, nullptr};

namespace {

// The store lives as long as this library. Drops that no rain_out took (an
// emitter attached to a parameter, a render without the output shader) are
// released when the renderer unloads the library; otherwise their blocks
// would stay allocated with nothing left that points to them.
struct ReleaseAtUnload {
    ~ReleaseAtUnload() { rain_store_release(g_rainDropStore); }
} g_releaseAtUnload;
// The allocator's tag: the renderer accounts memory by module.
constexpr const char* kModule = "rain_emitter";

void release_block(rainDropBlock* block) {
    if (block->records != nullptr) mib::mi_mem_int_release(block->records);
    mib::mi_mem_int_release(block);
}
}  // namespace

rainDropBlock* rain_make_block() {
    auto* block = static_cast<rainDropBlock*>(
        mib::mi_mem_int_allocate(kModule, __LINE__, sizeof(rainDropBlock)));
    if (block == nullptr) {
        mib::mi_error("Insufficient memory to store rain drops");
        return nullptr;
    }
    block->records = nullptr;
    block->capacity = kRainBlockCapacity;
    block->count = 0;
    block->next = nullptr;
    block->records = static_cast<rainDrop*>(mib::mi_mem_int_allocate(
        kModule, __LINE__, sizeof(rainDrop) * static_cast<std::size_t>(kRainBlockCapacity)));
    if (block->records == nullptr) {
        mib::mi_error("Insufficient memory to store rain drops");
        block->capacity = 0;
    }
    return block;
}

void rain_store_append(rainDropStore& store, const rainDrop& drop) {
    if (store.first == nullptr) {
        rainDropBlock* block = rain_make_block();
        if (block == nullptr) return;
        store.first = block;
        store.last = block;
    }
    rainDropBlock* last = store.last;
    // Only the first block can be linked without records; it then stays in place, and later drops
    // are discarded without another allocation or message until the store is released.
    if (last->records == nullptr) return;
    if (last->count >= last->capacity) {
        rainDropBlock* block = rain_make_block();
        if (block == nullptr) return;
        // An unusable block is not linked, so the store's tail is still the full one and the next
        // append tries the allocation again.
        if (block->records == nullptr) {
            release_block(block);
            return;
        }
        last->next = block;
        store.last = block;
        last = block;
    }
    last->records[last->count] = drop;
    ++last->count;
}

std::int64_t rain_store_count(const rainDropStore& store) {
    std::int64_t n = 0;
    for (const rainDropBlock* b = store.first; b != nullptr; b = b->next) n += b->count;
    return n;
}

void rain_store_release(rainDropStore& store) {
    rainDropBlock* b = store.first;
    while (b != nullptr) {
        // The link is read first, since releasing the block frees the memory that holds it.
        rainDropBlock* next = b->next;
        release_block(b);
        b = next;
    }
    store.first = nullptr;
    store.last = nullptr;
}
