/*
 * Turns a job's description and its list of Slurm submissions into JSON files in the job folder
 * and back, and computes the hash that ties a job to its inputs. frames_json and tasks_json serve
 * both the manifest and the hash, so the two describe the same frames and tasks. read_manifest
 * rebuilds a JobManifest and refuses one whose tasks are out of order or point outside the folder;
 * helpers such as array_task_count rely on that order. compute_inputs_hash also yields digests per
 * file, the form in which changed_inputs compares two states of the inputs.
 */
#include "job_manifest.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include <nlohmann/json.hpp>

#include "job_folder.h"
#include "pv/json_text.h"
#include "pv/regular_file.h"
#include "pv/text.h"
#include "sha256.h"

namespace patinova_farm {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using pv::fail;

json window_json(const TileWindow& w) {
    // read_manifest reads the four numbers by position, so their order here is part of the file
    // format.
    return json::array({w.x0, w.y0, w.x1, w.y1});
}

// The dumped text of this array also goes into compute_inputs_hash, so a field added, renamed or
// removed here changes the hash of jobs that are otherwise the same.
json frames_json(const JobManifest& m) {
    json frames = json::array();
    for (const FarmFrame& f : m.frames)
        frames.push_back(
            {{"scene", f.scene}, {"output", f.output}, {"width", f.width}, {"height", f.height}});
    return frames;
}

// As with frames_json, these fields are hashed as well as stored: a task with another window or
// command gives another hash.
json tasks_json(const JobManifest& m) {
    json tasks = json::array();
    for (const FarmTask& t : m.tasks)
        tasks.push_back({{"index", t.index},
                         {"array_index", t.array_index},
                         {"frame", t.frame},
                         {"tile", t.tile},
                         {"window", window_json(t.window)},
                         {"tile_file", t.tile_file},
                         {"work_dir", t.work_dir},
                         {"command", t.command}});
    return tasks;
}

// Array indices run 0, 1, 2, ... in tile order, each one the tiles of one
// frame.
bool next_array_index(const std::vector<FarmTask>& before, const FarmTask& t) {
    // As pairs of array index and frame, (0,0) (0,0) (1,0) (2,1) is accepted. (0,0) (2,0) is
    // refused for the gap, and (0,0) (0,1) because one array task would serve two frames.
    if (before.empty()) return t.array_index == 0;
    const FarmTask& last = before.back();
    return t.array_index == last.array_index + 1 ||
           (t.array_index == last.array_index && t.frame == last.frame);
}

json inputs_json(const JobManifest& m) {
    json inputs = json::array();
    for (const InputDigest& d : m.inputs) inputs.push_back({{"file", d.file}, {"sha256", d.sha256}});
    return inputs;
}

}  // namespace

std::string changed_inputs(const std::vector<InputDigest>& submitted,
                           const std::vector<InputDigest>& now) {
    // The maps bring both lists into name order, whatever order they came in. With a and b
    // submitted and a changed b and a new c now, the text is "inputs/a (missing), inputs/b
    // (changed), inputs/c (new)"; equal lists give an empty text.
    std::map<std::string, std::string> before, after;
    for (const InputDigest& d : submitted) before[d.file] = d.sha256;
    for (const InputDigest& d : now) after[d.file] = d.sha256;
    std::string text;
    auto add = [&text](const std::string& file, const char* what) {
        text += (text.empty() ? "" : ", ") + ("inputs/" + file) + " (" + what + ")";
    };
    for (const auto& [file, digest] : before) {
        const auto found = after.find(file);
        if (found == after.end())
            add(file, "missing");
        else if (found->second != digest)
            add(file, "changed");
    }
    for (const auto& kv : after)
        if (before.count(kv.first) == 0) add(kv.first, "new");
    return text;
}

// The pointers lead into m.tasks, so they hold only while m lives and its tasks are not changed.
// An index that no task has gives an empty list.
std::vector<const FarmTask*> tiles_of_array_task(const JobManifest& m, int array_index) {
    std::vector<const FarmTask*> tiles;
    for (const FarmTask& t : m.tasks)
        if (t.array_index == array_index) tiles.push_back(&t);
    return tiles;
}

int array_task_count(const JobManifest& m) {
    // Indices start at 0 and have no gaps, as next_array_index demands on reading, so the last one
    // gives the count: 0, 0, 1, 1, 2 makes 3 array tasks.
    return m.tasks.empty() ? 0 : m.tasks.back().array_index + 1;
}

// Looks at the text only and follows no links; inside_job_folder does that. Whole path parts are
// compared, so "..a/b" passes, while "a/../b" is refused although it would end up inside.
bool inside_folder(const std::string& rel) {
    if (rel.empty() || rel[0] == '/') return false;
    for (const auto& part : fs::path(rel))
        if (part == "..") return false;
    return true;
}

// An absolute output is returned unchanged; a relative one is taken from the job folder, not from
// the working directory.
std::string frame_output_path(const std::string& dir, const FarmFrame& frame) {
    const fs::path out(frame.output);
    return out.is_absolute() ? frame.output : (fs::path(dir) / out).lexically_normal().string();
}

