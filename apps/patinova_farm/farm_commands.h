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

namespace patinova_farm {

// argv[0] is "farm". Returns the process exit code.
int run_farm_command(int argc, char** argv);

}  // namespace patinova_farm
