// Work spread over threads: every index of a range handed to the next free
// thread, each thread with its own number (for its own scratch buffers).
//
// Thread safety: fn is called from several threads at once, each index once;
// parallel_indices returns when every call has returned.
#pragma once

#include <functional>

namespace patinova_farm {

// The CPUs this process may run on (its affinity mask, which Slurm sets to
// the CPUs of the job), at least 1.
int usable_cpus();

// Calls fn(index, thread) for every index in [0, count) on up to `threads`
// threads, the calling thread one of them; thread is in [0, threads).
void parallel_indices(int count, int threads, const std::function<void(int, int)>& fn);

}  // namespace patinova_farm
