// Slurm's commands (sbatch, squeue, sacct, scancel) run as programs with
// argument lists, never through a shell. Every value handed to them is
// checked first, and what they answer is parsed strictly.
//
// Thread safety: functions may be called from any thread.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace patinova_farm {

// How long a Slurm command may take before the controller counts as not
// answering.
inline constexpr double kSlurmTimeoutSeconds = 60;

// Checks on values that become Slurm arguments.
bool valid_job_id(const std::string& id);        // "123"
bool valid_partition(const std::string& name);   // letters, digits, "_", "-", "."
bool valid_time_limit(const std::string& text);  // "30", "1:00:00", "2-12", "2-12:30:00"

// Submits a batch script; the options come before the script, the script's
// own arguments after it. On success *job_id is the new job's id.
bool sbatch(const std::vector<std::string>& options, const std::string& script,
            const std::vector<std::string>& script_args, std::string* job_id, std::string* error);

// The state of every task of the given jobs that the cluster still knows:
// "123_4" (array task) or "124" -> "RUNNING", "PENDING", "COMPLETED",
// "FAILED", "CANCELLED", "TIMEOUT", "NODE_FAIL", ... squeue first (it knows
// running and recently ended jobs), then sacct for the rest when the cluster
// keeps accounting. False with a text when Slurm is missing or does not answer.
bool job_states(const std::vector<std::string>& job_ids, std::map<std::string, std::string>* states,
                std::string* error);

// Cancels a job or an array task ("123" or "123_4").
bool scancel(const std::string& job, std::string* error);

}  // namespace patinova_farm
