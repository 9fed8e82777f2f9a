/*
 * Runs a function in a forked copy of the process, so that a crash, an endless loop or a runaway
 * allocation there ends the child and not the caller. The child sends its result through a pipe as
 * an 8-byte size followed by the bytes, and its exit status tells the parent why a run failed. The
 * parent drains the pipe before it waits for the child, because a child whose result exceeds the
 * pipe's capacity blocks in write() until someone reads.
 */
#include "pv/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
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

namespace {

// Exit codes of the child besides 0 (the work ran and its bytes were sent).
constexpr int kOutOfMemory = 86;
constexpr int kThrew = 87;
constexpr int kPipeFailed = 88;
constexpr int kSanitizerReport = 89;

// Set by the child's allocation-failure handler; the child's own copy only.
volatile sig_atomic_t g_allocation_failed = 0;

// Throwing ends operator new's retry loop. The flag outlives the exception, so run_child() still
// learns of the failure when the work catches bad_alloc itself.
void note_allocation_failure() {
    g_allocation_failed = 1;
    throw std::bad_alloc();
}

#if defined(PV_SANITIZED)
void sanitizer_died() { _exit(kSanitizerReport); }
#endif

// The parent's address space in bytes (0 when unknown).
std::uint64_t address_space_bytes() {
    // The first field of statm is the total program size in pages: 1000 pages of 4096 bytes give
    // 4096000.
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0;
    unsigned long long pages = 0;
    const bool read = std::fscanf(f, "%llu", &pages) == 1;
    std::fclose(f);
    return read ? std::uint64_t(pages) * std::uint64_t(::sysconf(_SC_PAGESIZE)) : 0;
}

// write() may accept only part of the data on a pipe, so the loop advances by what was taken and
// retries after an interrupting signal.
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

[[noreturn]] void run_child(const std::function<void(std::vector<unsigned char>*)>& work,
                            std::uint64_t address_limit, int fd) {
    // Handlers installed by the parent are inherited across fork(). With the default actions a
    // fault kills the child by signal, which the parent recognises through WIFSIGNALED.
    for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGALRM, SIGPIPE, SIGTERM})
        ::signal(s, SIG_DFL);
    // The signal mask is inherited too; setting an empty one lets signals through that the forking
    // thread had blocked.
    sigset_t all;
    sigemptyset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    struct rlimit no_core {};
    ::setrlimit(RLIMIT_CORE, &no_core);
    // RLIMIT_AS counts the whole address space, including what the child inherited, which is why
    // the caller adds the allowance to the parent's present size.
    if (address_limit > 0) {
        struct rlimit as {};
        as.rlim_cur = as.rlim_max = rlim_t(address_limit);
        ::setrlimit(RLIMIT_AS, &as);
    }
#if defined(PV_SANITIZED)
    __sanitizer_set_death_callback(sanitizer_died);
#endif
    std::set_new_handler(note_allocation_failure);
    std::vector<unsigned char> bytes;
    try {
        work(&bytes);
    } catch (const std::bad_alloc&) {
        _exit(kOutOfMemory);
    } catch (...) {
        _exit(kThrew);
    }
    // An allocation that failed inside the work and was caught there still
    // means the work did not get the memory it needed.
    if (g_allocation_failed) _exit(kOutOfMemory);
    // The size travels lowest byte first: 258 is sent as 2, 1 and six zeros, and the parent
    // reassembles it with the same shifts.
    const std::uint64_t size = bytes.size();
    unsigned char head[8];
    for (int i = 0; i < 8; ++i) head[i] = static_cast<unsigned char>(size >> (8 * i));
    if (!write_all(fd, head, 8) || !write_all(fd, bytes.data(), bytes.size())) _exit(kPipeFailed);
    // _exit() skips atexit handlers, static destructors and stdio flushing, which belong to the
    // parent; output it had buffered before the fork would otherwise appear twice.
    _exit(0);
}

std::string seconds_text(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", s);
    return buf;
}

}  // namespace

