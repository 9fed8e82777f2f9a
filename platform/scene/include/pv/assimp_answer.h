// What the assimp import reads from a file, and that read as the answer the
// importer's child process sends back (child_process.h).
//
// The answer is a header (format, frame, parts with their names and array
// sizes, cameras) followed by the parts' arrays, which the child lends to
// the pipe and the parent reads straight into the parts' own arrays: one
// copy in all. read_assimp_answer trusts nothing in it: the arrays of a
// part must agree with each other (one normal per position or none, two
// uvs per position or none, whole triangles, one uv flag of 0 or 1 per
// triangle), texts are at most kMaxAnswerText bytes, the arrays together
// with the parts and cameras themselves at most a given size, and memory is
// taken only as the bytes arrive. An
// answer cut short or with a size that lies is refused whole.
//
// Thread safety: plain data; the functions use only what they are given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pv/child_process.h"
#include "pv/mesh_import.h"

namespace pv {

// What a file says about its frame.
struct FileFrame {
    bool has_axes = false;
    float axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double metres = 0.0;   // per file unit; 0 when the file says nothing
    double applied = 1.0;  // the scale the importer has already applied
};

// A part as the assimp path gathers it.
struct AssimpPart {
    std::string name;
    TriangleMesh mesh;
    std::vector<std::uint8_t> tri_has_uv;  // per triangle: all three corners carried uvs
};

// What the assimp path reads from a file.
struct AssimpRead {
    std::string format;
    FileFrame frame;
    std::vector<AssimpPart> parts;
    std::vector<FileCamera> cameras;
};

constexpr std::size_t kMaxAnswerText = std::size_t(1) << 20;

// Sends a read (ok) or the error text of one that failed. The read's arrays
// are lent, not copied: `read` must stay as it is until the child ends.
void send_assimp_answer(ChildAnswer* answer, bool ok, const AssimpRead& read,
                        const std::string& error);

// Takes an answer from `reader`. False when it is not a whole, consistent
// answer or it would take more than max_bytes here (*read is then empty); otherwise *ok says whether the child read the file, and *error
// has its reason when not.
bool read_assimp_answer(ChildReader* reader, std::uint64_t max_bytes, bool* ok, AssimpRead* read,
                        std::string* error);

}  // namespace pv
