// Finished tiles and the merged image.
//
// A task's tile is its render's image of its window (an EXR whose data window
// is the window and whose display window is the frame, with every channel the
// render wrote), stamped with the job's inputs hash, its task index and a
// checksum of its pixels (the CRC-32 of its pixel data as the file stores it:
// every row, each channel's values in turn), and renamed into place only when
// complete; the stamped tile holds the render's chunks as they were. The
// merge pastes the tiles' data windows into the frame, for the main image and
// for each framebuffer image the render wrote beside it, after checking every
// tile: present, stamped with this job's inputs, of this frame's size and its
// own window, with the same channels as the others, and pixels unchanged
// since the stamp. The merged image has the first tile's header without the
// stamp and the frame as its data window, and the same compression.
//
// The files are read and written chunk by chunk (exr_scanline_file.h): the
// chunks of all tiles are decoded, checksummed and pasted in parallel, and
// the merged image's chunks encoded in parallel, on every CPU the process
// may use.
//
// Thread safety: functions may be called from any thread on different files.
#pragma once

#include <string>
#include <vector>

#include "job_manifest.h"

namespace patinova_farm {

// Metadata names of a stamped tile.
inline const char* kInputsAttribute = "patinova:inputs_sha256";
inline const char* kPixelsAttribute = "patinova:pixels_crc32";  // 8 hex digits
inline const char* kTaskAttribute = "patinova:task";

// Reads the EXR at source, stamps it and writes it to dest (under a temporary
// name in dest's folder, then renamed).
bool stamp_tile(const std::string& source, const std::string& dest, const std::string& inputs_hash,
                int task, std::string* error);

// Whether the task's tile is complete and stamped with the job's inputs: the
// stamp, the size, the window, and with check_pixels also the pixels against
// their checksum, as the merge checks them.
bool tile_done(const std::string& dir, const JobManifest& m, const FarmTask& task,
               bool check_pixels, std::string* why);

// Checks every tile of the frame and writes the merged images (framebuffer
// images first, the main image last), each under a temporary name and
// renamed. On failure nothing is written and the text names every tile that
// is missing, from other inputs, of the wrong size or window, or changed.
bool merge_frame(const std::string& dir, const JobManifest& m, int frame,
                 std::vector<std::string>* written, std::string* error);

}  // namespace patinova_farm
