/*
 * Runs renders as Slurm job arrays: submit splits frames into tiles and queues one task per tile
 * with a merge job behind them, and the other commands inspect, repair, await or carry out that
 * job. The job folder is the shared state: submit leaves the manifest, the batch scripts and the
 * list of submissions there, and later commands rebuild their view from it. status, resume and
 * wait also ask Slurm, and judge a tile by its file before they look at Slurm's word. The batch
 * scripts call this same program back with task and merge. Commands return 0 on success, 1 on
 * failure and 2 on wrong usage.
 */
#include "farm_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "cli_options.h"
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

// Returns the exit code of a failed command, so that a caller can report and leave in one
// statement; usage does the same with 2.
int fail(const std::string& text) {
    std::fprintf(stderr, "patinova: error: farm: %s\n", text.c_str());
    return 1;
}

int usage(const std::string& text) {
    std::fprintf(stderr, "patinova: error: farm: %s (see patinova farm --help)\n", text.c_str());
    return 2;
}

const char* kUsage =
    "Usage:\n"
    "  patinova farm submit [scene.json] -o out.exr --tiles CxR [--frames a.json b.json ...]\n"
    "                       [--partition P] [--time T] [--threads-per-task N] [--job-dir DIR]\n"
    "                       [--config-dir DIR] [--hold] [render options]\n"
    "  patinova farm status DIR\n"
    "  patinova farm resume DIR\n"
    "  patinova farm merge DIR\n"
    "  patinova farm wait DIR [--timeout SECONDS]\n"
    "  patinova farm task DIR [--index N]   (run by Slurm)\n"
    "\n"
    "submit splits every frame into CxR tiles, copies the scenes and the files they\n"
    "name into the job folder DIR (default: the output's name with .farm), submits one\n"
    "Slurm job array (one task per tile and frame, each `patinova render --region`) and\n"
    "a merge job that runs after it, prints the job ids and returns. Render options\n"
    "(--samples, --renderer, --preset, --map, --set, --rain, ...) are passed to every\n"
    "task. With several frames, frame N is written as out.NNNN.exr.\n";

// Only s is lowered, so suffix has to be given in lower case: OUT.EXR ends with .exr, but nothing
// ends with .EXR.
bool lower_ends_with(const std::string& s, const std::string& suffix) {
    if (s.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - suffix.size() + i])) != suffix[i])
            return false;
    return true;
}

// A whole number of at most six digits from min to max.
bool parse_number(const std::string& text, int min, int max, int* value) {
    // Six digits stay below a million, which atoi converts without overflow. Signs and blanks are
    // refused by the digit test.
    if (text.empty() || text.size() > 6) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    *value = std::atoi(text.c_str());
    // The number is stored even when it is out of range, so callers may use it only after true.
    return *value >= min && *value <= max;
}