bool run_in_child_process(const std::function<void(std::vector<unsigned char>*)>& work,
                          const ChildLimits& limits, std::vector<unsigned char>* bytes,
                          std::string* why) {
    auto fail = [why](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    // Cleared up front, and again on the failure paths below, so that a false return comes with no
    // partial result.
    bytes->clear();
    std::uint64_t address_limit = 0;
    if (limits.memory_bytes > 0) {
        const std::uint64_t now = address_space_bytes();
        // A sum that wraps around would become a tiny limit; it turns into 0, which run_child()
        // takes as no limit.
        address_limit = now + limits.memory_bytes < now ? 0 : now + limits.memory_bytes;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return fail(std::string("could not be started: ") + std::strerror(errno));
    // Fewer wake-ups for large results (the kernel may give less).
    ::fcntl(fds[0], F_SETPIPE_SZ, 1 << 20);
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int e = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return fail(std::string("could not be started: ") + std::strerror(e));
    }
    // Each side closes the end it does not use. If the parent kept its write end open, read()
    // would never report end of file after the child died.
    if (pid == 0) {
        ::close(fds[0]);
        run_child(work, address_limit, fds[1]);
    }
    ::close(fds[1]);

    using clock = std::chrono::steady_clock;
    const bool timed = limits.seconds > 0;
    const clock::time_point deadline =
        clock::now() + std::chrono::duration_cast<clock::duration>(
                           std::chrono::duration<double>(timed ? limits.seconds : 0.0));
    // The size first, then the bytes straight into their place.
    unsigned char head[8];
    std::size_t used = 0, want = 8;
    bool timed_out = false, have_size = false;
    for (;;) {
        // The loop runs through two stages with the same counters: first 8 bytes into head, then,
        // once the size is decoded, that many into *bytes. An empty result ends right after the
        // size.
        if (used == want) {
            if (have_size) break;
            std::uint64_t size = 0;
            for (int i = 0; i < 8; ++i) size |= std::uint64_t(head[i]) << (8 * i);
            if (size > std::uint64_t(bytes->max_size())) break;
            have_size = true;
            bytes->resize(std::size_t(size));
            used = 0;
            want = std::size_t(size);
            if (want == 0) break;
        }
        int wait_ms = -1;
        if (timed) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - clock::now());
            if (left.count() <= 0) {
                timed_out = true;
                break;
            }
            // The cast to milliseconds drops the fraction, so one is added: with 2.7 ms left, left
            // is 2 and poll() waits 3, past the deadline rather than just short of it. The cap
            // keeps the value within int.
            wait_ms = int(std::min<long long>(left.count() + 1, 1 << 30));
        }
        struct pollfd p {fds[0], POLLIN, 0};
        const int r = ::poll(&p, 1, wait_ms);
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) continue;  // the deadline is checked above
        unsigned char* to = have_size ? bytes->data() : head;
        const ssize_t n = ::read(fds[0], to + used, want - used);
        if (n < 0 && errno == EINTR) continue;
        // Zero means end of file: the child is gone or closed its end, perhaps before sending
        // everything, which `whole` records.
        if (n <= 0) break;
        used += std::size_t(n);
    }
    const bool whole = have_size && used == want;
    ::close(fds[0]);
    // Must come before waitpid(), which would otherwise wait for the overdue work to finish.
    if (timed_out) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    if (timed_out || !WIFEXITED(status) || WEXITSTATUS(status) != 0) bytes->clear();
    // Tested before the signal, since the SIGKILL sent above would otherwise be reported as a
    // crash.
    if (timed_out) return fail("took longer than " + seconds_text(limits.seconds) + " s");
    if (WIFSIGNALED(status))
        return fail("crashed (signal " + std::to_string(WTERMSIG(status)) + ")");
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == kOutOfMemory) return fail("ran out of memory");
    if (code == kSanitizerReport) return fail("crashed (a memory error the sanitizer reported)");
    if (code == kThrew) return fail("failed (an exception left it)");
    if (code != 0) return fail("failed (exit status " + std::to_string(code) + ")");
    if (!whole) {
        bytes->clear();
        return fail("failed (its result was cut short)");
    }
    return true;
}

}  // namespace pv
