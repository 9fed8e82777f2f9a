// The particle file: the hand-over of the stored rain drops to other tools.
//
// Place: the temporary directory (GetTempPathW) under the fixed name that
// GetTempFileNameW forms from the prefix "VLR" and the number 4711, i.e.
// "VLR1267.TMP". Content: an ASCII header without terminating zero or line
// break,
//   Vellarix Particle File;Delimiter=;Version=1;NumParticles=<n>;
//   Layout=3f,3f,1f,1f,1f;LayoutDescription=Position,Direction,Mass,DotProd,HiddenLength;
// (one line in the file), directly followed by n records of 36 bytes, nine
// little-endian IEEE-754 floats each (see rainDrop), block by block in store
// order.
//
// The file is written to a fresh, exclusively created file in the same
// directory and then renamed over the fixed name, so readers see either the
// previous complete file or the new complete file. The rename (MoveFileExW)
// follows a symbolic link under the fixed name to its file, which must be in
// the same file system, and refuses a folder, a device or a FIFO there, and a
// link another user planted in a shared temporary folder; the link itself is
// never replaced.
//
// Thread safety: not reentrant; called by the one emitting call only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rain_emitter/rain_drop_store.h"

constexpr int kRainParticleFileVersion = 1;
constexpr std::int32_t kRainRecordsPerWrite = 8000;
constexpr std::size_t kRainHeaderBufferSize = 200;

// Formats the header into buffer (kRainHeaderBufferSize bytes); returns its
// length without the terminating zero.
std::size_t rain_particle_header(char* buffer, std::int64_t particles);

// Where the header and records go: returns false when the bytes could not be
// written.
typedef bool (*rainWriteFn)(void* context, const void* data, std::size_t bytes);

enum class rainWriteResult { ok, header_failed, records_failed };

// Writes the header and all records of store, the records of each block in
// writes of at most kRainRecordsPerWrite records. Stops at the first failed
// write.
rainWriteResult rain_write_particles(const rainDropStore& store, rainWriteFn write, void* context);

// Writes the particle file from store and reports every failure through the
// renderer's log (or, when the name cannot be formed, on standard output).
// Returns true when the file was replaced; the command that renders fails
// when it was not (the error line is its failure).
bool rain_write_particle_file(const rainDropStore& store);
