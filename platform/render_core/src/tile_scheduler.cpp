#include "pv/tile_scheduler.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>
#include <thread>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

namespace pv {

int tile_count(int width, int height, int tile_size) {
    if (width <= 0 || height <= 0 || tile_size <= 0) return 0;
    return ((width + tile_size - 1) / tile_size) * ((height + tile_size - 1) / tile_size);
}

Tile tile_at(int index, int width, int height, int tile_size, int thread) {
    const int across = (width + tile_size - 1) / tile_size;
    Tile t;
    t.index = index;
    t.x0 = (index % across) * tile_size;
    t.y0 = (index / across) * tile_size;
    t.x1 = std::min(width, t.x0 + tile_size);
    t.y1 = std::min(height, t.y0 + tile_size);
    t.thread = thread;
    return t;
}

namespace {

struct TileRange {
    int tx0 = 0, ty0 = 0, across = 0, down = 0;
};

TileRange tile_range(const PixelWindow& w, int tile_size) {
    TileRange r;
    if (w.empty() || tile_size <= 0 || w.x0 < 0 || w.y0 < 0) return r;
    r.tx0 = w.x0 / tile_size;
    r.ty0 = w.y0 / tile_size;
    r.across = (w.x1 - 1) / tile_size + 1 - r.tx0;
    r.down = (w.y1 - 1) / tile_size + 1 - r.ty0;
    return r;
}

}  // namespace

int scatter_stride(int count) {
    if (count <= 1) return 1;
    int s = std::max(1, int(std::lround(count * 0.6180339887498949)));
    while (std::gcd(s, count) != 1) ++s;
    return s;
}

int tile_count(const PixelWindow& window, int tile_size) {
    const TileRange r = tile_range(window, tile_size);
    return r.across * r.down;
}

Tile tile_at(int index, const PixelWindow& window, int tile_size, int thread) {
    const TileRange r = tile_range(window, tile_size);
    Tile t;
    t.index = index;
    t.x0 = std::max(window.x0, (r.tx0 + index % r.across) * tile_size);
    t.y0 = std::max(window.y0, (r.ty0 + index / r.across) * tile_size);
    t.x1 = std::min(window.x1, (r.tx0 + index % r.across + 1) * tile_size);
    t.y1 = std::min(window.y1, (r.ty0 + index / r.across + 1) * tile_size);
    t.thread = thread;
    return t;
}

int resolve_thread_count(int threads) {
    if (threads > 0) return threads;
    return std::max(1, tbb::info::default_concurrency());
}

bool run_tiles(int width, int height, int tile_size, int threads,
               const std::function<bool(const Tile&)>& fn) {
    return run_tiles(full_window(width, height), tile_size, threads, fn);
}

bool run_tiles(const PixelWindow& window, int tile_size, int threads,
               const std::function<bool(const Tile&)>& fn) {
    const int n = tile_count(window, tile_size);
    if (n == 0) return true;
    std::atomic<bool> stop{false};
    const int nthreads = std::min(resolve_thread_count(threads), n);
    // `nthreads` workers, worker k with number k, take tile numbers from one
    // counter, in scattered order, until none is left or a tile said stop.
    // Callers keep per-worker state in arrays indexed by the number; one
    // worker runs one tile at a time, so a number is never used by two
    // running tiles.
    std::atomic<int> next{0};
    const long long stride = scatter_stride(n);
    auto work = [&](int k) {
        for (int i = next.fetch_add(1, std::memory_order_relaxed); i < n;
             i = next.fetch_add(1, std::memory_order_relaxed)) {
            if (stop.load(std::memory_order_relaxed)) break;
            const int tile = int(i * stride % n);
            if (!fn(tile_at(tile, window, tile_size, k)))
                stop.store(true, std::memory_order_relaxed);
        }
    };
    if (nthreads == 1) {
        work(0);
        return !stop.load();
    }
#if defined(PV_PLAIN_THREADS)
    // ThreadSanitizer builds: TBB may resume a waiting thread's stack on one
    // of its workers, which the checker cannot follow, so the workers are
    // plain threads.
    std::vector<std::thread> pool;
    pool.reserve(std::size_t(nthreads - 1));
    for (int k = 1; k < nthreads; ++k) pool.emplace_back(work, k);
    work(0);
    for (std::thread& th : pool) th.join();
#else
    // TBB's threads stay up between runs, so a frame starts no threads. Each
    // task of the loop is one worker; a TBB thread that finishes a worker
    // may take another, whose counter is then drained already. A global
    // limit rather than an explicit arena: waiting in an arena lets TBB
    // resume the caller's stack on another thread, which thread checkers
    // cannot follow. The calling thread takes part in the loop.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(nthreads));
    tbb::parallel_for(
        tbb::blocked_range<int>(0, nthreads, 1),
        [&](const tbb::blocked_range<int>& r) {
            for (int k = r.begin(); k != r.end(); ++k) work(k);
        },
        tbb::simple_partitioner());
#endif
    return !stop.load();
}

}  // namespace pv
