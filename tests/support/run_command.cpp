/*
 * Starts a program with fork and exec, exchanges data with it over three pipes and reports how it
 * ended. run_program splits its argument text with split_words and hands over to run_command,
 * which prepares the argument and environment arrays, forks, lets exchange move the data and only
 * then collects the exit status. The arrays are built before the fork because allocating memory in
 * the child is not async-signal-safe.
 */
#include "run_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace pv_test {

namespace {

// The caller's environment with options' changes, as NAME=value strings.
std::vector<std::string> child_environment(const RunOptions& o) {
    // Inherited entries that options set or unset are left out first, then the set ones are
    // appended. This leaves no second entry for a replaced name, and a name in both env and unset
    // ends up set.
    std::vector<std::string> env;
    auto replaced = [&o](const std::string& entry) {
        const std::string name = entry.substr(0, entry.find('='));
        for (const auto& kv : o.env)
            if (kv.first == name) return true;
        for (const std::string& u : o.unset)
            if (u == name) return true;
        return false;
    };
    for (char** e = environ; *e != nullptr; ++e)
        if (!replaced(*e)) env.emplace_back(*e);
    for (const auto& kv : o.env) env.push_back(kv.first + "=" + kv.second);
    return env;
}

// The pointers lead into strings itself, so that vector must outlive the result and stay
// unchanged. The closing null marks the end of the array for exec.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// Feeds input to fd_in and reads fd_out and fd_err until both are closed.
void exchange(int fd_in, int fd_out, int fd_err, const std::string& input, RunResult* r) {
    std::size_t written = 0;
    // With nothing to send, the pipe is closed at once, so the program sees the end of its input
    // instead of waiting for it.
    if (input.empty()) {
        ::close(fd_in);
        fd_in = -1;
    }
    char buf[65536];
    while (fd_out >= 0 || fd_err >= 0 || fd_in >= 0) {
        // The set is rebuilt on every round from the descriptors still open; -1 marks one that is
        // closed.
        pollfd fds[3];
        int n = 0;
        if (fd_out >= 0) fds[n++] = {fd_out, POLLIN, 0};
        if (fd_err >= 0) fds[n++] = {fd_err, POLLIN, 0};
        if (fd_in >= 0) fds[n++] = {fd_in, POLLOUT, 0};
        if (::poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            // A hang-up or an error sets revents too, although it wasn't asked for. The read or
            // write below then meets the end or the error, and the descriptor is closed.
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == fd_in) {
                const ssize_t k = ::write(fd_in, input.data() + written, input.size() - written);
                if (k > 0) written += std::size_t(k);
                // A failed write means no more input can be delivered, for example because the
                // program closed its end. That stops the feeding but not the reading of its
                // output.
                if (k < 0 || written == input.size()) {
                    ::close(fd_in);
                    fd_in = -1;
                }
                continue;
            }
            const ssize_t k = ::read(fds[i].fd, buf, sizeof buf);
            if (k > 0) {
                (fds[i].fd == fd_out ? r->out : r->err).append(buf, std::size_t(k));
            } else if (k == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                (fds[i].fd == fd_out ? fd_out : fd_err) = -1;
            }
        }
    }
}

}  // namespace

RunResult run_command(const std::vector<std::string>& argv, const RunOptions& options) {
    RunResult r;
    if (argv.empty()) {
        r.err = "run_command: no program";
        return r;
    }
    std::vector<std::string> args = argv, env = child_environment(options);
    std::vector<char*> arg_p = pointers(args), env_p = pointers(env);
    int in[2], out[2], err[2];
    // O_CLOEXEC closes these descriptors at exec, while the copies dup2 makes at 0, 1 and 2 stay
    // open. If the program inherited the write end of its own input, it would never see that input
    // end.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0) {
        r.err = std::string("run_command: pipe: ") + std::strerror(errno);
        return r;
    }
    // A program that closes its input early must not end the test.
    ::signal(SIGPIPE, SIG_IGN);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // The folder changes before exec, so a relative path in argv[0] is resolved from
        // options.dir.
        if (!options.dir.empty() && ::chdir(options.dir.c_str()) != 0) _exit(127);
        ::execvpe(arg_p[0], arg_p.data(), env_p.data());
        // execvpe returns only when it fails. Descriptor 2 is already the error pipe, so this text
        // arrives in the caller's err.
        const char text[] = "run_command: cannot start the program\n";
        (void)!::write(2, text, sizeof text - 1);
        // _exit skips the exit handlers and the stdio buffers the child copied from its parent,
        // which exit would run and flush a second time.
        _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0) {
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        r.err = std::string("run_command: fork: ") + std::strerror(errno);
        return r;
    }
    // The output is read before the wait, since a program facing a full pipe would never exit. The
    // reads can end because this process has already closed its copies of the write ends.
    exchange(in[1], out[0], err[0], options.input, &r);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    return r;
}

RunResult run_program(const std::string& program, const std::string& args,
                      const RunOptions& options) {
    std::vector<std::string> argv = split_words(args);
    // The program is added after splitting, so a path with blanks stays one argument.
    argv.insert(argv.begin(), program);
    return run_command(argv, options);
}

std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    // Tells an empty quoted word from no word at all, which an empty word string alone can't do.
    bool in_word = false;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The order of the tests matters: single quotes come before the backslash, which is plain
        // text inside them, and the backslash comes before double quotes, so \" doesn't close
        // them.
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                word += c;
        } else if (c == '\\' && i + 1 < text.size()) {
            // A backslash at the very end has nothing to escape, doesn't get here and is kept as a
            // character.
            word += text[++i];
            in_word = true;
        } else if (quote == '"') {
            if (c == '"')
                quote = 0;
            else
                word += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            // Set at the opening quote, so '' yields an empty word. A closing quote doesn't end
            // the word: a'b c'd gives "ab cd".
            in_word = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            // In a run of blanks only the first ends a word; the rest find in_word false and add
            // nothing.
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    // The last word has no blank after it. An unclosed quote also ends here, with its text kept.
    if (in_word) words.push_back(word);
    return words;
}

}  // namespace pv_test
