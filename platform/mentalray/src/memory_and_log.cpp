// Module-tagged memory (mi_mem_int_allocate / mi_mem_int_release) and the
// message sink behind mi_info / mi_error.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "mr_internal.h"

#define MI_RENDERER_EXPORT extern "C" __attribute__((visibility("default")))

namespace pv::mr {

namespace {

// Every block starts with this header; the caller gets the bytes after it.
struct alignas(16) BlockHeader {
    // The caller's byte count without the header; release subtracts the same amount from the tag's
    // total.
    std::size_t size;
    const char* tag_key;  // interned tag text, owned by the stats map
    std::uint64_t magic;
};
constexpr std::uint64_t kBlockMagic = 0x70766d656d626c6bull;

struct MemoryStats {
    std::mutex mutex;
    // Entries are never erased and map nodes do not move, so the key text a block header points to
    // stays valid.
    std::map<std::string, std::size_t> bytes;  // keys give stable tag texts
    std::string fail_tag;
    // Matching requests still to let through before failures begin.
    int fail_skip = 0;
    int fail_count = 0;
};

MemoryStats& stats() {
    // Never deleted, so blocks released while the program exits still find it.
    static MemoryStats* s = new MemoryStats;
    return *s;
}

struct LogState {
    std::mutex mutex;
    LogSink sink;
};

LogState& log_state() {
    static LogState* s = new LogState;
    return *s;
}

}  // namespace

std::size_t allocated_bytes(const std::string& tag) {
    MemoryStats& s = stats();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.bytes.find(tag);
    return it == s.bytes.end() ? 0 : it->second;
}

// Replaces any earlier plan. With skip 1 and count 2, the tag's first request succeeds, the next
// two return nullptr and the fourth succeeds again; a count of 0 or less turns failures off.
void fail_allocations(const std::string& tag, int skip, int count) {
    MemoryStats& s = stats();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.fail_tag = tag;
    s.fail_skip = skip > 0 ? skip : 0;
    s.fail_count = count > 0 ? count : 0;
}

// An empty sink brings back output to stderr.
void set_log_sink(LogSink sink) {
    LogState& s = log_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.sink = std::move(sink);
}

// The sink runs with the mutex held, which keeps lines whole across threads; it must therefore not
// call log_line or set_log_sink itself.
void log_line(LogLevel level, const std::string& text) {
    LogState& s = log_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.sink) {
        s.sink(level, text);
    } else {
        std::fprintf(stderr, "patinova: %s: %s\n", level == LogLevel::error ? "error" : "info",
                     text.c_str());
    }
}

}  // namespace pv::mr

using namespace pv::mr;

MI_RENDERER_EXPORT void* mi_mem_int_allocate(const char* file, int, std::size_t size) {
    const std::string tag = file != nullptr ? file : "";
    MemoryStats& s = stats();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.fail_count > 0 && tag == s.fail_tag) {
        if (s.fail_skip > 0) {
            --s.fail_skip;
        } else {
            --s.fail_count;
            return nullptr;
        }
    }
    // The limit of 2^40 bytes also keeps the sum with the header size from overflowing.
    if (size > (std::size_t(1) << 40)) return nullptr;
    // Memory comes back zeroed.
    void* raw = std::calloc(1, sizeof(BlockHeader) + size);
    if (raw == nullptr) return nullptr;
    // emplace leaves an existing total alone and returns its entry. Counting comes after the null
    // check, so failed requests add nothing.
    auto it = s.bytes.emplace(tag, 0).first;
    it->second += size;
    auto* h = static_cast<BlockHeader*>(raw);
    h->size = size;
    h->tag_key = it->first.c_str();
    h->magic = kBlockMagic;
    // One header past the start, which keeps the caller's pointer on a 16-byte boundary.
    return h + 1;
}

MI_RENDERER_EXPORT void mi_mem_int_release(void* ptr) {
    if (ptr == nullptr) return;
    auto* h = static_cast<BlockHeader*>(ptr) - 1;
    if (h->magic != kBlockMagic) {
        log_line(LogLevel::error, "mi_mem_int_release: not a block of mi_mem_int_allocate");
        return;
    }
    MemoryStats& s = stats();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.bytes.find(h->tag_key);
        // Clamped so that the unsigned total cannot wrap below zero.
        if (it != s.bytes.end()) it->second -= std::min(it->second, h->size);
    }
    h->magic = 0;
    std::free(h);
}
