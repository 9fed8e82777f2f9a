/*
 * Turns a `patinova farm` command line into a Slurm job made of tile tasks and merges, and later
 * inspects, repairs or runs parts of that job. Submitting claims a job folder, copies the inputs,
 * writes a manifest and two batch scripts, hands the jobs to Slurm and records their ids last. The
 * scripts call back into this program as `farm task` and `farm merge`, which work from the
 * manifest alone. The other commands rebuild the job's state on each call from manifest, recorded
 * ids, tile files and Slurm's answer, so the job folder is the shared state between processes.
 */
#include "farm_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "cli_options.h"
#include "guide_page.h"
#include "job_folder.h"
#include "job_inputs.h"
#include "job_manifest.h"
#include "program_run.h"
#include "pv/facade_scene.h"
#include "pv/regular_file.h"
#include "sha256.h"
#include "slurm_client.h"
#include "tile_files.h"
#include "tile_grid.h"

namespace patinova_farm {

namespace fs = std::filesystem;

namespace {

// Returns the exit code 1 so that a caller can report and leave in one statement, `return
// fail(...)`. Faults in the command line itself go through usage() instead, which gives 2.
int fail(const std::string& text) {
    std::fprintf(stderr, "patinova: error: farm: %s\n", text.c_str());
    return 1;
}

// The command is put into the hint with a trailing space: "submit" gives "see patinova farm submit
// --help", an empty command gives "see patinova farm --help".
int usage(const std::string& text, const std::string& command = "") {
    std::fprintf(stderr, "patinova: error: farm: %s (see patinova farm %s--help)\n", text.c_str(),
                 command.empty() ? "" : (command + " ").c_str());
    return 2;
}

// Each command's synopsis, as `patinova farm CMD --help` prints it.
struct CommandUsage {
    const char* name;
    const char* text;
};

const CommandUsage kCommands[] = {
    {"submit",
     "  patinova farm submit [scene.json] -o out.exr --tiles CxR [--frames a.json b.json ...]\n"
     "                       [--partition P] [--time T] [--threads-per-task N] [--merge-cpus N]\n"
     "                       [--tiles-per-task N] [--job-dir DIR] [--config-dir DIR] [--hold]\n"
     "                       [render options]\n"
     "      splits every frame into CxR tiles, copies the scenes and the files they name\n"
     "      into the job folder DIR (default: the output's name with .farm), submits one\n"
     "      Slurm job array (one task per tile and frame, each `patinova render --region`;\n"
     "      --tiles-per-task N: N tiles of a frame per task, from one loaded scene)\n"
     "      and a merge job per frame that runs after that frame's tiles (on a whole node,\n"
     "      or --merge-cpus N CPUs), prints the job ids and returns. Render options\n"
     "      (--samples, --renderer, --preset, --map, --set, --rain, ...) are passed to\n"
     "      every task. With several frames, frame N is written as out.NNNN.exr.\n"},
    {"status",
     "  patinova farm status DIR\n"
     "      each tile done, pending, running, failed or missing, with Slurm's state\n"},
    {"resume",
     "  patinova farm resume DIR\n"
     "      submits again the failed, missing and changed tiles and the merges they hold\n"
     "      back\n"},
    {"merge",
     "  patinova farm merge DIR [--frame N]\n"
     "      checks the tiles and writes each frame whose tiles are all good (what the\n"
     "      merge jobs run, one frame each); names every bad tile of the others\n"},
    {"wait",
     "  patinova farm wait DIR [--timeout SECONDS]\n"
     "      waits until the job's Slurm jobs have ended\n"},
    {"task",
     "  patinova farm task DIR [--index N]\n"
     "      renders one tile (what Slurm runs; N defaults to SLURM_ARRAY_TASK_ID)\n"},
};

// Gives a pointer into kCommands, not a copy, because print_usage picks the entry to print by its
// address. An unknown name gives null, which print_usage takes as "all commands".
const CommandUsage* find_command(const std::string& name) {
    for (const CommandUsage& c : kCommands)
        if (name == c.name) return &c;
    return nullptr;
}

// The usage of one command, or of all (command null).
int print_usage(const CommandUsage* command) {
    std::printf("Usage:\n");
    for (const CommandUsage& c : kCommands)
        if (command == nullptr || command == &c) std::printf("%s", c.text);
    std::printf("%s\n", patinova_maps::guide_line("farm.md").c_str());
    return 0;
}

// Only s is lowered, so the suffix has to be passed in lower case: "OUT.EXR" matches ".exr", but
// nothing with a letter there would match ".EXR". The cast to unsigned char is needed because
// std::tolower is undefined for negative values, which a plain char of a non-ASCII name can hold.
bool lower_ends_with(const std::string& s, const std::string& suffix) {
    if (s.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - suffix.size() + i])) != suffix[i])
            return false;
    return true;
}

// A whole number of at most six digits from min to max.
bool parse_number(const std::string& text, int min, int max, int* value) {
    // With at most six digits the value is 999999 or less, so atoi cannot overflow. Signs, blanks
    // and an empty text are refused by the digit test and the length test; leading zeros are
    // accepted, so "007" is 7.
    if (text.empty() || text.size() > 6) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    *value = std::atoi(text.c_str());
    return *value >= min && *value <= max;
}

