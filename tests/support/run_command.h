// Runs a program the way a user's shell would, but without a shell: the
// arguments go to the program as given (no quoting, globbing or expansion),
// standard output and error are captured, standard input is the given text.
//
// The calling process ignores SIGPIPE from the first call on, so that a
// program that stops reading its input early does not end the test.
//
// Thread safety: each call is independent; the child gets its environment
// from a copy made before it starts, so calls from several threads are safe.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace pv_test {

struct RunResult {
    int code = -1;    // the exit status; -1 when the program did not exit normally
    int signal = 0;   // the signal that ended it, 0 when it exited
    std::string out;  // standard output
    std::string err;  // standard error; also the reason when the program could not start
};

struct RunOptions {
    std::string dir;    // working folder; empty: the caller's
    std::string input;  // standard input (closed after it)
    // Set in the program's environment (over the caller's); an empty value
    // sets the variable to the empty string.
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> unset;  // removed from the program's environment
};

// argv[0] is the program (a path, or a name looked up in PATH).
RunResult run_command(const std::vector<std::string>& argv, const RunOptions& options = {});

// program followed by the words of args (split_words).
RunResult run_program(const std::string& program, const std::string& args,
                      const RunOptions& options = {});

// The words of a command line as a shell splits them, without expanding
// anything: blanks separate words; '...' and "..." quote (a backslash
// escapes the next character outside single quotes); "" is an empty word.
std::vector<std::string> split_words(const std::string& text);

}  // namespace pv_test
