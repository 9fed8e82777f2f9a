// Running another program with an argument list: no shell is involved, so no
// value can change what is run. Standard output and error are captured.
//
//   patinova_farm::ProgramRun run;
//   if (!patinova_farm::run_program({"squeue", "-h", "-j", "123"}, {}, 30, &run, &why)) ...
//
// Thread safety: functions may be called from any thread; the child inherits
// no descriptor of the caller beyond its standard input (/dev/null).
#pragma once

#include <string>
#include <vector>

namespace patinova_farm {

struct ProgramRun {
    int exit_code = -1;  // exit status; -1 when ended by a signal or the time limit
    bool timed_out = false;
    std::string out, err;
};

// Starts argv[0] (searched in PATH when it has no '/') with the arguments and
// the extra environment entries ("NAME=value", added to or replacing the
// caller's), in directory `cwd` when not empty, and waits for it, at most
// timeout_seconds (0: no limit; the program is then killed). False with a text
// only when the program could not be started (not installed, not executable);
// a program that ran and failed returns true with its exit code.
bool run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::string& cwd, double timeout_seconds, ProgramRun* run,
                 std::string* error);

// The same without capturing: the program writes to the caller's standard
// output and error as it runs, and is waited for without a time limit.
bool run_program_passing_output(const std::vector<std::string>& argv,
                                const std::vector<std::string>& env, const std::string& cwd,
                                int* exit_code, std::string* error);

// The absolute path of the running program.
std::string own_program_path();

}  // namespace patinova_farm