std::string side_image_path(const std::string& image, const std::string& buffer) {
    const fs::path p(image);
    // Only the last extension is moved behind the buffer's name: "shot.001.exr" with the buffer
    // "depth" becomes "shot.001.depth.exr" in the same folder.
    return (p.parent_path() / (p.stem().string() + "." + buffer + p.extension().string())).string();
}

bool write_manifest(const std::string& dir, const JobManifest& m, std::string* error) {
    // read_manifest accepts only this format text and version. A key it fetches with at() must
    // stay in this list, or the manifests written here can no longer be read.
    json j = {{"format", "patinova farm job"},
              {"version", 1},
              {"folder", m.folder},
              {"program", m.program},
              {"program_sha256", m.program_sha256},
              {"tiles", {{"columns", m.grid.columns}, {"rows", m.grid.rows}}},
              {"threads_per_task", m.threads_per_task},
              {"tiles_per_task", m.tiles_per_task},
              {"merge_cpus", m.merge_cpus},
              {"partition", m.partition},
              {"time", m.time_limit},
              {"frames", frames_json(m)},
              {"tasks", tasks_json(m)},
              {"inputs_sha256", m.inputs_sha256},
              {"inputs", inputs_json(m)}};
    std::string target;
    // The manifest is replaced whole, through the resolved target, so a reader on another node
    // does not meet a half-written one.
    return job_write_target(dir, kManifestName, &target, error) &&
           write_file_atomically(target, j.dump(2) + "\n", error);
}

bool read_manifest(const std::string& dir, JobManifest* m, std::string* error) {
    const std::string path = (fs::path(dir) / kManifestName).string();
    std::string text, why;
    bool missing = false;
    // missing tells a folder that is no job at all from a manifest that exists but cannot be read,
    // so that each gets its own message.
    if (!pv::read_regular_file(path, pv::kTextFileLimit, &text, &why, &missing))
        return fail(error, missing ? "'" + dir + "' is not a farm job folder (no " +
                                         std::string(kManifestName) + ")"
                                   : "cannot read '" + path + "': " + why);
    json j;
    if (!pv::parse_json_text(text, path, &j, &why))
        return fail(error, "'" + path + "' is not a valid manifest: " + why);
    try {
        if (j.value("format", "") != "patinova farm job" || j.value("version", 0) != 1)
            return fail(error, "'" + path + "' is not a manifest of this program's farm jobs");
        // Everything is read into r and moved to *m at the very end, so a manifest refused halfway
        // leaves the caller's *m as it was. Keys read with at() are required and throw when
        // absent, which the catch below turns into a message; those read with value() have a
        // default.
        JobManifest r;
        r.folder = j.value("folder", "");
        r.program = j.at("program").get<std::string>();
        r.program_sha256 = j.at("program_sha256").get<std::string>();
        r.grid.columns = j.at("tiles").at("columns").get<int>();
        r.grid.rows = j.at("tiles").at("rows").get<int>();
        r.threads_per_task = j.at("threads_per_task").get<int>();
        r.tiles_per_task = j.value("tiles_per_task", 1);
        // Jobs submitted before merges had a CPU request of their own.
        r.merge_cpus = j.value("merge_cpus", r.threads_per_task);
        r.partition = j.at("partition").get<std::string>();
        r.time_limit = j.at("time").get<std::string>();
        for (const json& f : j.at("frames")) {
            FarmFrame fr;
            fr.scene = f.at("scene").get<std::string>();
            fr.output = f.at("output").get<std::string>();
            fr.width = f.at("width").get<int>();
            fr.height = f.at("height").get<int>();
            // The scene may be empty, but one that is given must lie in the job folder. The output
            // must not be empty, though it may be an absolute path.
            if ((!fr.scene.empty() && !inside_folder(fr.scene)) || fr.output.empty() ||
                fr.width <= 0 || fr.height <= 0)
                return fail(error, "'" + path + "': a frame entry is not valid");
            r.frames.push_back(fr);
        }
        for (const json& t : j.at("tasks")) {
            FarmTask task;
            task.index = t.at("index").get<int>();
            // Jobs of earlier versions ran one tile per array task.
            task.array_index = t.value("array_index", task.index);
            task.frame = t.at("frame").get<int>();
            task.tile = t.at("tile").get<int>();
            const json& w = t.at("window");
            task.window = TileWindow{w.at(0).get<int>(), w.at(1).get<int>(), w.at(2).get<int>(),
                                     w.at(3).get<int>()};
            task.tile_file = t.at("tile_file").get<std::string>();
            task.work_dir = t.at("work_dir").get<std::string>();
            task.command = t.at("command").get<std::vector<std::string>>();
            // A task's index must equal its position in the list, so that tasks can be looked up
            // by it: the third entry must carry 2. The frame is checked against r.frames, which is
            // why the frames are read first, and each command must start with the manifest's own
            // program.
            if (task.index != int(r.tasks.size()) || task.frame < 0 ||
                task.frame >= int(r.frames.size()) || !inside_folder(task.tile_file) ||
                !inside_folder(task.work_dir) || task.command.empty() ||
                task.command[0] != r.program || !next_array_index(r.tasks, task))
                return fail(error, "'" + path + "': task " + std::to_string(r.tasks.size()) +
                                       " is not valid");
            r.tasks.push_back(task);
        }
        r.inputs_sha256 = j.at("inputs_sha256").get<std::string>();
        // The list of digests is optional; without it r.inputs stays empty, while inputs_sha256 is
        // still required.
        if (j.contains("inputs"))
            for (const json& f : j.at("inputs"))
                r.inputs.push_back(
                    {f.at("file").get<std::string>(), f.at("sha256").get<std::string>()});
        // The program must be an absolute path, since a relative one would depend on the folder a
        // task starts in. A job without tasks is refused too.
        if (r.program.empty() || r.program[0] != '/' || r.tasks.empty())
            return fail(error, "'" + path + "' is incomplete");
        *m = std::move(r);
        return true;
    } catch (const json::exception& e) {
        return fail(error, "'" + path + "' is not a valid manifest: " + e.what());
    }
}

