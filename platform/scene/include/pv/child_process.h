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
// memory". The parent kills the child when limits.seconds have passed
// (whether it is still working or has answered and not yet ended).
//
// The work sends its answer through a pipe while the parent reads it with a
// function of its own (read_answer), straight into where the bytes are to
// go. Large arrays can be lent instead of copied (ChildAnswer::lend): the
// pipe then refers to the child's own pages, and the one copy is the
// parent's read. The bytes are the child's word and may be anything: the
// reader checks every size it is told against what it can accept.
//
// In the child, large allocations of the C library's main heap come from one
// region backed by transparent huge pages where the system offers them
// (fewer page faults for a reader that builds hundreds of megabytes of
// scene); the child's memory limit is the same.
//
// Thread safety: run_in_child_process may be called from any thread, also
// from several at once. A ChildAnswer and a ChildReader belong to the one
// call that made them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace pv {

struct ChildLimits {
    double seconds = 0.0;            // wall-clock time for the child; 0: no limit
    std::uint64_t memory_bytes = 0;  // address space over the parent's; 0: no limit
};

// Where the work sends its answer, in the child. When the parent is gone
// the child ends there.
class ChildAnswer {
  public:
    ChildAnswer(const ChildAnswer&) = delete;
    ChildAnswer& operator=(const ChildAnswer&) = delete;

    // Sends a copy of n bytes.
    void write(const void* p, std::size_t n);
    // Sends n bytes by reference: the parent reads them from this memory
    // itself, so it must stay as it is until the child has ended (memory
    // the work never frees or changes again, also after it returns).
    void lend(const void* p, std::size_t n);

  private:
    friend struct ChildAccess;
    explicit ChildAnswer(int fd) : fd_(fd) {}
    int fd_;
    bool lend_ok_ = true;
};

// The answer as it arrives, in the parent.
class ChildReader {
  public:
    ChildReader(const ChildReader&) = delete;
    ChildReader& operator=(const ChildReader&) = delete;

    // Reads the next n bytes of the answer into `to`. False when they do not
    // all come (the child ended first, or its time ran out); every later
    // read is false too.
    bool read(void* to, std::size_t n);

  private:
    friend struct ChildAccess;
    ChildReader(int fd, int child_fd, double seconds);
    // Milliseconds left for the child (-1: no limit, 0: none left).
    int time_left_ms();
    int fd_;
    int child_fd_;  // a pidfd of the child, readable once it has ended; -1: none
    bool timed_ = false;
    bool timed_out_ = false;
    bool ended_ = false;  // the pipe closed, or the child ended with nothing more in it
    std::int64_t deadline_ns_ = 0;
};

// Runs work(&answer) in a child process while read_answer(&reader) takes
// the answer in this one. True when the work ran to its end, read_answer
// returned true and the answer had no bytes beyond what it read.
// Otherwise false with how the child ended, as a text that fits after "the
// importer ": "crashed (signal 11)", "ran out of memory", "took longer than
// 30 s", "failed (exit status 3)", "failed (its result was cut short)" (it
// ended before read_answer had all it asked for), "failed (its result does
// not hold together)" (read_answer refused it, or it went on beyond), or
// "could not be started: <reason>". A child whose answer is refused is
// stopped there.
bool run_in_child_process(const std::function<void(ChildAnswer*)>& work,
                          const std::function<bool(ChildReader*)>& read_answer,
                          const ChildLimits& limits, std::string* why);

}  // namespace pv
