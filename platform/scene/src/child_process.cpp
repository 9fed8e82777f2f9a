#include "pv/child_process.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define PV_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PV_SANITIZED 1
#endif
#if defined(PV_SANITIZED)
#include <sanitizer/common_interface_defs.h>
#endif

namespace pv {

struct ChildAccess {
    static ChildAnswer answer(int fd) { return ChildAnswer(fd); }
    static ChildReader reader(int fd, int child_fd, double seconds) {
        return ChildReader(fd, child_fd, seconds);
    }
    static bool timed_out(const ChildReader& r) { return r.timed_out_; }
    static bool ended(const ChildReader& r) { return r.ended_; }
    // Waits, within the child's time, until the child has ended; false when
    // the time ran out (or there is no pidfd to wait on: the caller's
    // waitpid then waits).
    static bool wait_for_end(ChildReader* r) {
        if (r->child_fd_ < 0) return true;
        for (;;) {
            const int ms = r->time_left_ms();
            if (ms == 0) {
                r->timed_out_ = true;
                return false;
            }
            struct pollfd q {r->child_fd_, POLLIN, 0};
            const int n = ::poll(&q, 1, ms);
            if (n < 0 && errno == EINTR) continue;
            if (n != 0) return true;
        }
    }
};

namespace {

// Exit codes of the child besides 0 (the work ran and its bytes were sent).
constexpr int kOutOfMemory = 86;
constexpr int kThrew = 87;
constexpr int kPipeFailed = 88;
constexpr int kSanitizerReport = 89;

// Set by the child's allocation-failure handler; the child's own copy only.
volatile sig_atomic_t g_allocation_failed = 0;

void note_allocation_failure() {
    g_allocation_failed = 1;
    throw std::bad_alloc();
}

#if defined(PV_SANITIZED)
void sanitizer_died() { _exit(kSanitizerReport); }
#endif

// The parent's address space in bytes (0 when unknown).
std::uint64_t address_space_bytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0;
    unsigned long long pages = 0;
    const bool read = std::fscanf(f, "%llu", &pages) == 1;
    std::fclose(f);
    return read ? std::uint64_t(pages) * std::uint64_t(::sysconf(_SC_PAGESIZE)) : 0;
}

bool write_all(int fd, const unsigned char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= std::size_t(w);
    }
    return true;
}

#if defined(__GLIBC__) && defined(MADV_HUGEPAGE) && !defined(PV_SANITIZED)
#define PV_PREPARED_HEAP 1
#endif

#if defined(PV_PREPARED_HEAP)
// Where the main heap of the C library begins (0 when unknown).
std::uintptr_t heap_start() {
    std::FILE* f = std::fopen("/proc/self/maps", "r");
    if (f == nullptr) return 0;
    char line[512];
    std::uintptr_t start = 0;
    while (start == 0 && std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strstr(line, "[heap]") == nullptr) continue;
        unsigned long long lo = 0;
        if (std::sscanf(line, "%llx-", &lo) == 1) start = std::uintptr_t(lo);
    }
    std::fclose(f);
    return start;
}
#endif

// The child's main heap. A reader that builds a large scene allocates
// hundreds of megabytes, which a fresh child takes page by page in faults;
// and the parent's free blocks, still shared with the parent, are copied
// page by page as the child writes them. So the free pages are given back
// first, large blocks are taken from the heap instead of mappings of their
// own, and the heap is grown once by a region of up to 1 GiB (never more
// than half the memory the child may take) and marked, with what it had,
// for transparent huge pages. Only address space is taken until pages are
// touched. Without room for the region the heap is left as it was. (Not
// under the sanitizers, whose allocators are their own.)
void prepare_heap(std::uint64_t room) {
#if defined(PV_PREPARED_HEAP)
    std::size_t region = std::size_t(1) << 30;
    if (room > 0 && room / 2 < region) region = std::size_t(room / 2);
    if (region < (std::size_t(16) << 20)) return;
    const std::uintptr_t start = heap_start();
    ::malloc_trim(0);
    // More than any free block, so that the heap's top must grow.
    const std::size_t ask = ::mallinfo2().fordblks + std::size_t(::sysconf(_SC_PAGESIZE));
    ::mallopt(M_MMAP_MAX, 0);
    ::mallopt(M_TRIM_THRESHOLD, INT_MAX);
    ::mallopt(M_TOP_PAD, int(region));
    void* block = std::malloc(ask);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block);
    // Only when the block came from the top of the heap just grown (not
    // from a mapping of another arena).
    if (block != nullptr && start != 0 && start <= at && at < end && end - at >= ask + region &&
        end - at <= ask + region + (std::size_t(1) << 20))
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    std::free(block);
    ::mallopt(M_TOP_PAD, 128 * 1024);  // later growth as usual
#else
    (void)room;
#endif
}

[[noreturn]] void run_child(const std::function<void(ChildAnswer*)>& work, std::uint64_t room,
                            std::uint64_t address_limit, int fd) {
    for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGALRM, SIGPIPE, SIGTERM})
        ::signal(s, SIG_DFL);
    sigset_t all;
    sigemptyset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    struct rlimit no_core {};
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (address_limit > 0) {
        struct rlimit as {};
        as.rlim_cur = as.rlim_max = rlim_t(address_limit);
        ::setrlimit(RLIMIT_AS, &as);
    }
#if defined(PV_SANITIZED)
    __sanitizer_set_death_callback(sanitizer_died);
#endif
    prepare_heap(room);
    std::set_new_handler(note_allocation_failure);
    ChildAnswer answer = ChildAccess::answer(fd);
    try {
        work(&answer);
    } catch (const std::bad_alloc&) {
        _exit(kOutOfMemory);
    } catch (...) {
        _exit(kThrew);
    }
    // An allocation that failed inside the work and was caught there still
    // means the work did not get the memory it needed.
    if (g_allocation_failed) _exit(kOutOfMemory);
    _exit(0);
}

