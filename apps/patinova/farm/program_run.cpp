/*
 * Starts a child process with posix_spawn, collects its two output streams through pipes when
 * asked, and reaps it. Both public run functions go through spawn_and_wait, which resolves the
 * program to a path, prepares descriptors, signals and environment, spawns, drains the pipes until
 * both end or the time runs out, and only then calls waitpid. The outcome comes in two parts: a
 * false return with a text means that no child was started, while the fate of a started child is
 * told in ProgramRun.
 */
#include "program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

extern char** environ;

namespace patinova_farm {

namespace {

// The caller's environment with `extra` entries added or replacing theirs.
std::vector<std::string> merged_environment(const std::vector<std::string>& extra) {
    // order keeps the names as first seen and byname the latest entry of each, so an inherited
    // A=1, B=2 with an extra A=3 gives A=3, B=2.
    std::map<std::string, std::string> byname;
    std::vector<std::string> order;
    auto put = [&](const std::string& entry) {
        const std::string name = entry.substr(0, entry.find('='));
        if (byname.find(name) == byname.end()) order.push_back(name);
        byname[name] = entry;
    };
    for (char** e = environ; e && *e; ++e) put(*e);
    for (const std::string& e : extra) put(e);
    std::vector<std::string> out;
    for (const std::string& n : order) out.push_back(byname[n]);
    return out;
}

// An end of -1 was never opened, so this can run after either pipe2 call has failed.
void close_pipe(int fds[2]) {
    if (fds[0] >= 0) ::close(fds[0]);
    if (fds[1] >= 0) ::close(fds[1]);
}

bool spawn_and_wait(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    const std::string& cwd, double timeout_seconds, bool capture, ProgramRun* run,
                    std::string* error) {
    *run = ProgramRun();
    if (argv.empty() || argv[0].empty()) {
        *error = "no program to run";
        return false;
    }
    std::string program = argv[0];
    // posix_spawnp searches PATH in the caller's directory; with a working
    // directory for the child, the program is resolved first.
    if (program.find('/') == std::string::npos) {
        std::string found;
        const char* path = std::getenv("PATH");
        std::string dirs = path ? path : "/usr/bin:/bin";
        std::size_t start = 0;
        // With <= an empty last entry still counts: for "/bin:" start reaches 5, the length of the
        // string, and the empty rest becomes ".".
        while (start <= dirs.size()) {
            std::size_t end = dirs.find(':', start);
            if (end == std::string::npos) end = dirs.size();
            std::string d = dirs.substr(start, end - start);
            if (d.empty()) d = ".";
            const std::string candidate = d + "/" + program;
            // X_OK also holds for a directory that may be searched, so directories are passed over
            // separately.
            if (::access(candidate.c_str(), X_OK) == 0 &&
                !std::filesystem::is_directory(candidate)) {
                found = candidate;
                break;
            }
            start = end + 1;
        }
        if (found.empty()) {
            *error = "'" + program + "' was not found on the PATH";
            return false;
        }
        program = found;
    } else if (!cwd.empty() && program[0] != '/') {
        // The child runs in cwd but the access check below runs in the caller's directory, so a
        // relative path is joined to cwd first.
        program = (std::filesystem::path(cwd) / program).string();
    }
    if (::access(program.c_str(), X_OK) != 0) {
        *error = "'" + program + "' cannot be run: " + std::strerror(errno);
        return false;
    }

    int outp[2] = {-1, -1}, errp[2] = {-1, -1};
    if (!capture) {
        // The child writes to our own standard output and error.
    } else if (::pipe2(outp, O_CLOEXEC) != 0 || ::pipe2(errp, O_CLOEXEC) != 0) {
        *error = std::string("cannot create a pipe: ") + std::strerror(errno);
        close_pipe(outp);
        close_pipe(errp);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (capture) {
        // dup2 leaves the copies without close-on-exec, so the child keeps descriptors 1 and 2
        // while the original pipe ends close at exec.
        posix_spawn_file_actions_adddup2(&actions, outp[1], 1);
        posix_spawn_file_actions_adddup2(&actions, errp[1], 2);
    }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
#endif
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with default signal handling and an empty mask.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // cargv and cenv point into the strings of argv and envs, so both must stay unchanged until
    // posix_spawn has returned. The closing null pointers mark the ends of the lists.
    std::vector<std::string> envs = merged_environment(env);
    std::vector<char*> cargv, cenv;
    for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (const std::string& e : envs) cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent has to drop its write ends; while it held them, the reads below would not see end
    // of file even after the child had exited.
    if (capture) {
        ::close(outp[1]);
        ::close(errp[1]);
    }
    // posix_spawn returns the error number itself, so the text is made from rc and not from errno.
    if (rc != 0) {
        if (capture) {
            ::close(outp[0]);
            ::close(errp[0]);
        }
        *error = "cannot start '" + program + "': " + std::strerror(rc);
        return false;
    }

    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::duration_cast<clock::duration>(
                                             std::chrono::duration<double>(timeout_seconds));
    pollfd fds[2] = {{outp[0], POLLIN, 0}, {errp[0], POLLIN, 0}};
    std::string* sinks[2] = {&run->out, &run->err};
    int open_fds = capture ? 2 : 0;
    char buf[65536];
    // Both pipes are drained side by side: reading one to its end first could leave the child
    // blocked on the other once that is full. Without capture open_fds is 0 and the loop is
    // skipped.
    while (open_fds > 0) {
        int wait_ms = -1;
        if (timeout_seconds > 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now())
                    .count();
            if (left <= 0) {
                run->timed_out = true;
                break;
            }
            // At most a second per wait keeps the value within int for a long limit; the next
            // round checks the deadline again.
            wait_ms = int(std::min<long long>(left, 1000));
        }
        const int n = ::poll(fds, 2, wait_ms);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        for (int i = 0; i < 2; ++i) {
            // A hang-up is handled by reading as well, since the pipe may still hold output; only
            // a read of 0 bytes or a real error closes it.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                sinks[i]->append(buf, std::size_t(got));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                ::close(fds[i].fd);
                // poll ignores negative descriptors, so a finished pipe keeps its place in the
                // array and its index still matches sinks.
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    // The child has not been waited for yet, so pid cannot have passed to another process.
    if (run->timed_out) ::kill(pid, SIGKILL);
    for (pollfd& f : fds)
        if (capture && f.fd >= 0) ::close(f.fd);
    int status = 0;
    // Without captured output there is no time limit (see the header).
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // timed_out wins over the status: a child that exited by itself just as the time ran out still
    // reports -1.
    run->exit_code = (!run->timed_out && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    return true;
}

}  // namespace

bool run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::string& cwd, double timeout_seconds, ProgramRun* run,
                 std::string* error) {
    return spawn_and_wait(argv, env, cwd, timeout_seconds, true, run, error);
}

bool run_program_passing_output(const std::vector<std::string>& argv,
                                const std::vector<std::string>& env, const std::string& cwd,
                                int* exit_code, std::string* error) {
    ProgramRun run;
    if (!spawn_and_wait(argv, env, cwd, 0, false, &run, error)) return false;
    *exit_code = run.exit_code;
    return true;
}

// Gives an empty string when the link cannot be read.
std::string own_program_path() {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

}  // namespace patinova_farm