// A value inside single quotes for /bin/sh: nothing in it is interpreted.
std::string sh_quote(const std::string& s) {
    // A quote inside the text closes the quoted part, adds an escaped quote and opens a new part:
    // it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

bool write_script(const fs::path& path, const std::string& what, const std::string& program,
                  const std::string& command, const std::string& dir, std::string* error) {
    // exec replaces the shell, so that Slurm's signals reach the program itself and its exit code
    // becomes that of the job, which the merge's dependency looks at. The task number is not in
    // the script, as one script serves the whole array.
    const std::string text = "#!/bin/sh\n# " + what + " of a patinova farm job.\nexec " +
                             sh_quote(program) + " farm " + command + " " + sh_quote(dir) + "\n";
    if (!write_file_atomically(path.string(), text, error)) return false;
    ::chmod(path.c_str(), 0755);
    return true;
}

std::string frame_output(const std::string& output, int frame, int frames) {
    // frame counts from 0 and the name from 1: frame 1 of 3 turns out/a.exr into out/a.0002.exr. A
    // single frame keeps the name given.
    if (frames == 1) return output;
    char num[16];
    std::snprintf(num, sizeof num, "%04d", frame + 1);
    const fs::path p(output);
    return (p.parent_path() / (p.stem().string() + "." + num + p.extension().string())).string();
}

// The frame size the render will use: --width/--height, else the scene's
// "image", else the built-in facade's.
bool frame_size(const std::string& scene_copy, const patinova_cli::RenderOptions& o, int* w, int* h,
                std::string* error) {
    if (scene_copy.empty()) {
        const pv::SceneDescription facade = pv::make_facade_scene();
        *w = facade.width;
        *h = facade.height;
    } else {
        // A default scene supplies the size when the file has no image entry, and the missing side
        // when it names only one of width and height.
        pv::SceneDescription defaults;
        *w = defaults.width;
        *h = defaults.height;
        std::string text;
        if (!pv::read_regular_file(scene_copy, pv::kTextFileLimit, &text, error)) return false;
        // The lookups stay inside the try together with the parsing, because value() throws too
        // when a member has the wrong type.
        try {
            const nlohmann::json j = nlohmann::json::parse(text);
            if (j.contains("image")) {
                *w = j["image"].value("width", *w);
                *h = j["image"].value("height", *h);
            }
        } catch (const nlohmann::json::exception& e) {
            *error = "scene '" + scene_copy + "': " + e.what();
            return false;
        }
    }
    // A size of 0 in the options counts as not given and leaves the scene's value; each side is
    // overridden on its own.
    if (o.width > 0) *w = o.width;
    if (o.height > 0) *h = o.height;
    if (*w <= 0 || *h <= 0) {
        *error = "the frame size is not valid";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- the state

enum class TileState { done, active, failed, missing };

// States not listed count as ended, as does the empty text that stands for a task Slurm has no
// state for.
bool active_state(const std::string& s) {
    static const std::set<std::string> active{
        "PENDING",     "RUNNING",  "CONFIGURING", "COMPLETING", "REQUEUED",  "REQUEUE_HOLD",
        "REQUEUE_FED", "RESIZING", "SUSPENDED",   "STAGE_OUT",  "SIGNALING", "RESV_DEL_HOLD"};
    return active.count(s) > 0;
}

// What load_state gathers about one job. tiles and tile_text are filled in the order of
// manifest.tasks and read by task index, which submit sets to the task's position.
struct JobState {
    JobManifest manifest;
    std::vector<Submission> submissions;
    std::map<std::string, std::string> slurm;  // "123_4" / "124" -> state
    std::string slurm_error;                   // when Slurm could not be asked
    std::vector<TileState> tiles;
    std::vector<std::string> tile_text;  // what status shows per tile
    std::string merge_state;             // of the latest merge job
};

// The Slurm state of task i in the latest submission that ran it.
std::string task_slurm_state(const JobState& s, int index, std::string* job) {
    // Searches from the newest submission back, since a resumed task is listed in more than one
    // and its latest run decides.
    for (auto it = s.submissions.rbegin(); it != s.submissions.rend(); ++it) {
        if (std::find(it->tasks.begin(), it->tasks.end(), index) == it->tasks.end()) continue;
        *job = it->array_job + "_" + std::to_string(index);
        auto f = s.slurm.find(*job);
        if (f != s.slurm.end()) return f->second;
        // A pending array not yet split into tasks is listed as "123_[0-3]".
        for (const auto& kv : s.slurm)
            if (kv.first.rfind(it->array_job + "_[", 0) == 0) return kv.second;
        // An older submission is not asked when Slurm has no state for the latest one. *job keeps
        // its id, so that the text of the tile can still name the job.
        return "";
    }
    job->clear();
    return "";
}

// Appends to the lists of s, so it needs a fresh JobState on each call; run_wait makes a new one
// in every round for that reason.
bool load_state(const std::string& dir, bool ask_slurm, JobState* s, std::string* error) {
    if (!read_manifest(dir, &s->manifest, error)) return false;
    if (!read_submissions(dir, &s->submissions, error)) return false;
    if (ask_slurm && !s->submissions.empty()) {
        std::vector<std::string> ids;
        for (const Submission& sub : s->submissions) {
            ids.push_back(sub.array_job);
            if (!sub.merge_job.empty()) ids.push_back(sub.merge_job);
        }
        // A failed query is not a failure of loading: status can still report what the files show.
        // resume and wait look at slurm_error themselves and stop.
        if (!job_states(ids, &s->slurm, &s->slurm_error)) s->slurm.clear();
    }
    for (const FarmTask& t : s->manifest.tasks) {
        std::string why, job;
        const std::string st = task_slurm_state(*s, t.index, &job);
        const std::string slurm =
            job.empty() ? "" : " (job " + job + (st.empty() ? "" : " " + st) + ")";
        // The file comes first: a finished tile is done even if Slurm calls its task failed or no
        // longer lists it.
        if (tile_done(dir, s->manifest, t, false, &why)) {
            s->tiles.push_back(TileState::done);
            s->tile_text.push_back("done" + slurm);
        } else if (active_state(st)) {
            s->tiles.push_back(TileState::active);
            // Any active state other than PENDING, a suspended task included, is shown as running.
            s->tile_text.push_back((st == "PENDING" ? "pending" : "running") + slurm);
        } else if (!st.empty()) {
            // Slurm knows the task and it has ended, yet there is no acceptable tile. A task that
            // Slurm calls completed lands here as well.
            s->tiles.push_back(TileState::failed);
            s->tile_text.push_back("failed" + slurm + ": " + why);
        } else {
            // Slurm gives no state at all, for instance because it no longer lists the job or
            // could not be asked.
            s->tiles.push_back(TileState::missing);
            s->tile_text.push_back("missing" + slurm + ": " + why);
        }
    }
    // Only the merge of the latest submission counts, as a resume cancels an active older one
    // before it submits its own.
    if (!s->submissions.empty() && !s->submissions.back().merge_job.empty()) {
        auto f = s->slurm.find(s->submissions.back().merge_job);
        s->merge_state = f == s->slurm.end() ? "" : f->second;
    }
    return true;
}

// Looks only for regular files at the output paths and not at their content or age, so images from
// an earlier run count too.
bool outputs_written(const JobManifest& m) {
    std::error_code ec;
    for (const FarmFrame& f : m.frames)
        if (!fs::is_regular_file(f.output, ec)) return false;
    return true;
}

void print_state(const std::string& dir, const JobState& s) {
    int counts[4] = {0, 0, 0, 0};
    // The index is the order of TileState, which has to match the order of the counts in the text
    // below. The number printed as running includes pending tiles.
    for (TileState t : s.tiles) ++counts[int(t)];
    const JobManifest& m = s.manifest;
    std::printf(
        "job %s: %zu frame%s, %dx%d tiles, %zu tasks: %d done, %d running, %d failed, "
        "%d missing\n",
        dir.c_str(), m.frames.size(), m.frames.size() == 1 ? "" : "s", m.grid.columns, m.grid.rows,
        m.tasks.size(), counts[0], counts[1], counts[2], counts[3]);
    // Frames are printed from 1 and tiles from 0, as in the names of the tile files.
    for (const FarmTask& t : m.tasks)
        std::printf("  frame %d tile %d  pixels %-22s %s\n", t.frame + 1, t.tile,
                    region_text(t.window).c_str(), s.tile_text[std::size_t(t.index)].c_str());
    if (!s.submissions.empty())
        std::printf("merge: job %s%s\n", s.submissions.back().merge_job.c_str(),
                    s.merge_state.empty() ? "" : (" " + s.merge_state).c_str());
    std::error_code ec;
    for (const FarmFrame& f : m.frames)
        std::printf("output %s: %s\n", f.output.c_str(),
                    fs::is_regular_file(f.output, ec) ? "written" : "not written yet");
    if (!s.slurm_error.empty()) std::printf("Slurm: %s\n", s.slurm_error.c_str());
}

// Submits the array for `tasks` and a merge job after it (and after the
// still-active jobs of earlier submissions).
bool submit_jobs(const std::string& dir, const JobManifest& m, const std::vector<int>& tasks,
                 const std::vector<std::string>& still_active, bool hold, Submission* sub,
                 std::string* error) {
    // Fills sub as Slurm accepts the jobs: the array first, because the merge needs its id for the
    // dependency. Nothing is written to the job folder here; callers record sub themselves.
    std::vector<std::string> common;
    if (!m.partition.empty()) common.push_back("--partition=" + m.partition);
    if (!m.time_limit.empty()) common.push_back("--time=" + m.time_limit);
    common.push_back("--chdir=" + dir);
    sub->tasks = tasks;
    std::string deps;
    // An empty list is valid: resume then queues just a merge, and array_job stays empty.
    if (!tasks.empty()) {
        std::string list;
        // Consecutive indices as ranges: "0-15" or "3,7-9".
        for (std::size_t i = 0; i < tasks.size();) {
            // Relies on ascending indices. For 3,7,8,9 the second round starts at i = 1, moves j
            // to 3, writes 7-9 and goes on at i = 4, past the end.
            std::size_t j = i;
            while (j + 1 < tasks.size() && tasks[j + 1] == tasks[j] + 1) ++j;
            list += (list.empty() ? "" : ",") + std::to_string(tasks[i]) +
                    (j > i ? "-" + std::to_string(tasks[j]) : "");
            i = j + 1;
        }
        // In the log name Slurm puts the array's job id for %A and the task number for %a. This is
        // why run_submit refuses a job folder with a percent sign.
        std::vector<std::string> opts = common;
        opts.insert(opts.end(), {"--job-name=patinova-tiles", "--array=" + list,
                                 "--cpus-per-task=" + std::to_string(m.threads_per_task),
                                 "--ntasks=1", "--output=" + dir + "/logs/task-%A_%a.log"});
        // Holding the array is enough: the merge waits for it through its dependency.
        if (hold) opts.push_back("--hold");
        if (!sbatch(opts, dir + "/task.sh", &sub->array_job, error)) return false;
        // With afterok the merge starts only if every task of the array ends with exit code 0.
        deps = "afterok:" + sub->array_job;
    }
    // Earlier arrays may hold failed tasks that this submission renders again, so the merge waits
    // just for their end, whatever the result.
    for (const std::string& id : still_active)
        deps += (deps.empty() ? "" : ",") + ("afterany:" + id);
    // The merge decodes and encodes the tiles' chunks on every CPU it gets;
    // as many as a render task had are free once the tasks are done.
    std::vector<std::string> opts = common;
    opts.insert(opts.end(), {"--job-name=patinova-merge",
                             "--cpus-per-task=" + std::to_string(m.threads_per_task), "--ntasks=1",
                             "--output=" + dir + "/logs/merge-%j.log"});
    // If a task fails, the afterok condition can no longer be met, and the option makes Slurm drop
    // the merge instead of leaving it queued forever. Without a dependency the merge may start at
    // once.
    if (!deps.empty())
        opts.insert(opts.end(), {"--dependency=" + deps, "--kill-on-invalid-dep=yes"});
    if (!sbatch(opts, dir + "/merge.sh", &sub->merge_job, error)) {
        std::string ignored;
        // Without a merge the tiles would be rendered for no image, so the array is withdrawn. The
        // outcome goes to a separate string to keep sbatch's message in *error.
        if (!sub->array_job.empty()) scancel(sub->array_job, &ignored);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- submit

struct SubmitArgs {
    std::vector<std::string> scenes;  // empty entry: the facade
    std::string output, tiles = "1x1", partition, time_limit, job_dir, config_dir;
    int threads = 1;
    bool hold = false;
    std::vector<std::string> render_args;
};

// Returns -1 when the submission may go on, otherwise the exit code: 0 after the help text, 2
// after a usage error.
int parse_submit(int argc, char** argv, SubmitArgs* a) {
    int i = 0;
    // A bare scene is recognised only as the first argument. Later bare words may be values of
    // render options, which this parser does not know, so they are passed on.
    if (i < argc && argv[i][0] != '-') a->scenes.push_back(argv[i++]);
    std::vector<std::string> frames;
    // Takes the next argument as the value whatever it looks like and moves i onto it, so that the
    // main loop does not see it again.
    auto value = [&](std::string* out) {
        if (i + 1 >= argc) return false;
        *out = argv[++i];
        return true;
    };
    // Compared with the part before an equals sign, so that --region=... is refused like --region
    // followed by a value.
    static const std::set<std::string> refused{"--region", "--threads", "--preview",
                                               "--save-scene"};
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::string name = arg.substr(0, arg.find('='));
        // --tiles=4x2 splits into the name --tiles and the value 4x2; for --tiles 4x2 the value
        // comes from the next argument through take.
        const bool inline_value = arg.find('=') != std::string::npos && arg.rfind("--", 0) == 0;
        std::string v = inline_value ? arg.substr(arg.find('=') + 1) : "";
        auto take = [&](std::string* out) {
            if (inline_value) {
                *out = v;
                return true;
            }
            return value(out);
        };
        if (arg == "-h" || arg == "--help") {
            std::printf("%s", kUsage);
            return 0;
        } else if (name == "-o" || name == "--output") {
            if (!take(&a->output)) return usage("-o needs a file");
        } else if (name == "--tiles") {
            if (!take(&a->tiles)) return usage("--tiles needs COLUMNSxROWS");
        } else if (name == "--partition") {
            if (!take(&a->partition) || !valid_partition(a->partition))
                return usage("--partition '" + a->partition +
                             "': a partition name is letters, digits, '_', '-' and '.'");
        } else if (name == "--time") {
            if (!take(&a->time_limit) || !valid_time_limit(a->time_limit))
                return usage("--time '" + a->time_limit +
                             "': expected minutes, MM:SS, HH:MM:SS, D-HH or D-HH:MM:SS");
        } else if (name == "--threads-per-task") {
            std::string t;
            if (!take(&t) || !parse_number(t, 1, 4096, &a->threads))
                return usage("--threads-per-task '" + t + "': expected 1 to 4096");
        } else if (name == "--job-dir") {
            if (!take(&a->job_dir)) return usage("--job-dir needs a folder");
        } else if (name == "--config-dir") {
            if (!take(&a->config_dir)) return usage("--config-dir needs a folder");
        } else if (arg == "--hold") {
            a->hold = true;
        } else if (arg == "--frames") {
            while (i + 1 < argc && argv[i + 1][0] != '-') frames.push_back(argv[++i]);
            // The list ends at the next word with a leading dash, so a bare word after the scenes
            // is read as one more frame. A repeated --frames adds to the list.
            if (frames.empty()) return usage("--frames needs scene files");
        } else if (refused.count(name)) {
            return usage(name + " is set by the farm for each task" +
                         (name == "--threads" ? std::string(" (use --threads-per-task)") : ""));
        } else {
            // Unknown options and their values are collected unjudged and in order; run_submit has
            // the render's own parser check them for every frame.
            a->render_args.push_back(arg);
        }
    }
    // A scene given first becomes frame 1, and the ones from --frames follow in their order.
    a->scenes.insert(a->scenes.end(), frames.begin(), frames.end());
    if (a->scenes.empty()) a->scenes.push_back("");  // the built-in facade
    if (a->output.empty()) return usage("submit needs -o out.exr");
    if (!lower_ends_with(a->output, ".exr"))
        return usage("-o '" + a->output + "': the farm writes EXR images (-o name.exr)");
    return -1;
}

// Errors are dropped because this runs while another failure is being reported, which is the one
// the user should see.
void remove_tree(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
}

int run_submit(int argc, char** argv) {
    SubmitArgs a;
    const int code = parse_submit(argc, argv, &a);
    if (code >= 0) return code;
    std::string error;
    TileGrid grid;
    if (!parse_tile_grid(a.tiles, &grid, &error)) return usage(error);

    std::error_code ec;
    // Made absolute because the merge writes this path from inside a Slurm job, where the folder
    // of the submission is not the current one.
    const fs::path output = fs::absolute(a.output, ec).lexically_normal();
    if (!fs::is_directory(output.parent_path(), ec))
        return fail("-o '" + a.output + "': folder '" + output.parent_path().string() +
                    "' does not exist");
    // Without --job-dir, out/a.exr gets the folder out/a.farm beside it.
    fs::path dir = a.job_dir.empty() ? output.parent_path() / (output.stem().string() + ".farm")
                                     : fs::absolute(a.job_dir, ec).lexically_normal();
    const std::string dir_text = dir.string();
    // Slurm reads "%" in log file names as a pattern, and the batch scripts
    // are lines of text.
    if (dir_text.find_first_of("%\n\r") != std::string::npos)
        return fail("job folder '" + dir_text + "': its name must not contain '%' or a line end");
    const std::string program = own_program_path();
    if (program.empty()) return fail("cannot find the running program's own path");

    // The folder is claimed before anything is written: a second submission
    // into it is refused, also when two start at the same time.
    bool created = false;
    // create_directory returns true only to the process that made the folder. The result is kept
    // because the cleanup treats a folder that was there before differently.
    if (fs::create_directory(dir, ec)) {
        created = true;
    } else if (!fs::is_directory(dir, ec)) {
        return fail("cannot create the job folder '" + dir_text + "'");
    }
    const fs::path claim = dir / ".submission";
    // O_CREAT with O_EXCL lets one of two simultaneous submissions create the file and fails for
    // the other. The file stays in the folder as the mark of a taken one.
    const int fd = ::open(claim.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail("the job folder '" + dir_text +
                    "' already holds a submission; two submissions in one folder are "
                    "refused (use farm status, farm resume, or another --job-dir)");
    ::close(fd);
    // A folder that was there before may hold files of the user, so it is accepted only when empty
    // but for the claim. Otherwise the claim is taken back and the folder is left as it was.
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
            // The folder was empty when it was claimed, so what it holds now belongs to this
            // submission. The claim goes as well, which leaves the folder free for another try.
            for (const auto& e : fs::directory_iterator(dir, ec)) remove_tree(e.path());
        }
        return fail(text);
    };

    JobManifest m;
    m.program = program;
    m.grid = grid;
    m.threads_per_task = a.threads;
    m.partition = a.partition;
    m.time_limit = a.time_limit;
    // The hash of the program goes into the manifest, and run_task compares it on its node before
    // it renders.
    if (!sha256_file(program, &m.program_sha256, &error)) return abandon(error);
    // Slurm does not create the folder of a log file, so logs has to exist before the first job
    // starts.
    for (const char* sub : {"inputs", "tiles", "tiles/.work", "logs"})
        fs::create_directories(dir / sub, ec);

    InputCopier copier(dir);
    const fs::path config = a.config_dir.empty() ? default_config_dir() : fs::path(a.config_dir);
    // Only a folder named by the user has to exist; the default one is handed on unchecked.
    if (!a.config_dir.empty() && !fs::is_directory(config, ec))
        return abandon("--config-dir '" + a.config_dir + "' is not a folder");
    if (!copier.copy_config(config, &error)) return abandon(error);
    // Files named in the render options are copied too; tasks run in DIR.
    std::vector<std::string> render_args;
    for (const std::string& arg : a.render_args) {
        std::string out;
        if (!copier.rewrite_text(arg, fs::current_path(ec), "", &out, &error))
            return abandon(error);
        render_args.push_back(out);
    }

    const int nframes = int(a.scenes.size());
    for (int f = 0; f < nframes; ++f) {
        FarmFrame frame;
        // An empty entry leaves frame.scene empty, which stands for the built-in facade; the
        // task's command then names no scene.
        if (!a.scenes[std::size_t(f)].empty()) {
            char name[32];
            std::snprintf(name, sizeof name, "frame%04d.json", f + 1);
            if (!copier.copy_scene(a.scenes[std::size_t(f)], name, &frame.scene, &error))
                return abandon(error);
        }
        // The render options are checked as `patinova render` reads them.
        std::vector<std::string> args{"patinova", "render"};
        if (!frame.scene.empty()) args.push_back((dir / frame.scene).string());
        args.insert(args.end(), render_args.begin(), render_args.end());
        // The output name just satisfies the parser; no render is started here.
        args.insert(args.end(), {"-o", (dir / "check.exr").string()});
        // The pointers lead into the strings of args, so args must not change until the parser has
        // returned.
        std::vector<char*> cargs;
        for (std::string& s : args) cargs.push_back(s.data());
        patinova_cli::RenderOptions ro;
        const int rc = patinova_cli::parse_command_line(int(cargs.size()), cargs.data(), &ro);
        // Any code from 0 up means that the parser would have ended the program, so even 0 stops
        // the submission.
        if (rc >= 0) return abandon("the render options are not valid (see above)");
        if (!frame_size(frame.scene.empty() ? "" : (dir / frame.scene).string(), ro, &frame.width,
                        &frame.height, &error))
            return abandon(error);
        frame.output = frame_output(output.string(), f, nframes);
        m.frames.push_back(frame);

        std::vector<TileWindow> windows;
        // Split for each frame anew, because scenes may differ in size.
        if (!split_frame(frame.width, frame.height, grid, &windows, &error)) return abandon(error);
        for (std::size_t t = 0; t < windows.size(); ++t) {
            FarmTask task;
            // The index runs on through the frames and equals the position in m.tasks; it is also
            // the number in the Slurm array. With two frames of 4 tiles, tile 1 of the second
            // frame has index 5 and the file tiles/f0002-t0001.exr.
            task.index = int(m.tasks.size());
            task.frame = f;
            task.tile = int(t);
            task.window = windows[t];
            char name[64];
            std::snprintf(name, sizeof name, "tiles/f%04d-t%04d.exr", f + 1, int(t));
            task.tile_file = name;
            std::snprintf(name, sizeof name, "tiles/.work/%04d", task.index);
            task.work_dir = name;
            // Kept as a list of arguments, so no shell has to quote them. The scene, the output
            // and the config folder are relative to the job folder, where run_task starts the
            // render.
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
    // Has to follow the copying of the inputs and the filling of the tasks, and to precede the
    // writing of the manifest that carries the hash.
    if (!compute_inputs_hash(dir_text, m, &m.inputs_sha256, &error)) return abandon(error);
    // Manifest and scripts must be on disk before the jobs are submitted, since a task may start
    // at once and reads them.
    if (!write_manifest(dir_text, m, &error) ||
        !write_script(dir / "task.sh", "One tile", program, "task", dir_text, &error) ||
        !write_script(dir / "merge.sh", "The merge", program, "merge", dir_text, &error))
        return abandon(error);

    std::vector<int> all;
    for (const FarmTask& t : m.tasks) all.push_back(t.index);
    Submission sub;
    if (!submit_jobs(dir_text, m, all, {}, a.hold, &sub, &error)) return abandon(error);
    // Jobs that are not recorded would be unknown to status and resume, so both are cancelled
    // before the folder they work in is removed.
    if (!write_submissions(dir_text, {sub}, &error)) {
        std::string ignored;
        scancel(sub.array_job, &ignored);
        scancel(sub.merge_job, &ignored);
        return abandon(error);
    }
    std::printf("submitted %zu tasks as job %s (%zu frame%s, %dx%d tiles), merge job %s\n",
                m.tasks.size(), sub.array_job.c_str(), m.frames.size(),
                m.frames.size() == 1 ? "" : "s", grid.columns, grid.rows, sub.merge_job.c_str());
    std::printf("job folder %s\n", dir_text.c_str());
    return 0;
}

// ---------------------------------------------------------------- the others

// The job folder given after the command, as an absolute path; empty when
// there is none.
std::string job_dir_arg(const char* arg) {
    // A leading dash means that an option stands where the folder belongs; the caller reports the
    // empty result as a usage error.
    if (arg == nullptr || arg[0] == '-' || arg[0] == '\0') return "";
    std::error_code ec;
    return fs::absolute(arg, ec).lexically_normal().string();
}

// Returns 0 whenever the state could be read, also for a job with failed tiles; wait is the
// command whose exit code tells about the images.
int run_status(const std::string& dir) {
    JobState s;
    std::string error;
    if (!load_state(dir, true, &s, &error)) return fail(error);
    print_state(dir, s);
    return 0;
}

int run_resume(const std::string& dir) {
    JobState s;
    std::string error;
    if (!load_state(dir, true, &s, &error)) return fail(error);
    // Without Slurm's answer a running task would look missing and be submitted a second time.
    if (!s.slurm_error.empty()) return fail(s.slurm_error);
    std::vector<int> again;
    for (const FarmTask& t : s.manifest.tasks)
        if (s.tiles[std::size_t(t.index)] == TileState::failed ||
            s.tiles[std::size_t(t.index)] == TileState::missing)
            again.push_back(t.index);
    // Collects the arrays that still have work in the queue, so that the new merge waits for their
    // tiles too.
    std::vector<std::string> active;
    for (const Submission& sub : s.submissions) {
        bool any = false;
        for (int i : sub.tasks) {
            std::string job;
            const std::string st = task_slurm_state(s, i, &job);
            // The job id is compared because the state comes from the newest submission of the
            // task. With task 3 in arrays 100 and 120 the id is 120_3, which must not make array
            // 100 look active.
            if (job == sub.array_job + "_" + std::to_string(i) && active_state(st)) any = true;
        }
        if (any) active.push_back(sub.array_job);
    }
    const bool merge_active = active_state(s.merge_state);
    // When the image is still to be written and no merge is waiting, a tile
    // the merge would refuse (changed since it was rendered) is rendered again.
    if (!merge_active && !outputs_written(s.manifest)) {
        for (const FarmTask& t : s.manifest.tasks) {
            std::string why;
            // Tiles that are not done are either in the list already or still active, so no index
            // gets in twice.
            if (s.tiles[std::size_t(t.index)] != TileState::done ||
                tile_done(dir, s.manifest, t, true, &why))
                continue;
            std::printf("rendering again: %s\n", why.c_str());
            again.push_back(t.index);
        }
        // The indices just added are out of order, and submit_jobs forms its ranges from ascending
        // ones.
        std::sort(again.begin(), again.end());
    }
    // With no tile to render, no merge waiting and an image absent, the code goes on and submits a
    // merge alone.
    if (again.empty() && (merge_active || outputs_written(s.manifest))) {
        std::printf("nothing to resume: %s\n", merge_active
                                                   ? "the merge job is still to run"
                                                   : "every tile is done and the image is written");
        return 0;
    }
    // The old merge job waits for tasks that will not succeed: it goes.
    if (merge_active) {
        std::string ignored;
        // Cancelled before the new one is queued, so that two merges do not end up writing the
        // same images.
        scancel(s.submissions.back().merge_job, &ignored);
    }
    Submission sub;
    if (!submit_jobs(dir, s.manifest, again, active, false, &sub, &error)) return fail(error);
    // Appended and not replaced: task_slurm_state searches the earlier submissions for tasks that
    // were not rendered again.
    s.submissions.push_back(sub);
    if (!write_submissions(dir, s.submissions, &error)) return fail(error);
    if (again.empty())
        std::printf("resubmitted the merge as job %s\n", sub.merge_job.c_str());
    else
        std::printf("resubmitted %zu task%s as job %s, merge job %s\n", again.size(),
                    again.size() == 1 ? "" : "s", sub.array_job.c_str(), sub.merge_job.c_str());
    return 0;
}

int run_merge(const std::string& dir) {
    JobManifest m;
    std::string error;
    if (!read_manifest(dir, &m, &error)) return fail(error);
    std::vector<std::vector<std::string>> written(m.frames.size());
    std::string problems;
    // A frame that fails does not stop the loop, so one run reports the problems of all frames
    // together.
    for (std::size_t f = 0; f < m.frames.size(); ++f)
        if (!merge_frame(dir, m, int(f), &written[f], &error)) problems += "\n" + error;
    if (!problems.empty()) {
        std::fprintf(stderr, "patinova: error: farm merge:%s\n", problems.c_str());
        return 1;
    }
    for (const auto& list : written)
        for (const std::string& w : list) std::printf("wrote %s\n", w.c_str());
    return 0;
}

int run_wait(const std::string& dir, double timeout) {
    // The steady clock is not moved by changes of the system time, which would lengthen or cut the
    // wait.
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        JobState s;
        std::string error;
        if (!load_state(dir, true, &s, &error)) return fail(error);
        if (!s.slurm_error.empty()) return fail(s.slurm_error);
        // The merge counts as busy too, so the wait does not end between the last tile and the
        // written image.
        bool busy = active_state(s.merge_state);
        for (TileState t : s.tiles) busy = busy || t == TileState::active;
        if (!busy) {
            print_state(dir, s);
            // The exit code tells whether the images exist, so a job that ended with failed tiles
            // gives 1.
            return outputs_written(s.manifest) ? 0 : 1;
        }
        const double waited =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A timeout of 0 means no limit. The test follows a look at the state, so a job that has
        // just finished is reported as finished.
        if (timeout > 0 && waited > timeout) {
            print_state(dir, s);
            return fail("the job was still running after " + std::to_string(int(timeout)) + " s");
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

int run_task(const std::string& dir, int index) {
    JobManifest m;
    std::string error;
    if (!read_manifest(dir, &m, &error)) return fail(error);
    // The number may come from the command line or the environment, so it is checked before it
    // indexes the tasks.
    if (index < 0 || index >= int(m.tasks.size()))
        return fail("task " + std::to_string(index) + " is not in the job (it has " +
                    std::to_string(m.tasks.size()) + " tasks)");
    const FarmTask& task = m.tasks[std::size_t(index)];
    // The node must run the same program on the same inputs as the submission.
    std::string sha;
    if (!sha256_file(m.program, &sha, &error)) return fail(error);
    if (sha != m.program_sha256)
        return fail("the program '" + m.program +
                    "' on this node differs from the one that submitted the job");
    std::string inputs;
    // The same function that run_submit used on the same folder, so any difference means that the
    // files or the manifest entries it covers have changed.
    if (!compute_inputs_hash(dir, m, &inputs, &error)) return fail(error);
    if (inputs != m.inputs_sha256) return fail("the job's inputs changed since it was submitted");

    // The task's own folder: the render's image and, with rain, its particle
    // file (TMPDIR) go there; it is removed at the end.
    const fs::path work = fs::path(dir) / task.work_dir;
    std::error_code ec;
    // A task that was requeued or resumed may find files of its earlier run, which the loop below
    // would take for images of this one.
    fs::remove_all(work, ec);
    fs::create_directories(work, ec);
    // ec holds the result of create_directories, which overwrote that of the removal; leftovers
    // that could not be removed are not reported.
    if (ec) return fail("cannot create '" + work.string() + "': " + ec.message());
    // The render's messages go straight to the task's log as they come.
    std::fflush(stdout);
    // Text still buffered in this process would otherwise reach the log after the output of the
    // render.
    std::fflush(stderr);
    int exit_code = -1;
    // False means that the render could not be run at all; a render that ran and failed shows in
    // exit_code, with a negative value for a signal.
    if (!run_program_passing_output(task.command, {"TMPDIR=" + work.string()}, dir, &exit_code,
                                    &error)) {
        fs::remove_all(work, ec);
        return fail(error);
    }
    if (exit_code != 0) {
        fs::remove_all(work, ec);
        return fail("the render of task " + std::to_string(index) + " failed (" +
                    (exit_code < 0 ? std::string("ended by a signal")
                                   : "exit code " + std::to_string(exit_code)) +
                    ")");
    }
    // Framebuffer images first, the main tile last: once the main tile is in
    // place the task is complete.
    const fs::path rendered = work / kTileOutputName;
    const std::string stem = rendered.stem().string() + ".";
    for (const auto& e : fs::directory_iterator(work, ec)) {
        const std::string n = e.path().filename().string();
        // Passes over the main tile, which is placed last, and anything that is not a side image
        // of it, such as a particle file.
        if (n == kTileOutputName || n.rfind(stem, 0) != 0 || !lower_ends_with(n, ".exr")) continue;
        // Cuts the buffer's name out of the file name: if the main image were x.exr, then
        // x.normal.exr would have 12 - 2 - 4 = 6 characters left, which is normal.
        const std::string buffer = n.substr(stem.size(), n.size() - stem.size() - 4);
        const std::string dest = side_image_path((fs::path(dir) / task.tile_file).string(), buffer);
        // The hash of the inputs and the task number are handed over with the image, which ties
        // the tile to this job and this task.
        if (!stamp_tile(e.path().string(), dest, m.inputs_sha256, index, &error)) {
            fs::remove_all(work, ec);
            return fail(error);
        }
    }
    // A failure before this line leaves at most side images behind and no new main tile, so the
    // task still counts as not done.
    if (!stamp_tile(rendered.string(), (fs::path(dir) / task.tile_file).string(), m.inputs_sha256,
                    index, &error)) {
        fs::remove_all(work, ec);
        return fail(error);
    }
    fs::remove_all(work, ec);
    std::printf("wrote %s\n", task.tile_file.c_str());
    return 0;
}

}  // namespace

int run_farm_command(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
        std::printf("%s", kUsage);
        // Calling farm with no command prints the same help but counts as wrong usage.
        return argc < 2 ? 2 : 0;
    }
    const std::string command = argv[1];
    // submit has its own parser because its first argument is a scene or an option and not a job
    // folder.
    if (command == "submit") return run_submit(argc - 2, argv + 2);
    if (command != "status" && command != "resume" && command != "merge" && command != "wait" &&
        command != "task")
        return usage("unknown command '" + command + "'");
    const std::string dir = job_dir_arg(argc > 2 ? argv[2] : nullptr);
    if (dir.empty()) return usage(command + " needs the job folder");
    double timeout = 0;
    int index = -1;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option without a value, or one that belongs to another command, fails these tests and
        // is reported as unexpected below.
        if (command == "wait" && arg == "--timeout" && i + 1 < argc) {
            int t = 0;
            if (!parse_number(argv[++i], 1, 1000000, &t))
                return usage("--timeout: expected seconds");
            timeout = t;
        } else if (command == "task" && arg == "--index" && i + 1 < argc) {
            if (!parse_number(argv[++i], 0, 1000000, &index))
                return usage("--index: expected a task number");
        } else {
            return usage("unexpected argument '" + arg + "' for " + command);
        }
    }
    if (command == "status") return run_status(dir);
    if (command == "resume") return run_resume(dir);
    if (command == "merge") return run_merge(dir);
    if (command == "wait") return run_wait(dir, timeout);
    // An index on the command line wins. Otherwise the number comes from the variable that Slurm
    // sets for each task of an array, which is how the batch script's tasks tell themselves apart.
    if (index < 0) {
        const char* id = std::getenv("SLURM_ARRAY_TASK_ID");
        if (id == nullptr || !parse_number(id, 0, 1000000, &index))
            return fail(
                "farm task runs as a task of a Slurm job array (SLURM_ARRAY_TASK_ID), "
                "or give --index N");
    }
    return run_task(dir, index);
}

}  // namespace patinova_farm
