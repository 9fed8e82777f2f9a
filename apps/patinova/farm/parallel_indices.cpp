/*
 * Hands out indices from one shared atomic counter, so a thread that finishes a short item takes
 * the next one at once; the calling thread works as number 0, then joins the others.
 */
#include "parallel_indices.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace patinova_farm {

int usable_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

void parallel_indices(int count, int threads, const std::function<void(int, int)>& fn) {
    // A count of 0 still gives one thread, whose loop ends at once.
    threads = std::max(1, std::min(threads, count));
    std::atomic<int> next{0};
    auto work = [&](int thread) {
        for (int i; (i = next.fetch_add(1)) < count;) fn(i, thread);
    };
    std::vector<std::thread> others;
    others.reserve(std::size_t(threads - 1));
    for (int t = 1; t < threads; ++t) others.emplace_back(work, t);
    work(0);
    for (std::thread& t : others) t.join();
}

}  // namespace patinova_farm