// Writes the whole list anew rather than appending, so a caller that adds a submission must pass
// the earlier ones along with it.
bool write_submissions(const std::string& dir, const std::vector<Submission>& subs,
                       std::string* error) {
    json list = json::array();
    for (const Submission& s : subs) {
        json merges = json::array();
        for (const FrameMerge& fm : s.merges)
            merges.push_back({{"frame", fm.frame}, {"job", fm.job}});
        list.push_back({{"array_job", s.array_job}, {"merges", merges}, {"tasks", s.tasks}});
    }
    std::string target;
    return job_write_target(dir, kSlurmJobsName, &target, error) &&
           write_file_atomically(target, json{{"submissions", list}}.dump(2) + "\n", error);
}

bool read_submissions(const std::string& dir, std::vector<Submission>* subs, std::string* error) {
    subs->clear();
    const std::string path = (fs::path(dir) / kSlurmJobsName).string();
    std::string text, why;
    bool missing = false;
    if (!pv::read_regular_file(path, pv::kTextFileLimit, &text, &why, &missing)) {
        // No list yet is a valid state, not an error: the caller gets true and the empty list left
        // by the clear() above.
        if (missing) return true;
        return fail(error, "cannot read '" + path + "': " + why);
    }
    json j;
    if (!pv::parse_json_text(text, path, &j, &why))
        return fail(error, "'" + path + "' is not valid: " + why);
    try {
        for (const json& s : j.at("submissions")) {
            Submission sub;
            sub.array_job = s.at("array_job").get<std::string>();
            sub.tasks = s.at("tasks").get<std::vector<int>>();
            // A submission with neither key is accepted and simply has no merges.
            if (s.contains("merges")) {
                for (const json& fm : s.at("merges"))
                    sub.merges.push_back(
                        {fm.at("frame").get<int>(), fm.at("job").get<std::string>()});
            } else if (s.contains("merge_job")) {
                // Jobs of earlier versions had one merge job for every frame (-1).
                sub.merges.push_back({-1, s.at("merge_job").get<std::string>()});
            }
            subs->push_back(sub);
        }
    } catch (const json::exception& e) {
        return fail(error, "'" + path + "' is not valid: " + e.what());
    }
    return true;
}

bool compute_inputs_hash(const std::string& dir, const JobManifest& m, std::string* hex,
                         std::string* error, std::vector<InputDigest>* digests) {
    const fs::path inputs = fs::path(dir) / "inputs";
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(inputs, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec)) files.push_back(fs::relative(it->path(), inputs).string());
    }
    if (ec) return fail(error, "cannot list '" + inputs.string() + "': " + ec.message());
    // The order in which a folder is listed is not defined and may differ between nodes; sorting
    // makes equal inputs give an equal hash.
    std::sort(files.begin(), files.end());
    Sha256 h;
    for (const std::string& f : files) {
        std::string digest;
        if (!sha256_file((inputs / f).string(), &digest, error)) return false;
        // Digests are appended in sorted file order, and the vector is not cleared first, so
        // callers should pass an empty one.
        if (digests != nullptr) digests->push_back({f, digest});
        // The length 5 counts the NUL after "file", which a plain C string would lose. A file name
        // cannot hold a NUL, so these separators keep a name and the digest after it from running
        // together in two ways that hash alike.
        h.add("file\0", 5);
        h.add(f);
        h.add("\0", 1);
        h.add(digest);
    }
    // The frames, tasks and program digest follow the files, so a job with the same inputs but
    // another tile split or program gets another hash. Settings such as the partition and the time
    // limit are not fed in as fields of their own.
    h.add("frames\0", 7);
    h.add(frames_json(m).dump());
    h.add("tasks\0", 6);
    h.add(tasks_json(m).dump());
    h.add("program\0", 8);
    h.add(m.program_sha256);
    *hex = h.hex();
    return true;
}

}  // namespace patinova_farm
