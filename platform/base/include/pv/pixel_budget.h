// The largest images and frames the programs allocate.
//
// Image sizes come from file headers and from the command line; both are
// checked here before any pixel memory is allocated, so that a 69-byte file
// declaring 100000 x 100000 pixels or "--width 65536 --height 65536" gives
// a message instead of an out-of-memory abort.
//
// Budget: at most kMaxImagePixels pixels (268 million, 16384 x 16384), and
// no more memory than the machine has available at the moment of the check
// (MemAvailable, and the process's address-space or data limit when set).
//
// Thread safety: may be called from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace pv {

inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t(1) << 28;

// True when a width x height image needing bytes_per_pixel bytes per pixel in
// all (every buffer and copy made while loading or rendering) fits the
// budget. Otherwise false with a text giving the size, such as
// "100000 x 100000 pixels is more than the limit of 268435456 pixels".
bool check_pixel_budget(std::int64_t width, std::int64_t height, std::uint64_t bytes_per_pixel,
                        std::string* error);

// True unless `path` is a file whose format bounds how many pixels it can
// hold and width x height pixels of `channels` samples are beyond that
// bound; false with a text such as "16000 x 16000 pixels cannot be in a
// 69-byte PNG file". Checked before the pixel budget, so that a small file
// claiming a huge image is refused before any memory is given to it. A PNG
// holds its rows (at least one bit per sample and a filter byte per row)
// deflated, and deflate expands at most 1032 times: a file of n bytes holds
// at most about 1032 n bytes of rows. Other formats are not bounded here.
bool check_file_holds_pixels(const std::string& path, std::int64_t width, std::int64_t height,
                             int channels, std::string* error);

// Bytes the process can still allocate, as far as it can tell: the
// machine's available memory, or the process's address-space or data limit
// when lower. The maximum of the type when nothing is known.
std::uint64_t available_memory_bytes();

}  // namespace pv
