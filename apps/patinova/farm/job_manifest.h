// A farm job's folder and its manifest.
//
//   DIR/manifest.json     what the job renders: frames, tiles, the exact command
//                         of every task, the program, the hash of the inputs
//   DIR/inputs/           the scenes and every file they and the render options
//                         reference, copied; config/ the defaults and presets
//   DIR/task.sh, merge.sh the batch scripts Slurm runs (they start the program)
//   DIR/slurm.json        the Slurm jobs submitted for this folder
//   DIR/tiles/            finished tiles fNNNN-tTTTT.exr (and their framebuffer
//                         images), each written under a temporary name and
//                         renamed; .work/TTTT/ a running task's own folder
//   DIR/logs/             what each task printed
//
// Nothing the jobs use names the folder itself: commands and the batch
// scripts are relative to DIR, which is every Slurm job's working directory,
// and each frame's output is relative to DIR too ("../city.exr" beside the
// default DIR city.farm). A folder moved or copied elsewhere renders and
// merges there, and writes its frames at the same place relative to it; the
// copy never touches the original's tiles or images. The manifest records
// where the job was submitted only so that `farm resume` can tell a move.
// (Manifests of earlier versions hold absolute outputs, kept as they are.)
//
// Thread safety: plain data; functions touch only the files they name.
#pragma once

#include <string>
#include <vector>

#include "tile_grid.h"

namespace patinova_farm {

struct FarmFrame {
    std::string scene;   // relative to DIR; empty: the built-in facade
    std::string output;  // the merged image, relative to DIR (see above)
    int width = 0, height = 0;
};

struct FarmTask {
    int index = 0;        // the tile's number in the job (its stamp names it)
    int array_index = 0;  // the Slurm array task that renders it (with its run's other tiles)
    int frame = 0, tile = 0;
    TileWindow window;
    std::string tile_file;             // relative to DIR: "tiles/f0001-t0000.exr"
    std::string work_dir;              // relative to DIR: "tiles/.work/0000"
    std::vector<std::string> command;  // argv of this tile's render; command[0] is the program
};

// One file under DIR/inputs and its SHA-256, as hashed at submission.
struct InputDigest {
    std::string file;  // relative to DIR/inputs
    std::string sha256;
};

struct JobManifest {
    std::string folder;          // where the job was submitted (absolute); only told
    std::string program;         // absolute; the same path on every node
    std::string program_sha256;  // of the program file at submission
    TileGrid grid;
    int threads_per_task = 1;
    // Tiles one array task renders, one after another from one loaded scene
    // (never across frames). Jobs of earlier versions: 1, array index = tile.
    int tiles_per_task = 1;
    // CPUs of each frame's merge job; 0: a whole node (--exclusive).
    int merge_cpus = 0;
    std::string partition, time_limit;  // empty: the cluster's defaults
    std::vector<FarmFrame> frames;
    std::vector<FarmTask> tasks;
    std::string inputs_sha256;  // see compute_inputs_hash
    // Its files, in name order; empty in manifests of earlier versions.
    std::vector<InputDigest> inputs;
};

// The merge job of one frame (0-based; -1: every frame, as jobs of earlier
// versions had one merge job).
struct FrameMerge {
    int frame = 0;
    std::string job;
};

// One sbatch submission for the folder: the array job (with the array indices
// it runs; none when only merges were submitted) and the merge job of each
// frame it submitted one for, which depends on that frame's tasks only.
struct Submission {
    std::string array_job;
    std::vector<FrameMerge> merges;
    std::vector<int> tasks;
};

inline const char* kManifestName = "manifest.json";
inline const char* kSlurmJobsName = "slurm.json";
inline const char* kTileOutputName = "tile.exr";  // a task's image in its work folder

// The tiles Slurm array task `array_index` renders, in order.
std::vector<const FarmTask*> tiles_of_array_task(const JobManifest& m, int array_index);

// How many array tasks the job has (one more than the largest array index).
int array_task_count(const JobManifest& m);

bool write_manifest(const std::string& dir, const JobManifest& m, std::string* error);
bool read_manifest(const std::string& dir, JobManifest* m, std::string* error);

bool write_submissions(const std::string& dir, const std::vector<Submission>& s,
                       std::string* error);
// An absent file gives an empty list.
bool read_submissions(const std::string& dir, std::vector<Submission>* s, std::string* error);

// The hash over the job's inputs: every file under DIR/inputs (relative name
// and contents, in name order), the frames, the tasks' commands and the
// program's hash. A tile carries it, so the merge knows it was rendered from
// exactly these inputs. files (when given) receives each file's digest.
bool compute_inputs_hash(const std::string& dir, const JobManifest& m, std::string* hex,
                         std::string* error, std::vector<InputDigest>* files = nullptr);

// What differs between the inputs hashed at submission and now, for a
// message: "inputs/a.obj (changed), inputs/config/x.ini (new)"; empty when
// the files are the same (or the manifest predates the list).
std::string changed_inputs(const std::vector<InputDigest>& submitted,
                           const std::vector<InputDigest>& now);

// Whether a relative path stays inside the folder it is relative to: not
// empty, not absolute, no ".." part. The manifest's paths are checked so.
bool inside_folder(const std::string& rel);

// Where a frame's merged image goes for the job folder dir.
std::string frame_output_path(const std::string& dir, const FarmFrame& frame);

// The merged image of a side buffer: "out/img.exr" + "patinova" ->
// "out/img.patinova.exr".
std::string side_image_path(const std::string& image, const std::string& buffer);

}  // namespace patinova_farm