std::string seconds_text(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", s);
    return buf;
}

}  // namespace

void ChildAnswer::write(const void* p, std::size_t n) {
    if (!write_all(fd_, static_cast<const unsigned char*>(p), n)) _exit(kPipeFailed);
}

void ChildAnswer::lend(const void* p, std::size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    while (n > 0 && lend_ok_) {
        struct iovec io {const_cast<unsigned char*>(b), n};
        const ssize_t w = ::vmsplice(fd_, &io, 1, 0);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno != EPIPE) {
            lend_ok_ = false;  // no page lending here: copies from now on
            break;
        }
        if (w <= 0) _exit(kPipeFailed);
        b += w;
        n -= std::size_t(w);
    }
    if (n > 0) write(b, n);
}

ChildReader::ChildReader(int fd, int child_fd, double seconds)
    : fd_(fd), child_fd_(child_fd), timed_(seconds > 0) {
    if (timed_) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        deadline_ns_ = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() +
                       std::int64_t(std::min(seconds, 1.0e9) * 1e9);
    }
}

int ChildReader::time_left_ms() {
    if (!timed_) return -1;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const std::int64_t left =
        deadline_ns_ - std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    return left <= 0 ? 0 : int(std::min<std::int64_t>(left / 1000000 + 1, 1 << 30));
}

bool ChildReader::read(void* to, std::size_t n) {
    unsigned char* p = static_cast<unsigned char*>(to);
    while (n > 0) {
        if (timed_out_ || ended_) return false;
        const int wait_ms = time_left_ms();
        if (wait_ms == 0) {
            timed_out_ = true;
            return false;
        }
        // The pipe, and the child itself: another process that inherited
        // the pipe's other end (a child forked meanwhile by another thread)
        // keeps the pipe open after this child has ended.
        struct pollfd q[2] = {{fd_, POLLIN, 0}, {child_fd_, POLLIN, 0}};
        const int r = ::poll(q, child_fd_ >= 0 ? 2 : 1, wait_ms);
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) continue;  // the deadline is checked above
        if ((q[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            // Only the child ended: what it wrote is in the pipe by now.
            struct pollfd last {fd_, POLLIN, 0};
            if (::poll(&last, 1, 0) <= 0) {
                ended_ = true;
                return false;
            }
        }
        const ssize_t got = ::read(fd_, p, n);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) {
            ended_ = true;
            return false;
        }
        p += got;
        n -= std::size_t(got);
    }
    return true;
}

bool run_in_child_process(const std::function<void(ChildAnswer*)>& work,
                          const std::function<bool(ChildReader*)>& read_answer,
                          const ChildLimits& limits, std::string* why) {
    auto fail = [why](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    std::uint64_t address_limit = 0;
    if (limits.memory_bytes > 0) {
        const std::uint64_t now = address_space_bytes();
        address_limit = now + limits.memory_bytes < now ? 0 : now + limits.memory_bytes;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return fail(std::string("could not be started: ") + std::strerror(errno));
    // Fewer wake-ups for large answers (the kernel may give less).
    ::fcntl(fds[0], F_SETPIPE_SZ, 1 << 20);
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int e = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return fail(std::string("could not be started: ") + std::strerror(e));
    }
    if (pid == 0) {
        ::close(fds[0]);
        run_child(work, limits.memory_bytes, address_limit, fds[1]);
    }
    ::close(fds[1]);

    // Without pidfds (before Linux 5.3) the pipe's end alone says the child ended.
#if defined(SYS_pidfd_open)
    const int child_fd = int(::syscall(SYS_pidfd_open, pid, 0));
#else
    const int child_fd = -1;
#endif
    ChildReader reader = ChildAccess::reader(fds[0], child_fd, limits.seconds);
    bool answered = false;
    try {
        answered = read_answer(&reader);
    } catch (...) {
        ::kill(pid, SIGKILL);
        ::close(fds[0]);
        if (child_fd >= 0) ::close(child_fd);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        throw;
    }
    // After the answer, the child's end (within its time), then nothing
    // more in the pipe.
    bool beyond = false;
    if (answered && ChildAccess::wait_for_end(&reader)) {
        if (child_fd >= 0) {
            struct pollfd q {fds[0], POLLIN, 0};
            if (::poll(&q, 1, 0) > 0 && (q.revents & POLLIN) != 0) {
                unsigned char extra;
                beyond = ::read(fds[0], &extra, 1) > 0;
            }
        } else {
            unsigned char extra;
            beyond = reader.read(&extra, 1);
        }
    }
    const bool timed_out = ChildAccess::timed_out(reader);
    // An answer refused while the child runs on (or one that goes on beyond
    // its end) stops the child.
    const bool refused = !timed_out && (beyond || (!answered && !ChildAccess::ended(reader)));
    ::close(fds[0]);
    if (child_fd >= 0) ::close(child_fd);
    if (timed_out || refused) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    if (timed_out) return fail("took longer than " + seconds_text(limits.seconds) + " s");
    if (refused) return fail("failed (its result does not hold together)");
    if (WIFSIGNALED(status))
        return fail("crashed (signal " + std::to_string(WTERMSIG(status)) + ")");
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == kOutOfMemory) return fail("ran out of memory");
    if (code == kSanitizerReport) return fail("crashed (a memory error the sanitizer reported)");
    if (code == kThrew) return fail("failed (an exception left it)");
    if (code != 0) return fail("failed (exit status " + std::to_string(code) + ")");
    if (!answered) return fail("failed (its result was cut short)");
    return true;
}

}  // namespace pv
