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

// Bytes the process can still allocate, as far as it can tell: the
// machine's available memory, or the process's address-space or data limit
// when lower. The maximum of the type when nothing is known.
std::uint64_t available_memory_bytes();

}  // namespace pv
