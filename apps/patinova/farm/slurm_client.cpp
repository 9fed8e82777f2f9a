/*
 * Builds the argument lists of the Slurm commands, runs them through run_program and turns their
 * answers into job ids, states or an error text. Job ids are checked before they enter an
 * argument, but sbatch passes its options on as given, so whoever builds them has to apply the
 * partition and time checks. job_states merges two sources: squeue's answer is taken first, and
 * sacct only fills in the ids it left out.
 */
#include "slurm_client.h"

#include <sstream>

#include "program_run.h"

#include "pv/text.h"

namespace patinova_farm {

namespace {

using pv::fail;

// An empty string passes, so the callers that need a value test for emptiness themselves.
bool all_of(const std::string& s, const char* allowed_extra, bool digits_only) {
    for (char c : s) {
        const bool digit = c >= '0' && c <= '9';
        const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (digit) continue;
        if (!digits_only && alpha) continue;
        if (std::string(allowed_extra).find(c) != std::string::npos) continue;
        return false;
    }
    return true;
}

// Trailing line ends are stripped first, or the last line of "123\n" would come out empty.
// Anything printed on earlier lines is dropped.
std::string last_line(const std::string& text) {
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
    const std::size_t nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

// Runs a Slurm command; a missing program or a controller that does not answer
// becomes a clear text.
bool run_slurm(const std::vector<std::string>& argv, ProgramRun* run, std::string* error) {
    std::string why;
    if (!run_program(argv, {}, "", kSlurmTimeoutSeconds, run, &why))
        return fail(error, "Slurm is not installed or not on the PATH (" + why + ")");
    if (run->timed_out)
        return fail(error, "the Slurm controller did not answer within " +
                               std::to_string(int(kSlurmTimeoutSeconds)) + " s (" + argv[0] + ")");
    if (run->exit_code != 0) {
        // The error stream is preferred; standard output is quoted only when the program wrote
        // nothing there.
        const std::string said = last_line(run->err.empty() ? run->out : run->err);
        if (said.find("Unable to contact slurm controller") != std::string::npos ||
            said.find("Socket timed out") != std::string::npos ||
            said.find("Connection refused") != std::string::npos)
            return fail(error,
                        "the Slurm controller does not answer (" + argv[0] + ": " + said + ")");
        return fail(error, argv[0] + " failed" + (said.empty() ? "" : ": " + said));
    }
    return true;
}

std::string join(const std::vector<std::string>& ids) {
    std::string s;
    for (const std::string& id : ids) s += (s.empty() ? "" : ",") + id;
    return s;
}

// Lines "ID|STATE" into the map; states may carry a suffix ("CANCELLED by 0").
void parse_states(const std::string& text, std::map<std::string, std::string>* states,
                  bool overwrite) {
    // A line "123_4|CANCELLED by 0" stores "123_4" -> "CANCELLED".
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t bar = line.find('|');
        if (bar == std::string::npos) continue;
        const std::string id = line.substr(0, bar);
        std::string state = line.substr(bar + 1);
        const std::size_t sp = state.find_first_of(" |");
        if (sp != std::string::npos) state = state.substr(0, sp);
        // Only digits and "_" count as an id, so a pending range such as "123_[5-9]" or a step
        // such as "123.batch" is skipped.
        if (id.empty() || state.empty() || !all_of(id, "_", true)) continue;
        if (overwrite || states->find(id) == states->end()) (*states)[id] = state;
    }
}

}  // namespace

bool valid_job_id(const std::string& id) {
    return !id.empty() && id.size() <= 20 && all_of(id, "", true);
}

bool valid_partition(const std::string& name) {
    // A leading "-" is refused because the name could then be read as an option.
    return !name.empty() && name.size() <= 64 && all_of(name, "_-.", false) && name[0] != '-';
}

bool valid_time_limit(const std::string& text) {
    if (text.empty() || text.size() > 20 || !all_of(text, ":-", true)) return false;
    // Digits at both ends rule out "-12" and "12:"; whether the form between them means anything
    // is left to Slurm.
    return text.front() >= '0' && text.front() <= '9' && text.back() >= '0' && text.back() <= '9';
}

bool sbatch(const std::vector<std::string>& options, const std::string& script,
            const std::vector<std::string>& script_args, std::string* job_id, std::string* error) {
    std::vector<std::string> argv{"sbatch", "--parsable"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(script);
    argv.insert(argv.end(), script_args.begin(), script_args.end());
    ProgramRun run;
    if (!run_slurm(argv, &run, error)) return false;
    // --parsable answers "ID" or "ID;CLUSTER".
    std::string id = last_line(run.out);
    // "123;alpha" is cut to "123"; without a ";" find gives npos and the whole text stays.
    id = id.substr(0, id.find(';'));
    if (!valid_job_id(id)) return fail(error, "sbatch gave no job id (it answered '" + id + "')");
    *job_id = id;
    return true;
}

bool job_states(const std::vector<std::string>& job_ids, std::map<std::string, std::string>* states,
                std::string* error) {
    // Cleared before anything can fail, so an error leaves no states of an earlier call behind.
    states->clear();
    if (job_ids.empty()) return true;
    for (const std::string& id : job_ids)
        if (!valid_job_id(id)) return fail(error, "'" + id + "' is not a Slurm job id");
    ProgramRun run;
    if (!run_slurm({"squeue", "--noheader", "--array", "--states=all", "--jobs=" + join(job_ids),
                    "--format=%i|%T"},
                   &run, error)) {
        // A job the controller has forgotten makes squeue fail; sacct may know it.
        if (error->find("Invalid job id") == std::string::npos) return false;
    } else {
        parse_states(run.out, states, true);
    }
    // Accounting, when the cluster keeps it, knows jobs squeue has forgotten.
    ProgramRun acct;
    std::string why;
    // Called without run_slurm because a missing or failing sacct is no error here: the states
    // from squeue then stand alone.
    if (run_program({"sacct", "--noheader", "--parsable2", "--allocations",
                     "--jobs=" + join(job_ids), "--format=JobID,State"},
                    {}, "", kSlurmTimeoutSeconds, &acct, &why) &&
        acct.exit_code == 0)
        parse_states(acct.out, states, false);
    return true;
}

bool scancel(const std::string& job, std::string* error) {
    // Without a "_" the first substr takes the whole text. "123_" is refused, since the part after
    // the "_" is empty and fails the id check.
    const std::size_t us = job.find('_');
    if (!valid_job_id(job.substr(0, us)) ||
        (us != std::string::npos && !valid_job_id(job.substr(us + 1))))
        return fail(error, "'" + job + "' is not a Slurm job id");
    ProgramRun run;
    return run_slurm({"scancel", job}, &run, error);
}

}  // namespace patinova_farm
