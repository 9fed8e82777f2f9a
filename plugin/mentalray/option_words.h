// The option words of the weathering shader built from the render settings:
// "Flags" (before masking), "Flags2" and "biasMode". The bit layout and the
// mask constant are the shared definitions of common/option_flags.h.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>

namespace patinova {

struct RenderSettings;

// Option bits of "Flags": each bit set when its setting is not 0. Masking
// with kFlagsMask (mask_flags) happens when the word is written.
std::uint32_t BuildOptionFlags(const RenderSettings& s);
// "Flags2": bit 0 use built-in wind map, bit 1 dry area.
std::int32_t BuildFlags2(const RenderSettings& s);

}  // namespace patinova
