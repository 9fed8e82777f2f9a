// The option words of the weathering shader's parameter record.
//
// "Flags" travels masked: the writer stores mask_flags(options) and the
// shader tests bits of unmask_flags(stored). kFlagsMask is defined here once
// and nowhere else, so the plug-in and the shader library always agree.
// "Flags2" is not masked.
//
// Thread safety: constants and pure functions only.
#pragma once

#include <cstdint>

namespace patinova {

// XOR mask of the "Flags" parameter.
constexpr std::uint32_t kFlagsMask = 0x6D2B79F5u;

// "Flags" bits after unmasking (bit 0 is the least significant).
namespace flags {
constexpr std::uint32_t kInsideOcclusion = 1u << 2;      // run the inner pass
constexpr std::uint32_t kAmbientOcclusion = 1u << 4;     // run the outer pass
constexpr std::uint32_t kOptimizeThin = 1u << 7;         // thin-object weighting of hits
constexpr std::uint32_t kIgnoreSameObject = 1u << 16;    // skip hits on the shaded object
constexpr std::uint32_t kUseSameObjectOnly = 1u << 17;   // count only hits on the shaded object
constexpr std::uint32_t kReserved7 = 1u << 19;           // not used by the shader
constexpr std::uint32_t kReserved1 = 1u << 21;           // not used by the shader
constexpr std::uint32_t kStreakUseBuiltin = 1u << 22;    // built-in cellular streak pattern
constexpr std::uint32_t kStreakForAO = 1u << 24;         // streaks in the outer pass
constexpr std::uint32_t kStreakForIO = 1u << 25;         // streaks in the inner pass
constexpr std::uint32_t kSkipCurved = 1u << 27;          // no extras on curved triangles
constexpr std::uint32_t kMergeObjects = 1u << 28;        // hits continuing the surface merge
constexpr std::uint32_t kRotateWObjectSpace = 1u << 29;  // up, bias and wind in object space
constexpr std::uint32_t kRainEdge = 1u << 30;            // rain-edge streak variant

// Every bit the shader knows; the writer leaves all others 0.
constexpr std::uint32_t kAll = kInsideOcclusion | kAmbientOcclusion | kOptimizeThin |
                               kIgnoreSameObject | kUseSameObjectOnly | kReserved7 | kReserved1 |
                               kStreakUseBuiltin | kStreakForAO | kStreakForIO | kSkipCurved |
                               kMergeObjects | kRotateWObjectSpace | kRainEdge;
}  // namespace flags

// "Flags2" bits (unmasked).
namespace flags2 {
constexpr std::uint32_t kUseBuiltinWindMap = 1u << 0;  // wind from the built-in height ramp
constexpr std::uint32_t kDryArea = 1u << 1;            // dry areas under overhangs
}  // namespace flags2

// "biasMode": bits 0-1 follow-up slope mode, bit 2 ignore bump.
namespace bias_mode {
constexpr std::int32_t kSlopeMask = 3;
constexpr std::int32_t kSlopeOff = 0;
constexpr std::int32_t kSlopeUp = 1;
constexpr std::int32_t kSlopeDown = 2;
constexpr std::int32_t kIgnoreBump = 1 << 2;
}  // namespace bias_mode

// "Sill Edge" styles.
namespace sill_edge {
constexpr std::int32_t kOff = 0;
constexpr std::int32_t kAdd = 1;
constexpr std::int32_t kClean = 2;
}  // namespace sill_edge

// "useFile" output modes.
namespace reuse_mode {
constexpr std::int32_t kTrace = 0;           // blend by the traced occlusion
constexpr std::int32_t kReadImage = 1;       // blend by the stored false-colour image
constexpr std::int32_t kFalseColour = 2;     // output (AO, IO, sill, 0)
constexpr std::int32_t kTraceAndColour = 3;  // as 0, result also to framebuffer "patinova"
constexpr std::int32_t kTraceAndValues = 4;  // as 0, false colour to framebuffer "patinova"
}  // namespace reuse_mode

// The stored "Flags" integer for a set of option bits, and back.
constexpr std::int32_t mask_flags(std::uint32_t options) {
    return static_cast<std::int32_t>(options ^ kFlagsMask);
}
constexpr std::uint32_t unmask_flags(std::int32_t stored) {
    return static_cast<std::uint32_t>(stored) ^ kFlagsMask;
}

}  // namespace patinova
