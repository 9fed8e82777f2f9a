// Work that may crash, hang or exhaust memory, run in a forked child process.
//
// Third-party readers have faults of their own (an assertion, a double free,
// a loop on a malformed file). Run in a child, such a fault ends the child
// alone: the caller gets a text saying how the work ended and goes on.
//
// The child is a fork() of the calling process. In a multi-threaded process
// only the calling thread exists in the child, so the work must not wait for
// other threads or take locks they might have held (the C library's
// allocator and stdio are safe after fork; a thread pool is not). The child
// ends with _exit() and never runs the parent's atexit handlers or static
// destructors.
//
// In the child: the crash signals are reset to their defaults (no handler of
// a sanitizer or fuzzer turns a crash into a report of the parent), core
// dumps are off, and the address space may grow by limits.memory_bytes over
// the parent's; an allocation beyond that ends the work as "ran out of
// memory". The parent kills the child when limits.seconds have passed.
//
// Thread safety: may be called from any thread, also from several at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pv {

struct ChildLimits {
    double seconds = 0.0;            // wall-clock time for the child; 0: no limit
    std::uint64_t memory_bytes = 0;  // address space over the parent's; 0: no limit
};

// Runs work(&bytes) in a child process and hands its bytes back. True when
// the work ran to its end and all its bytes arrived. Otherwise false with how
// the child ended, as a text that fits after "the importer ": "crashed
// (signal 11)", "ran out of memory", "took longer than 30 s", "failed (exit
// status 3)", or "could not be started: <reason>".
bool run_in_child_process(const std::function<void(std::vector<unsigned char>*)>& work,
                          const ChildLimits& limits, std::vector<unsigned char>* bytes,
                          std::string* why);

}  // namespace pv
