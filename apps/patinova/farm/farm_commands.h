// `patinova farm ...`: a render split into tiles (and frames) as one Slurm job
// array, each frame merged by a Slurm job of its own that depends on that
// frame's tiles only, into the same image a single machine renders.
//
//   patinova farm submit [scene.json] -o out.exr --tiles 4x4 [--frames a.json b.json ...]
//                        [--partition P] [--time T] [--threads-per-task N]
//                        [--job-dir DIR] [--config-dir DIR] [--hold] [render options]
//   patinova farm status DIR      tiles done, pending, running, failed, missing
//   patinova farm resume DIR      resubmits the failed, missing and changed tiles and
//                                 the merges of their frames
//   patinova farm merge DIR [--frame N]   writes each frame whose tiles are all good
//   patinova farm wait DIR [--timeout S]  waits until the job's Slurm jobs ended
//   patinova farm task DIR [--index N]    one task (what Slurm runs)
//
// `patinova farm CMD --help` prints that command's usage (exit 0); usage
// errors exit 2, failed commands 1.
//
// Thread safety: main thread only.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace patinova_farm {

// `farm submit` as given; the values are checked by the command.
struct SubmitOptions {
    std::vector<std::string> scenes;  // empty entry: the facade
    std::vector<std::string> frames;  // --frames
    std::string output, tiles = "1x1", partition, time_limit, job_dir, config_dir;
    std::string threads_text;     // --threads-per-task as given
    std::string merge_cpus_text;  // --merge-cpus as given
    std::string tiles_per_task_text;  // --tiles-per-task as given
    int threads = 1;
    int tiles_per_task = 1;
    int merge_cpus = 0;  // 0: a whole node
    bool hold = false;
    std::string refused;                   // an option the farm sets for each task
    std::vector<std::string> render_args;  // handed to every task's render
};

// The commands on a job folder: status, resume, merge, wait, task.
struct JobOptions {
    std::string dir;
    std::string frame, timeout, index;  // as given
};

struct FarmOptions {
    std::string command;  // submit, status, ...; empty: none given
    bool help = false;
    SubmitOptions submit;
    JobOptions job;
};

// The `farm` sub-command and its commands on app; the texts of their usage
// are the farm's own (print_farm_usage), shown for -h/--help.
CLI::App* add_farm_subcommand(CLI::App* app, FarmOptions* o);

// The usage of every farm command (exit code 0).
int print_farm_usage();

// argv[0] is "farm". Returns the process exit code.
int run_farm_command(int argc, char** argv);

}  // namespace patinova_farm
