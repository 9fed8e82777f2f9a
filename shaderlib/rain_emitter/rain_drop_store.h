// rainDropStore: the process-wide store of visible rain drops, a list of
// blocks of 250,000 records each from the renderer's allocator (tagged
// "rain_emitter"), so that an append is a bounds check and a copy.
//
// The emitter fills the store; the particle file is written from it; rain_out
// draws it and empties it. What is still in it when the library is unloaded
// is released then.
//
// Thread safety: none. The store is written only by the one emitting call of
// rainEmitter (which the renderer's global lock selects) and read and emptied
// by rain_out after rendering; callers keep those phases apart.
#pragma once

#include <cstdint>

#include "rain_emitter/rain_drop.h"

constexpr std::int32_t kRainBlockCapacity = 250000;

struct rainDropBlock {
    rainDrop* records;      // kRainBlockCapacity records; null when allocation failed
    std::int32_t capacity;  // kRainBlockCapacity, or 0 without records
    std::int32_t count;     // records in use, from the front
    rainDropBlock* next;    // next block, or null
};

struct rainDropStore {
    rainDropBlock* first;  // null: the store is empty
    rainDropBlock* last;
};

// The process-wide store, empty at load.
extern rainDropStore g_rainDropStore;

// Makes an empty block; null when the block itself cannot be allocated. A
// block whose record array cannot be allocated is returned without records
// (capacity 0) after "Insufficient memory to store rain drops" is reported.
rainDropBlock* rain_make_block();

// Appends one drop. A drop that finds no room is lost; the failure was
// reported when the block was made.
void rain_store_append(rainDropStore& store, const rainDrop& drop);

// Number of records in use in all blocks.
std::int64_t rain_store_count(const rainDropStore& store);

// Releases every block (its records, then the block); the store is empty
// afterwards.
void rain_store_release(rainDropStore& store);