// A value inside single quotes for /bin/sh: nothing in it is interpreted.
std::string sh_quote(const std::string& s) {
    std::string out = "'";
    // A single quote cannot be escaped inside single quotes, so the quoting is closed, an escaped
    // quote added and the quoting opened again: a'b becomes 'a'\''b'.
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A batch script of the job. It names the job folder as ".": Slurm runs it
// in the job folder (--chdir), so a folder moved or copied elsewhere runs
// there. The merge script hands its arguments (--frame N) on.
bool write_script(const std::string& dir, const std::string& name, const std::string& what,
                  const std::string& program, const std::string& command, std::string* error) {
    // The finished command line reads, for example, exec '/opt/patinova' farm task . with the
    // program's path quoted. Through exec the program takes the shell's place, so its exit code is
    // the one Slurm sees, and the merge's afterok dependency rests on that code.
    std::string text = "#!/bin/sh\n# " + what +
                       " of a patinova farm job, run in the job folder.\nexec " +
                       sh_quote(program) + " farm " + command + " .";
    if (command == "merge") text += " \"$@\"";
    text += "\n";
    std::string target;
    if (!job_write_target(dir, name, &target, error) || !write_file_atomically(target, text, error))
        return false;
    ::chmod(target.c_str(), 0755);
    return true;
}

// frame counts from 0 and the name from 1: frame 0 of three turns /a/out.exr into /a/out.0001.exr,
// while a single frame keeps the name as given. The width of four is a minimum, so frame number
// 10000 simply takes five digits.
std::string frame_output(const std::string& output, int frame, int frames) {
    if (frames == 1) return output;
    char num[16];
    std::snprintf(num, sizeof num, "%04d", frame + 1);
    const fs::path p(output);
    return (p.parent_path() / (p.stem().string() + "." + num + p.extension().string())).string();
}

// The frame size the render will use: --width/--height, else the scene's
// "image", else the built-in facade's (scene null).
bool frame_size(const nlohmann::json* scene, const std::string& scene_name,
                const patinova_cli::RenderOptions& o, int* w, int* h, std::string* error) {
    // Must agree with what the render itself will choose, because the tile windows are cut from
    // this size before any render starts.
    if (scene == nullptr) {
        const pv::SceneDescription facade = pv::make_facade_scene();
        *w = facade.width;
        *h = facade.height;
    } else {
        // A scene without an "image" object, or with only one of the two sizes in it, takes the
        // rest from a default SceneDescription, not from the built-in facade.
        pv::SceneDescription defaults;
        *w = defaults.width;
        *h = defaults.height;
        // value() falls back only when the key is absent. A key of the wrong type, such as a text
        // for "width", throws, and the exception is turned into a message naming the scene.
        try {
            if (scene->is_object() && scene->contains("image") && (*scene)["image"].is_object()) {
                *w = (*scene)["image"].value("width", *w);
                *h = (*scene)["image"].value("height", *h);
            }
        } catch (const nlohmann::json::exception& e) {
            *error = "scene '" + scene_name + "': image: " + e.what();
            return false;
        }
    }
    // An option of 0 or less leaves the scene's size in place. Each side is replaced on its own,
    // so --width alone keeps the scene's height.
    if (o.width > 0) *w = o.width;
    if (o.height > 0) *h = o.height;
    if (*w <= 0 || *h <= 0) {
        *error = "the frame size is not valid";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- the state

enum class TileState { done, pending, running, failed, missing };

// States in which a job can still come to a result. Anything outside the set counts as ended, and
// so does the empty text used for a job Slurm does not list.
bool active_state(const std::string& s) {
    static const std::set<std::string> active{
        "PENDING",     "RUNNING",  "CONFIGURING", "COMPLETING", "REQUEUED",  "REQUEUE_HOLD",
        "REQUEUE_FED", "RESIZING", "SUSPENDED",   "STAGE_OUT",  "SIGNALING", "RESV_DEL_HOLD"};
    return active.count(s) > 0;
}

// Slurm's states of a job that has not started yet.
bool pending_state(const std::string& s) {
    // Covers part of active_state's set, and load_state asks it only once that has said yes. The
    // remaining active states, CONFIGURING and SUSPENDED among them, are therefore shown as
    // running.
    return s == "PENDING" || s == "REQUEUED" || s == "REQUEUE_HOLD" || s == "REQUEUE_FED" ||
           s == "RESV_DEL_HOLD";
}

// tiles, tile_text and task_job run parallel to manifest.tasks and are indexed by FarmTask::index,
// one entry per tile. Tiles rendered by the same array task carry the same id in task_job.
// merge_job and merge_state have one entry per frame, empty when there is nothing to tell.
struct JobState {
    JobManifest manifest;
    std::vector<Submission> submissions;
    std::map<std::string, std::string> slurm;  // "123_4" / "124" -> state
    std::string slurm_error;                   // when Slurm could not be asked
    std::vector<TileState> tiles;
    std::vector<std::string> tile_text;               // what status shows per tile
    std::vector<std::string> task_job;                // per task: "123_4" of its latest run, or ""
    std::vector<std::string> merge_job, merge_state;  // per frame, of its latest merge job
};

// The Slurm state of task i in the latest submission that ran it.
std::string task_slurm_state(const JobState& s, int index, std::string* job) {
    // Searched from the newest submission back, since a resumed task is listed in several and only
    // its last run matters. index is the number in the Slurm array, not the tile's index in the
    // manifest.
    for (auto it = s.submissions.rbegin(); it != s.submissions.rend(); ++it) {
        if (std::find(it->tasks.begin(), it->tasks.end(), index) == it->tasks.end()) continue;
        *job = it->array_job + "_" + std::to_string(index);
        auto f = s.slurm.find(*job);
        if (f != s.slurm.end()) return f->second;
        // A pending array not yet split into tasks is listed as "123_[0-3]".
        for (const auto& kv : s.slurm)
            if (kv.first.rfind(it->array_job + "_[", 0) == 0) return kv.second;
        // An empty state with *job filled in means that the task was submitted but Slurm does not
        // list it. The caller then has only the tile file to judge by.
        return "";
    }
    job->clear();
    return "";
}

// Tests only that a regular file is there, not what it holds. A path that cannot be looked at
// counts as not written, as the error code is dropped.
bool output_written(const std::string& dir, const FarmFrame& f) {
    std::error_code ec;
    return fs::is_regular_file(frame_output_path(dir, f), ec);
}

bool outputs_written(const std::string& dir, const JobManifest& m) {
    for (const FarmFrame& f : m.frames)
        if (!output_written(dir, f)) return false;
    return true;
}

// Fills a fresh JobState: the per-tile vectors are appended to, so calling it twice on the same
// object would double them. False means that the manifest or the list of submissions could not be
// read; a Slurm that does not answer is no failure here and is left in slurm_error.
bool load_state(const std::string& dir, bool ask_slurm, JobState* s, std::string* error) {
    if (!read_manifest(dir, &s->manifest, error)) return false;
    if (!read_submissions(dir, &s->submissions, error)) return false;
    if (ask_slurm && !s->submissions.empty()) {
        std::vector<std::string> ids;
        for (const Submission& sub : s->submissions) {
            // A resume that only had merges to submit leaves array_job empty, and an empty id must
            // not reach the query.
            if (!sub.array_job.empty()) ids.push_back(sub.array_job);
            for (const FrameMerge& fm : sub.merges) ids.push_back(fm.job);
        }
        // A partial answer is thrown away so that states are not mixed with gaps. Without Slurm,
        // tiles still running look missing, which is good enough for a status listing but not for
        // run_resume and run_wait; both stop on slurm_error.
        if (!job_states(ids, &s->slurm, &s->slurm_error)) s->slurm.clear();
    }
    for (const FarmTask& t : s->manifest.tasks) {
        std::string why, job;
        const std::string st = task_slurm_state(*s, t.array_index, &job);
        s->task_job.push_back(job);
        const std::string slurm =
            job.empty() ? "" : " (job " + job + (st.empty() ? "" : " " + st) + ")";
        // The tile file decides before Slurm does: a good tile is done even when its task ended as
        // failed or is still finishing. The check is the one with the flag false; run_resume
        // repeats it with true and may then find a tile bad that passed here.
        if (tile_done(dir, s->manifest, t, false, &why)) {
            s->tiles.push_back(TileState::done);
            s->tile_text.push_back("done" + slurm);
        } else if (active_state(st)) {
            const bool pending = pending_state(st);
            s->tiles.push_back(pending ? TileState::pending : TileState::running);
            s->tile_text.push_back((pending ? "pending" : "running") + slurm);
        } else if (!st.empty()) {
            // Slurm knows the task and it is over, yet there is no good tile. That includes a task
            // Slurm calls COMPLETED, so the reason from tile_done is shown next to the state.
            s->tiles.push_back(TileState::failed);
            s->tile_text.push_back("failed" + slurm + ": " + why);
        } else {
            s->tiles.push_back(TileState::missing);
            s->tile_text.push_back("missing" + slurm + ": " + why);
        }
    }
    const std::size_t frames = s->manifest.frames.size();
    s->merge_job.assign(frames, "");
    s->merge_state.assign(frames, "");
    // The newest submission with a merge for the frame wins; the outer loop stops as soon as an id
    // is found. A merge recorded with frame -1 stands for every frame of the job.
    for (std::size_t f = 0; f < frames; ++f) {
        for (auto it = s->submissions.rbegin();
             it != s->submissions.rend() && s->merge_job[f].empty(); ++it)
            for (const FrameMerge& fm : it->merges)
                if (fm.frame == int(f) || fm.frame == -1) s->merge_job[f] = fm.job;
        auto found = s->slurm.find(s->merge_job[f]);
        if (found != s->slurm.end()) s->merge_state[f] = found->second;
    }
    return true;
}

bool active_tile(TileState t) {
    return t == TileState::pending || t == TileState::running;
}

void print_state(const std::string& dir, const JobState& s) {
    int counts[5] = {0, 0, 0, 0, 0};
    // The counters are indexed by the enum's value, so their number and the order in which they
    // are printed have to follow TileState: done, pending, running, failed, missing. A state added
    // there needs a change here as well.
    for (TileState t : s.tiles) ++counts[int(t)];
    const JobManifest& m = s.manifest;
    std::printf(
        "job %s: %zu frame%s, %dx%d tiles, %zu tasks: %d done, %d pending, %d running, "
        "%d failed, %d missing\n",
        dir.c_str(), m.frames.size(), m.frames.size() == 1 ? "" : "s", m.grid.columns, m.grid.rows,
        m.tasks.size(), counts[0], counts[1], counts[2], counts[3], counts[4]);
    // Frames are printed from 1, as --frame takes them, while tiles are printed from 0, as they
    // are numbered in the tile files' names.
    for (const FarmTask& t : m.tasks)
        std::printf("  frame %d tile %d  pixels %-22s %s\n", t.frame + 1, t.tile,
                    region_text(t.window).c_str(), s.tile_text[std::size_t(t.index)].c_str());
    for (std::size_t f = 0; f < m.frames.size(); ++f) {
        if (!s.merge_job[f].empty())
            std::printf("frame %zu merge: job %s%s\n", f + 1, s.merge_job[f].c_str(),
                        s.merge_state[f].empty() ? "" : (" " + s.merge_state[f]).c_str());
        std::printf("output %s: %s\n", frame_output_path(dir, m.frames[f]).c_str(),
                    output_written(dir, m.frames[f]) ? "written" : "not written yet");
    }
    if (!s.slurm_error.empty()) std::printf("Slurm: %s\n", s.slurm_error.c_str());
}

// Slurm's dependency list: "afterok:1_0:1_1,afterany:7_3".
std::string dependency(const std::vector<std::string>& ok, const std::vector<std::string>& any) {
    // For Slurm a comma means that every condition must hold. The first list asks for success, the
    // second only for an end, and a list with no ids adds nothing, since a bare "afterok" would
    // not be a valid condition. With both lists empty the result is empty and submit_jobs leaves
    // the option out.
    std::string deps;
    for (const auto* list : {&ok, &any}) {
        if (list->empty()) continue;
        deps += (deps.empty() ? "" : ",") + std::string(list == &ok ? "afterok" : "afterany");
        for (const std::string& id : *list) deps += ":" + id;
    }
    return deps;
}

// Submits the array tasks that render `tiles` (when there are any) and a merge
// job for each frame in `frames`, after that frame's tasks of this array and its tasks
// still active from earlier submissions (still_active[frame]: "123_4", ...)
// and after nothing else, so a tile of one frame never holds back another.
bool submit_jobs(const std::string& dir, const JobManifest& m, const std::vector<int>& tiles,
                 const std::vector<int>& frames,
                 const std::vector<std::vector<std::string>>& still_active, bool hold,
                 Submission* sub, std::string* error) {
    // Slurm writes the logs; they stay in the job folder too.
    if (!inside_job_folder(dir, dir + "/logs", error)) return false;
    // Options shared by the array and the merges. --chdir makes the "." in the batch scripts mean
    // the job folder.
    std::vector<std::string> common;
    if (!m.partition.empty()) common.push_back("--partition=" + m.partition);
    if (!m.time_limit.empty()) common.push_back("--time=" + m.time_limit);
    common.push_back("--chdir=" + dir);
    std::vector<int> tasks;
    // tiles holds positions in m.tasks, while Slurm wants array numbers, and several tiles can
    // share one. With two tiles per task, tiles 0 to 3 give 0, 0, 1, 1 and end up as 0, 1. Sorting
    // comes first because std::unique drops only neighbouring duplicates, and the ranges built
    // below rely on the order too.
    for (int t : tiles) tasks.push_back(m.tasks[std::size_t(t)].array_index);
    std::sort(tasks.begin(), tasks.end());
    tasks.erase(std::unique(tasks.begin(), tasks.end()), tasks.end());
    sub->tasks = tasks;
    sub->merges.clear();
    if (!tasks.empty()) {
        std::string list;
        // Consecutive indices as ranges: "0-15" or "3,7-9".
        for (std::size_t i = 0; i < tasks.size();) {
            // j runs to the end of the unbroken stretch that starts at i. For 3, 7, 8, 9 the first
            // round stops at once and writes "3", the second goes from 7 to 9 and writes "7-9",
            // giving "3,7-9".
            std::size_t j = i;
            while (j + 1 < tasks.size() && tasks[j + 1] == tasks[j] + 1) ++j;
            list += (list.empty() ? "" : ",") + std::to_string(tasks[i]) +
                    (j > i ? "-" + std::to_string(tasks[j]) : "");
            i = j + 1;
        }
        std::vector<std::string> opts = common;
        // In the log name Slurm replaces %A by the array's job id and %a by the task number. This
        // is why run_submit refuses a job folder with a "%" in its name.
        opts.insert(opts.end(), {"--job-name=patinova-tiles", "--array=" + list,
                                 "--cpus-per-task=" + std::to_string(m.threads_per_task),
                                 "--ntasks=1", "--output=" + dir + "/logs/task-%A_%a.log"});
        // Only the array is held. The merges of those tiles depend on its tasks, so they wait
        // along with it until it is released.
        if (hold) opts.push_back("--hold");
        // The array has to go in before the merges, because their dependencies are made from the
        // id returned here.
        if (!sbatch(opts, dir + "/task.sh", {}, &sub->array_job, error)) return false;
    }
    // One merge job per frame, not one for all, so that each can start as soon as its own frame is
    // rendered.
    for (int f : frames) {
        std::vector<std::string> ok;
        // Looking at the first tile is enough to know a task's frame, because run_submit never
        // lets an array task span two frames.
        for (int i : tasks)
            if (tiles_of_array_task(m, i).front()->frame == f)
                ok.push_back(sub->array_job + "_" + std::to_string(i));
        // still_active is indexed by frame number, not by position in `frames`, so it needs an
        // entry for every frame of the job. Its tasks are waited for with afterany: they may end
        // badly without blocking the merge job, which checks the tiles itself.
        const std::string deps = dependency(ok, still_active[std::size_t(f)]);
        // The merge decodes and encodes the tiles' chunks on every CPU it
        // gets: by default a whole node, which the frame's tasks have left.
        std::vector<std::string> opts = common;
        opts.insert(opts.end(),
                    {"--job-name=patinova-merge",
                     m.merge_cpus > 0 ? "--cpus-per-task=" + std::to_string(m.merge_cpus)
                                      : std::string("--exclusive"),
                     "--ntasks=1", "--output=" + dir + "/logs/merge-%j.log"});
        // When a tile task fails, its afterok condition can never be met. The second option has
        // Slurm drop the merge in that case instead of leaving it pending, which would keep
        // run_wait waiting for it.
        if (!deps.empty())
            opts.insert(opts.end(), {"--dependency=" + deps, "--kill-on-invalid-dep=yes"});
        FrameMerge merge{f, ""};
        if (!sbatch(opts, dir + "/merge.sh", {"--frame", std::to_string(f + 1)}, &merge.job,
                    error)) {
            // The caller will not record a submission that failed halfway, so whatever was already
            // accepted is cancelled here; otherwise jobs would run that no farm command knows of.
            // The cancelling gets its own text to write to, so that *error keeps the reason sbatch
            // gave.
            std::string ignored;
            if (!sub->array_job.empty()) scancel(sub->array_job, &ignored);
            for (const FrameMerge& done : sub->merges) scancel(done.job, &ignored);
            return false;
        }
        sub->merges.push_back(merge);
    }
    return true;
}

std::string merge_jobs_text(const Submission& sub) {
    std::string text;
    for (const FrameMerge& fm : sub.merges) text += (text.empty() ? "" : ", ") + fm.job;
    return text;
}

// ---------------------------------------------------------------- submit

// The submission's values as given, checked before anything is read.
int check_submit(SubmitOptions* a) {
    if (!a->refused.empty())
        return usage(
            a->refused + " is set by the farm for each task" +
                (a->refused == "--threads" ? std::string(" (use --threads-per-task)") : ""),
            "submit");
    if (!a->partition.empty() && !valid_partition(a->partition))
        return usage("--partition '" + a->partition +
                         "': a partition name is letters, digits, '_', '-' and '.'",
                     "submit");
    if (!a->time_limit.empty() && !valid_time_limit(a->time_limit))
        return usage(
            "--time '" + a->time_limit + "': expected minutes, MM:SS, HH:MM:SS, D-HH or D-HH:MM:SS",
            "submit");
    // The numeric options arrive as text so that their faults can be reported in the farm's own
    // words. An empty text means not given, and the default already in the number stays.
    if (!a->threads_text.empty() && !parse_number(a->threads_text, 1, 4096, &a->threads))
        return usage("--threads-per-task '" + a->threads_text + "': expected 1 to 4096", "submit");
    if (!a->tiles_per_task_text.empty() &&
        !parse_number(a->tiles_per_task_text, 1, 65536, &a->tiles_per_task))
        return usage("--tiles-per-task '" + a->tiles_per_task_text + "': expected 1 to 65536",
                     "submit");
    if (!a->merge_cpus_text.empty() && !parse_number(a->merge_cpus_text, 0, 4096, &a->merge_cpus))
        return usage("--merge-cpus '" + a->merge_cpus_text + "': expected 0 (a whole node) to 4096",
                     "submit");
    // The scene given first comes before those of --frames, and this order sets the frame numbers.
    // With neither, one empty name stands for a job of one frame.
    a->scenes.insert(a->scenes.end(), a->frames.begin(), a->frames.end());
    if (a->scenes.empty()) a->scenes.push_back("");  // the built-in facade
    if (a->output.empty()) return usage("submit needs -o out.exr", "submit");
    if (!lower_ends_with(a->output, ".exr"))
        return usage("-o '" + a->output + "': the farm writes EXR images (-o name.exr)", "submit");
    // Exit codes are 0 or more, so -1 tells run_submit to go on. parse_command_line's result is
    // read the same way further down.
    return -1;
}

void remove_tree(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
}

// A scene of the job, read and checked before the job folder is claimed.
struct SceneInput {
    std::string path;  // as given; empty: the built-in facade
    nlohmann::json json;
    int width = 0, height = 0;
};

int run_submit(SubmitOptions a) {
    const int code = check_submit(&a);
    if (code >= 0) return code;
    std::string error;
    TileGrid grid;
    if (!parse_tile_grid(a.tiles, &grid, &error)) return usage(error, "submit");

    std::error_code ec;
    // Made absolute while still in the user's folder, because the tasks run elsewhere. The later
    // lexically_relative to the job folder works on the text of both paths, so both are absolute
    // and normalised.
    const fs::path output = fs::absolute(a.output, ec).lexically_normal();
    if (!fs::is_directory(output.parent_path(), ec))
        return fail("-o '" + a.output + "': folder '" + output.parent_path().string() +
                    "' does not exist");
    // By default /data/out.exr gets the job folder /data/out.farm.
    fs::path dir = a.job_dir.empty() ? output.parent_path() / (output.stem().string() + ".farm")
                                     : fs::absolute(a.job_dir, ec).lexically_normal();
    const std::string dir_text = dir.string();
    // Slurm reads "%" in log file names as a pattern, and the batch scripts
    // are lines of text.
    if (dir_text.find_first_of("%\n\r") != std::string::npos)
        return fail("job folder '" + dir_text + "': its name must not contain '%' or a line end");
    const std::string program = own_program_path();
    if (program.empty()) return fail("cannot find the running program's own path");
    const std::string config = a.config_dir.empty() ? default_config_dir() : a.config_dir;
    // Only a folder the user named is checked here, so that the message can quote the option.
    if (!a.config_dir.empty() && !fs::is_directory(config, ec))
        return fail("--config-dir '" + a.config_dir + "' is not a folder");

    // Every input is read and checked before the folder is claimed, so a
    // refused submission leaves nothing that would refuse the next one.
    const int nframes = int(a.scenes.size());
    std::vector<SceneInput> scenes(static_cast<std::size_t>(nframes));
    for (int f = 0; f < nframes; ++f) {
        SceneInput& in = scenes[std::size_t(f)];
        in.path = a.scenes[std::size_t(f)];
        if (!in.path.empty() && !read_scene_json(in.path, &in.json, &error)) return fail(error);
        // The render options are checked as `patinova render` reads them.
        std::vector<std::string> args{"patinova", "render"};
        if (!in.path.empty()) args.push_back(in.path);
        args.insert(args.end(), a.render_args.begin(), a.render_args.end());
        args.insert(args.end(), {"-o", output.string()});
        // The pointers lead into the strings of args, so args must not change between here and the
        // end of parsing.
        std::vector<char*> cargs;
        for (std::string& s : args) cargs.push_back(s.data());
        patinova_cli::RenderOptions ro;
        const int rc = patinova_cli::parse_command_line(int(cargs.size()), cargs.data(), &ro);
        // A result of 0 or more means that the parser has finished the run itself, so its code is
        // passed on as the farm's own.
        if (rc >= 0) return rc;
        if (!frame_size(in.path.empty() ? nullptr : &in.json, in.path, ro, &in.width, &in.height,
                        &error))
            return fail(error);
        // The windows are thrown away; the split is done only to find out now whether the grid
        // suits this frame size. The real ones are made again once the folder is claimed.
        std::vector<TileWindow> windows;
        if (!split_frame(in.width, in.height, grid, &windows, &error)) return fail(error);
    }

    // The folder is claimed before anything is written into it: a second
    // submission into it is refused, also when two start at the same time.
    bool created = false;
    // create_directory also returns false when the folder is already there, which is allowed. The
    // difference is kept in `created`, because only a folder made here may be deleted again as a
    // whole.
    if (fs::create_directory(dir, ec)) {
        created = true;
    } else if (!fs::is_directory(dir, ec)) {
        return fail("cannot create the job folder '" + dir_text + "'");
    }
    const fs::path claim = dir / ".submission";
    // O_EXCL makes creating the file and testing for it a single step, so of two submissions
    // started together just one gets the descriptor. The file is empty and stays after success:
    // its presence is what refuses a second submission.
    const int fd = ::open(claim.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail("the job folder '" + dir_text +
                    "' already holds a submission; two submissions in one folder are "
                    "refused (use farm status, farm resume, or another --job-dir)");
    ::close(fd);
    // A folder that was there before must hold nothing but the claim. Otherwise the claim is taken
    // back before refusing, which leaves the user's folder as it was found.
    if (!created) {
        for (const auto& e : fs::directory_iterator(dir, ec)) {
            if (e.path().filename() == ".submission") continue;
            fs::remove(claim, ec);
            return fail("the job folder '" + dir_text +
                        "' is not empty; a job needs a folder of its own (--job-dir)");
        }
    }
    auto abandon = [&](const std::string& text) {
        // Nothing half-written stays behind.
        if (created) {
            remove_tree(dir);
        } else {
            // The folder existed before but was found empty, so its content, the claim included,
            // comes from this submission. The folder itself stays, and with the claim gone it can
            // be used again.
            for (const auto& e : fs::directory_iterator(dir, ec)) remove_tree(e.path());
        }
        return fail(text);
    };

    JobManifest m;
    m.folder = dir_text;
    m.program = program;
    m.grid = grid;
    m.threads_per_task = a.threads;
    m.tiles_per_task = a.tiles_per_task;
    m.merge_cpus = a.merge_cpus;
    m.partition = a.partition;
    m.time_limit = a.time_limit;
    // run_task hashes the program again on its node and refuses to render when the two differ, so
    // tiles of one image do not come from different builds.
    if (!sha256_file(program, &m.program_sha256, &error)) return abandon(error);
    for (const char* sub : {"inputs", "tiles", "tiles/.work", "logs"})
        fs::create_directories(dir / sub, ec);

    InputCopier copier(dir);
    if (!copier.copy_config(config, &error)) return abandon(error);
    // Files named in the render options are copied too; tasks run in DIR.
    std::vector<std::string> render_args;
    for (const std::string& arg : a.render_args) {
        std::string out;
        if (!copier.rewrite_text(arg, fs::current_path(ec), "", &out, &error))
            return abandon(error);
        render_args.push_back(out);
    }

    for (int f = 0; f < nframes; ++f) {
        SceneInput& in = scenes[std::size_t(f)];
        // scene stays empty for the built-in facade. The output is kept relative: with
        // /data/out.exr and the job folder /data/out.farm it is stored as "../out.exr".
        FarmFrame frame;
        if (!in.path.empty()) {
            char name[32];
            std::snprintf(name, sizeof name, "frame%04d.json", f + 1);
            // The parsed scene is moved out here and must not be read afterwards. Its frame size
            // was taken in the checking loop above.
            if (!copier.copy_scene(in.path, std::move(in.json), name, &frame.scene, &error))
                return abandon(error);
        }
        frame.width = in.width;
        frame.height = in.height;
        // Relative to the job folder, so that the output moves with it.
        frame.output =
            fs::path(frame_output(output.string(), f, nframes)).lexically_relative(dir).string();
        m.frames.push_back(frame);

        std::vector<TileWindow> windows;
        if (!split_frame(frame.width, frame.height, grid, &windows, &error)) return abandon(error);
        for (std::size_t t = 0; t < windows.size(); ++t) {
            FarmTask task;
            // The index is the tile's position in m.tasks across all frames. Other functions use
            // it directly as a subscript, so tasks may not be reordered or removed later.
            task.index = int(m.tasks.size());
            // A frame's tiles in rectangles of about --tiles-per-task, so a
            // task renders no pixel outside its tiles; never across frames.
            const bool same_task =
                t > 0 && tile_group(grid, int(t), a.tiles_per_task) ==
                             tile_group(grid, int(t) - 1, a.tiles_per_task);
            // A tile joins the array task of the tile just before it when both are in the same
            // group; otherwise it opens the next number, which is the count so far. With four
            // array tasks already made, a frame whose tiles fall in groups 0, 0, 1, 1 gets 4, 4,
            // 5, 5. The test t > 0 makes each frame start a new one.
            task.array_index = same_task ? m.tasks.back().array_index : array_task_count(m);
            task.frame = f;
            task.tile = int(t);
            task.window = windows[t];
            char name[64];
            // The file name counts frames from 1 and tiles from 0, so the first is
            // tiles/f0001-t0000.exr. The work folder uses the job-wide index instead, which keeps
            // it unique across frames.
            std::snprintf(name, sizeof name, "tiles/f%04d-t%04d.exr", f + 1, int(t));
            task.tile_file = name;
            std::snprintf(name, sizeof name, "tiles/.work/%04d", task.index);
            task.work_dir = name;
            // Each tile gets a complete command, although tiles of one array task are rendered
            // together: run_task builds on the first tile still to be done, and after a resume
            // that can be any of them. Scene, config and work paths are relative to the job
            // folder.
            task.command = {program, "render"};
            if (!frame.scene.empty()) task.command.push_back(frame.scene);
            task.command.insert(task.command.end(),
                                {"-o", task.work_dir + "/" + kTileOutputName, "--region",
                                 region_text(task.window), "--threads", std::to_string(a.threads),
                                 "--no-progress", "--config-dir", "inputs/config"});
            task.command.insert(task.command.end(), render_args.begin(), render_args.end());
            m.tasks.push_back(task);
        }
    }
    // Has to come after the last copy, since the digest is taken from the files in the job folder.
    // It is compared again before each task renders and is stamped into every tile.
    if (!compute_inputs_hash(dir_text, m, &m.inputs_sha256, &error, &m.inputs))
        return abandon(error);
    // Manifest and scripts must be complete before anything is submitted: a task may start at
    // once, and the manifest is the first thing it reads.
    if (!write_manifest(dir_text, m, &error) ||
        !write_script(dir_text, "task.sh", "One tile", program, "task", &error) ||
        !write_script(dir_text, "merge.sh", "The merge of one frame", program, "merge", &error))
        return abandon(error);

    std::vector<int> all, frames;
    for (const FarmTask& t : m.tasks) all.push_back(t.index);
    for (int f = 0; f < nframes; ++f) frames.push_back(f);
    Submission sub;
    if (!submit_jobs(dir_text, m, all, frames, std::vector<std::vector<std::string>>(frames.size()),
                     a.hold, &sub, &error))
        return abandon(error);
    // Without this record no later command could find the jobs. If it cannot be written, they are
    // cancelled first, and only then is the folder they would run in cleared.
    if (!write_submissions(dir_text, {sub}, &error)) {
        std::string ignored;
        scancel(sub.array_job, &ignored);
        for (const FrameMerge& fm : sub.merges) scancel(fm.job, &ignored);
        return abandon(error);
    }
    std::printf("submitted %zu tasks as job %s (%zu frame%s, %dx%d tiles), merge job%s %s\n",
                sub.tasks.size(), sub.array_job.c_str(), m.frames.size(),
                m.frames.size() == 1 ? "" : "s", grid.columns, grid.rows,
                sub.merges.size() == 1 ? "" : "s", merge_jobs_text(sub).c_str());
    std::printf("job folder %s\n", dir_text.c_str());
    return 0;
}

// ---------------------------------------------------------------- the others

// The job folder given after the command, as an absolute path; empty when
// there is none.
std::string job_dir_arg(const char* arg) {
    // A leading '-' counts as no folder at all, so a stray option is answered with a usage text.
    // The "." passed by the batch scripts becomes the folder Slurm started them in.
    if (arg == nullptr || arg[0] == '-' || arg[0] == '\0') return "";
    std::error_code ec;
    return fs::absolute(arg, ec).lexically_normal().string();
}

// The exit code tells only whether the state could be read. Failed tiles, or a Slurm that gave no
// answer, are printed and still end with 0.
int run_status(const std::string& dir) {
    JobState s;
    std::string error;
    if (!load_state(dir, true, &s, &error)) return fail(error);
    print_state(dir, s);
    return 0;
}

// A job folder resumed somewhere else than where it was submitted (moved or
// copied) works there: nothing in it names its old place. Say so once, and
// record the new place.
bool note_moved_folder(const std::string& dir, JobManifest* m, std::string* error) {
    std::error_code ec;
    // The same folder reached by another path, such as a link, is no move; equivalent() sees that
    // where comparing the texts would not. If the old place is gone, equivalent() gives false and
    // the folder counts as moved.
    if (m->folder.empty() || m->folder == dir || fs::equivalent(m->folder, dir, ec)) return true;
    std::printf("the job folder was submitted as %s; it renders and merges here, in %s\n",
                m->folder.c_str(), dir.c_str());
    for (const FarmFrame& f : m->frames)
        std::printf("  frame output: %s\n", frame_output_path(dir, f).c_str());
    m->folder = dir;
    return write_manifest(dir, *m, error);
}

int run_resume(const std::string& dir) {
    JobState s;
    std::string error;
    if (!load_state(dir, true, &s, &error)) return fail(error);
    // Without Slurm's states, tiles still rendering would look missing and be submitted a second
    // time.
    if (!s.slurm_error.empty()) return fail(s.slurm_error);
    if (!note_moved_folder(dir, &s.manifest, &error)) return fail(error);
    const JobManifest& m = s.manifest;
    const std::size_t nframes = m.frames.size();
    std::vector<int> again;
    std::vector<std::vector<std::string>> active(nframes);
    for (const FarmTask& t : m.tasks) {
        const TileState st = s.tiles[std::size_t(t.index)];
        if (st == TileState::failed || st == TileState::missing) again.push_back(t.index);
        // An active state was found by way of the task's job id, so the id is not empty here.
        // These tasks are left alone; the new merge just waits for them.
        if (active_tile(st))
            active[std::size_t(t.frame)].push_back(s.task_job[std::size_t(t.index)]);
    }
    std::vector<bool> merge_active(nframes), merge(nframes, false);
    for (std::size_t f = 0; f < nframes; ++f) merge_active[f] = active_state(s.merge_state[f]);
    // A frame still to be written with no merge waiting: a tile the merge
    // would refuse (changed since it was rendered) is rendered again.
    for (const FarmTask& t : m.tasks) {
        const std::size_t f = std::size_t(t.frame);
        std::string why;
        // The tests are ordered so that the full tile check runs only for tiles whose answer
        // matters. Failed and missing tiles are skipped because they are already in `again`, which
        // would otherwise hold them twice.
        if (merge_active[f] || output_written(dir, m.frames[f]) ||
            s.tiles[std::size_t(t.index)] != TileState::done || tile_done(dir, m, t, true, &why))
            continue;
        std::printf("rendering again: %s\n", why.c_str());
        again.push_back(t.index);
    }
    std::sort(again.begin(), again.end());
    // A tile to render again brings its frame's merge with it, even when the image is already
    // written or an older merge is still waiting. In the second case the older merge is cancelled
    // below and replaced.
    for (int i : again) merge[std::size_t(m.tasks[std::size_t(i)].frame)] = true;
    std::vector<int> frames;
    for (std::size_t f = 0; f < nframes; ++f) {
        // Covers a frame whose tiles are all done but whose merge failed or was never run. With no
        // tasks to wait for, its new merge gets no dependency and may start right away.
        if (!merge_active[f] && !output_written(dir, m.frames[f])) merge[f] = true;
        if (merge[f]) frames.push_back(int(f));
    }
    if (again.empty() && frames.empty()) {
        bool waiting = false;
        for (bool b : merge_active) waiting = waiting || b;
        std::printf("nothing to resume: %s\n",
                    waiting ? "the merge jobs still to run write the rest"
                            : "every tile is done and every image is written");
        return 0;
    }
    // A merge job that waits for tasks that will not succeed goes.
    for (int f : frames)
        if (merge_active[std::size_t(f)]) {
            // The old merge depends on the earlier run of the tasks, not on the new one. The
            // result is ignored, as the job may have ended by itself in the meantime.
            std::string ignored;
            scancel(s.merge_job[std::size_t(f)], &ignored);
        }
    Submission sub;
    if (!submit_jobs(dir, m, again, frames, active, false, &sub, &error)) return fail(error);
    // Added at the end, where load_state looks first, so the new ids take precedence over those of
    // earlier runs. The earlier entries stay because their tasks may still be active.
    s.submissions.push_back(sub);
    if (!write_submissions(dir, s.submissions, &error)) return fail(error);
    if (again.empty())
        std::printf("resubmitted the merge as job%s %s\n", sub.merges.size() == 1 ? "" : "s",
                    merge_jobs_text(sub).c_str());
    else
        std::printf("resubmitted %zu task%s as job %s, merge job%s %s\n", sub.tasks.size(),
                    sub.tasks.size() == 1 ? "" : "s", sub.array_job.c_str(),
                    sub.merges.size() == 1 ? "" : "s", merge_jobs_text(sub).c_str());
    return 0;
}

// Frames are independent: each one whose tiles are all good is written, and
// every other one is named with its bad tiles.
int run_merge(const std::string& dir, int only_frame) {
    // Works from the manifest and the tiles alone, without asking Slurm, so it can be run by hand
    // as well as by the merge job. only_frame counts from 1, and 0 means every frame.
    JobManifest m;
    std::string error;
    if (!read_manifest(dir, &m, &error)) return fail(error);
    if (only_frame > int(m.frames.size()))
        return fail("frame " + std::to_string(only_frame) + " is not in the job (it has " +
                    std::to_string(m.frames.size()) + " frame" + (m.frames.size() == 1 ? "" : "s") +
                    ")");
    std::string problems;
    for (std::size_t f = 0; f < m.frames.size(); ++f) {
        if (only_frame > 0 && int(f) + 1 != only_frame) continue;
        std::vector<std::string> written;
        // A frame that fails does not stop the loop. Its text is collected, and any failure makes
        // the exit code 1 at the end, after the good frames have been written.
        if (!merge_frame(dir, m, int(f), &written, &error)) {
            problems += "\n" + error;
            continue;
        }
        for (const std::string& w : written) std::printf("wrote %s\n", w.c_str());
    }
    if (!problems.empty()) {
        std::fprintf(stderr, "patinova: error: farm merge:%s\n", problems.c_str());
        return 1;
    }
    return 0;
}

int run_wait(const std::string& dir, double timeout) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // A new state for each round, since load_state appends to what is there.
        JobState s;
        std::string error;
        if (!load_state(dir, true, &s, &error)) return fail(error);
        // With no answer from Slurm nothing would look active, and the wait would end while the
        // jobs were still running.
        if (!s.slurm_error.empty()) return fail(s.slurm_error);
        bool busy = false;
        for (const std::string& st : s.merge_state) busy = busy || active_state(st);
        for (TileState t : s.tiles) busy = busy || active_tile(t);
        if (!busy) {
            print_state(dir, s);
            // The jobs being over does not mean that they succeeded: the code is 0 only when every
            // frame's image exists, so a script can go by it.
            return outputs_written(dir, s.manifest) ? 0 : 1;
        }
        const double waited =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A timeout of 0 means no limit. The time is tested after the state is read, so a job that
        // has just finished is reported as finished even when the limit has passed.
        if (timeout > 0 && waited > timeout) {
            print_state(dir, s);
            return fail("the job was still running after " + std::to_string(int(timeout)) + " s");
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

// A tile's framebuffer images first, its main image last: once the main tile
// is in place the tile is complete.
bool stamp_rendered_tile(const std::string& dir, const JobManifest& m, const FarmTask& tile,
                         std::string* error) {
    const fs::path work = fs::path(dir) / tile.work_dir;
    const fs::path rendered = work / kTileOutputName;
    const std::string stem = rendered.stem().string() + ".";
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(work, ec)) {
        const std::string n = e.path().filename().string();
        // The main image has to be left out first: its name begins with the stem and the dot too,
        // and the length worked out below would wrap around for it.
        if (n == kTileOutputName || n.rfind(stem, 0) != 0 || !lower_ends_with(n, ".exr")) continue;
        // Takes what lies between the stem and the extension's four characters. Were the main
        // image a.exr, then a.normal.exr has 12 characters, and 12 - 2 - 4 leaves the six of
        // "normal".
        const std::string buffer = n.substr(stem.size(), n.size() - stem.size() - 4);
        std::string dest;
        if (!job_write_target(dir, side_image_path(tile.tile_file, buffer), &dest, error) ||
            !stamp_tile(e.path().string(), dest, m.inputs_sha256, tile.index, error))
            return false;
    }
    std::string target;
    return job_write_target(dir, tile.tile_file, &target, error) &&
           stamp_tile(rendered.string(), target, m.inputs_sha256, tile.index, error);
}

// A new private folder in the node's temporary folder ($TMPDIR, else /tmp):
// the render's own temporary files (the rain's particle file) stay on the
// node instead of going to the shared job folder. False with a text naming
// the folder when it cannot be made.
bool make_node_temp_folder(std::string* made, std::string* error) {
    // An empty TMPDIR is treated like one that is not set.
    const char* env = std::getenv("TMPDIR");
    const std::string base = env != nullptr && env[0] != '\0' ? env : "/tmp";
    std::string name = (fs::path(base) / "patinova-task-XXXXXX").string();
    // mkdtemp replaces the six X in name itself and creates the folder for this user only, so two
    // tasks on one node cannot end up sharing one.
    if (::mkdtemp(name.data()) == nullptr) {
        *error = "cannot make a temporary folder in '" + base + "' (TMPDIR): " +
                 std::strerror(errno);
        return false;
    }
    *made = name;
    return true;
}

// Array task `index`: its tiles that are not done yet, rendered by one
// `patinova render` (the first tile's command, the others as --next-region),
// so the scene is loaded and the plug-in started once for all of them.
int run_task(const std::string& dir, int index) {
    JobManifest m;
    std::string error;
    if (!read_manifest(dir, &m, &error)) return fail(error);
    if (index < 0 || index >= array_task_count(m))
        return fail("task " + std::to_string(index) + " is not in the job (it has " +
                    std::to_string(array_task_count(m)) + " tasks)");
    // The node must run the same program on the same inputs as the submission.
    std::string sha;
    if (!sha256_file(m.program, &sha, &error)) return fail(error);
    if (sha != m.program_sha256)
        return fail("the program '" + m.program +
                    "' on this node differs from the one that submitted the job");
    std::string inputs;
    std::vector<InputDigest> files;
    if (!compute_inputs_hash(dir, m, &inputs, &error, &files)) return fail(error);
    if (inputs != m.inputs_sha256) {
        // A manifest without a list of digests can only tell that something changed; with the
        // list, the files are named.
        const std::string changed = m.inputs.empty() ? "" : changed_inputs(m.inputs, files);
        return fail("the job's inputs changed since it was submitted" +
                    (changed.empty() ? std::string() : ": " + changed));
    }

    // A resubmitted task renders only its tiles that are missing or bad.
    std::vector<const FarmTask*> tiles;
    for (const FarmTask* t : tiles_of_array_task(m, index)) {
        std::string why;
        // Uses the full check, as the merge would otherwise meet a tile that only looks done.
        if (!tile_done(dir, m, *t, true, &why)) tiles.push_back(t);
    }
    // Ends with 0, so that a merge waiting for this task with afterok can go ahead.
    if (tiles.empty()) {
        std::printf("the tiles of task %d are done\n", index);
        return 0;
    }
    // Each tile's own folder holds its image; they are removed at the end,
    // and made and removed only inside the job folder, links followed. The
    // tiles go inside the job folder too. The render's TMPDIR is a folder of
    // its own on the node, removed with them.
    std::string tmp;
    if (!make_node_temp_folder(&tmp, &error)) return fail(error);
    std::error_code ec;
    std::vector<fs::path> made;  // only folders checked to lie inside the job folder
    // Called on every way out from here on. It goes by `made` and not by the tiles, because a
    // folder enters that list only after its place has been checked.
    auto remove_work = [&] {
        for (const fs::path& w : made) fs::remove_all(w, ec);
        fs::remove_all(tmp, ec);
    };
    std::vector<std::string> command = tiles.front()->command;
    for (const FarmTask* t : tiles) {
        const fs::path work = fs::path(dir) / t->work_dir;
        std::string tile_target;
        // Both places are checked before the first remove_all, which would otherwise follow
        // whatever path the manifest names.
        if (!inside_job_folder(dir, work.string(), &error) ||
            !job_write_target(dir, t->tile_file, &tile_target, &error)) {
            remove_work();
            return fail(error);
        }
        made.push_back(work);
        // Emptied first because stamp_rendered_tile takes every matching image it finds there, so
        // leftovers of an aborted run would be passed off as new ones.
        fs::remove_all(work, ec);
        fs::create_directories(work, ec);
        if (ec) {
            remove_work();
            return fail("cannot create '" + work.string() + "': " + ec.message());
        }
        // The first tile's window and output are already in the command copied above. Each further
        // one is added as WINDOW=FILE, with the file in that tile's own work folder.
        if (t != tiles.front())
            command.insert(command.end(), {"--next-region", region_text(t->window) + "=" +
                                                                t->work_dir + "/" + kTileOutputName});
    }
    // The render's messages go straight to the task's log as they come.
    std::fflush(stdout);
    // Text still in this process's buffers would otherwise appear in the log after the render's,
    // though it was printed before.
    std::fflush(stderr);
    int exit_code = -1;
    // Started in the job folder, because the command's scene, config and output paths are relative
    // to it. A negative exit_code afterwards means that a signal ended the render.
    if (!run_program_passing_output(command, {"TMPDIR=" + tmp}, dir, &exit_code, &error)) {
        remove_work();
        return fail(error);
    }
    // No tile has been stamped yet at this point, so after a failed render every tile of this run
    // still counts as not done and a resume renders it again.
    if (exit_code != 0) {
        remove_work();
        return fail("the render of task " + std::to_string(index) + " failed (" +
                    (exit_code < 0 ? std::string("ended by a signal")
                                   : "exit code " + std::to_string(exit_code)) +
                    ")");
    }
    // Tiles are put in place one by one. If one fails, those before it stay good, and a later run
    // of the task leaves them out.
    for (const FarmTask* t : tiles) {
        if (!stamp_rendered_tile(dir, m, *t, &error)) {
            remove_work();
            return fail(error);
        }
        std::printf("wrote %s\n", t->tile_file.c_str());
    }
    remove_work();
    return 0;
}

}  // namespace

namespace {

// What a command-line fault of the farm's options means in the farm's words.
// extras: the arguments the command did not take, in order.
int parse_fault(const CLI::ParseError& e, const FarmOptions& o,
                const std::vector<std::string>& extras) {
    const std::string what = e.what();
    const std::string& command = o.command;
    // Arguments left over at the top level mean that no command was recognised, so the first of
    // them is reported as an unknown command. After a command it is merely an argument too many.
    if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr && !extras.empty()) {
        const std::string& first = extras.front();
        if (command.empty()) return usage("unknown command '" + first + "'");
        return usage("unexpected argument '" + first + "' for " + command, command);
    }
    // "NAME: ... missing" when an option's value is missing.
    const std::string name = what.substr(0, what.find(':'));
    static const std::map<std::string, std::string> needs = {
        {"-o", "-o needs a file"},
        {"--output", "-o needs a file"},
        {"--tiles", "--tiles needs COLUMNSxROWS"},
        {"--partition", "--partition needs a partition name"},
        {"--time", "--time needs a time limit"},
        {"--threads-per-task", "--threads-per-task needs 1 to 4096"},
        {"--merge-cpus", "--merge-cpus needs 0 (a whole node) to 4096"},
        {"--tiles-per-task", "--tiles-per-task needs 1 to 65536"},
        {"--job-dir", "--job-dir needs a folder"},
        {"--config-dir", "--config-dir needs a folder"},
        {"--frames", "--frames needs scene files"},
        {"--timeout", "--timeout: expected seconds"},
        {"--index", "--index: expected a task number"},
        {"--frame", "--frame: expected a frame number from 1"},
    };
    const auto n = needs.find(name);
    // A fault without an entry in the table is shown in CLI11's own words.
    return usage(n != needs.end() ? n->second : what, command);
}

int run_job_command(const FarmOptions& o) {
    const JobOptions& j = o.job;
    const std::string dir = job_dir_arg(j.dir.empty() ? nullptr : j.dir.c_str());
    if (dir.empty()) return usage(o.command + " needs the job folder", o.command);
    // The starting values mean "not given": no time limit, no task number, every frame. The index
    // needs -1 for this because 0 is a valid task. Each command declares only its own option, so
    // the other texts stay empty and are skipped.
    int timeout = 0, index = -1, frame = 0;
    if (!j.timeout.empty() && !parse_number(j.timeout, 1, 1000000, &timeout))
        return usage("--timeout: expected seconds", o.command);
    if (!j.index.empty() && !parse_number(j.index, 0, 1000000, &index))
        return usage("--index: expected a task number", o.command);
    if (!j.frame.empty() && !parse_number(j.frame, 1, 1000000, &frame))
        return usage("--frame: expected a frame number from 1", o.command);
    if (o.command == "status") return run_status(dir);
    if (o.command == "resume") return run_resume(dir);
    if (o.command == "merge") return run_merge(dir, frame);
    if (o.command == "wait") return run_wait(dir, timeout);
    if (index < 0) {
        const char* id = std::getenv("SLURM_ARRAY_TASK_ID");
        if (id == nullptr || !parse_number(id, 0, 1000000, &index))
            return usage(
                "farm task runs as a task of a Slurm job array (SLURM_ARRAY_TASK_ID), "
                "or give --index N",
                o.command);
    }
    return run_task(dir, index);
}

// A farm command's own -h/--help: the farm's usage text, not CLI11's.
void add_help(CLI::App* command, FarmOptions* o) {
    // Called without a name, this removes CLI11's built-in help flag, which would throw and print
    // CLI11's text. The flag added instead only sets o->help, and run_farm_command acts on it.
    command->set_help_flag();
    command->add_flag("-h,--help", o->help);
}

}  // namespace

// The options are bound to fields of *o, which therefore has to outlive the parsing. Nothing is
// run from here: the caller reads the fields afterwards.
CLI::App* add_farm_subcommand(CLI::App* app, FarmOptions* o) {
    CLI::App* farm = app->add_subcommand("farm", "Render on a Slurm cluster, split into tiles");
    add_help(farm, o);
    // No command at all is let through on purpose, so that the caller can print the farm's usage
    // itself.
    farm->require_subcommand(0, 1);
    SubmitOptions& a = o->submit;
    // allow_extras keeps arguments it does not know in remaining(), in order. That is how render
    // options get through without being declared here.
    CLI::App* submit = farm->add_subcommand("submit", "Submit a job")->allow_extras();
    add_help(submit, o);
    submit->add_option("-o,--output", a.output);
    submit->add_option("--tiles", a.tiles);
    submit->add_option("--partition", a.partition);
    submit->add_option("--time", a.time_limit);
    submit->add_option("--threads-per-task", a.threads_text);
    submit->add_option("--merge-cpus", a.merge_cpus_text);
    submit->add_option("--tiles-per-task", a.tiles_per_task_text);
    submit->add_option("--job-dir", a.job_dir);
    submit->add_option("--config-dir", a.config_dir);
    submit->add_flag("--hold", a.hold);
    submit->add_option("--frames", a.frames)->expected(1, -1);
    // Set for each task by the farm itself.
    for (const char* name : {"--region", "--next-region", "--threads", "--preview", "--save-scene"})
        submit
            ->add_option_function<std::string>(
                name, [o, name](const std::string&) { o->submit.refused = name; })
            ->expected(0, 1);
    // The five commands write to the same JobOptions. They cannot disturb each other, since at
    // most one command is accepted per call.
    JobOptions& j = o->job;
    for (const char* name : {"status", "resume", "merge", "wait", "task"}) {
        CLI::App* c = farm->add_subcommand(name, std::string("farm ") + name);
        add_help(c, o);
        c->add_option("dir", j.dir);
        if (std::strcmp(name, "merge") == 0) c->add_option("--frame", j.frame);
        if (std::strcmp(name, "wait") == 0) c->add_option("--timeout", j.timeout);
        if (std::strcmp(name, "task") == 0) c->add_option("--index", j.index);
    }
    return farm;
}

int print_farm_usage() {
    return print_usage(nullptr);
}

int run_farm_command(int argc, char** argv) {
    CLI::App app{"patinova", "patinova"};
    FarmOptions o;
    CLI::App* farm = add_farm_subcommand(&app, &o);
    std::vector<std::string> args;
    // CLI11 expects a vector of arguments in reverse order. argv[0] is passed along too, as it has
    // to be the word "farm" that selects the subcommand.
    for (int i = argc - 1; i >= 0; --i) args.emplace_back(argv[i]);
    // The submission's first argument, when it is not an option, is its scene:
    // the other arguments it does not know are render options, in order.
    const bool scene_first = argc > 2 && std::strcmp(argv[1], "submit") == 0 && argv[2][0] != '-';
    try {
        app.parse(args);
    } catch (const CLI::ParseError& e) {
        // The exception does not tell which command it came from, so the parsed one is looked up:
        // its name goes into the message and its leftover arguments are the ones reported.
        const CLI::App* failed = farm;
        for (CLI::App* c : farm->get_subcommands())
            if (c->parsed()) {
                o.command = c->get_name();
                failed = c;
            }
        // A help flag already seen wins over the fault, so asking for help on an incomplete
        // command line still gives the usage text and 0.
        if (o.help && o.command.empty()) return print_usage(nullptr);
        if (o.help) return print_usage(find_command(o.command));
        return parse_fault(e, o, failed->remaining());
    }
    for (CLI::App* c : farm->get_subcommands())
        if (c->parsed()) o.command = c->get_name();
    if (o.command.empty()) {
        // Called without a command, the usage is printed either way, but it counts as success only
        // when help was asked for.
        print_usage(nullptr);
        return o.help ? 0 : 2;
    }
    if (o.help) return print_usage(find_command(o.command));
    if (o.command != "submit") return run_job_command(o);
    CLI::App* submit = farm->get_subcommand("submit");
    std::vector<std::string> rest = submit->remaining();
    // `submit a.json -o out.exr --samples 16` leaves a.json, --samples, 16: the first goes to the
    // scenes and the other two to the render. Comparing with argv[2] makes sure that the first
    // leftover really is that argument and not one from further along.
    if (scene_first && !rest.empty() && rest.front() == argv[2]) {
        o.submit.scenes.push_back(rest.front());
        rest.erase(rest.begin());
    }
    o.submit.render_args = rest;
    return run_submit(o.submit);
}

}  // namespace patinova_farm
