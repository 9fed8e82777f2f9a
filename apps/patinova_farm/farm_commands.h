// `patinova farm ...`: a render split into tiles (and frames) as one Slurm job
// array, merged by a dependent Slurm job into the same image a single machine
// renders.
//
//   patinova farm submit [scene.json] -o out.exr --tiles 4x4 [--frames a.json b.json ...]
//                        [--partition P] [--time T] [--threads-per-task N]
//                        [--job-dir DIR] [--config-dir DIR] [--hold] [render options]
//   patinova farm status DIR      tiles done, running, failed, missing, with Slurm's state
//   patinova farm resume DIR      resubmits the failed and missing tiles and the merge
//   patinova farm merge DIR       checks the tiles and writes the merged image(s)
//   patinova farm wait DIR [--timeout S]   waits until the job's Slurm jobs ended
//   patinova farm task DIR [--index N]     one task (what Slurm runs)
//
// Thread safety: main thread only.
#pragma once

namespace patinova_farm {

// argv[0] is "farm". Returns the process exit code.
int run_farm_command(int argc, char** argv);

}  // namespace patinova_farm
