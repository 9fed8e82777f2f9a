/*
 * Packs the map's on/off settings into two words for the mental ray shader, one mask per setting.
 */
#include "plugin/mentalray/option_words.h"

#include "common/option_flags.h"
#include "plugin/vray/render_settings.h"

namespace patinova {

std::uint32_t BuildOptionFlags(const RenderSettings& s) {
    std::uint32_t f = 0;
    auto bit = [&f](std::int32_t setting, std::uint32_t mask) {
        // Any value other than 0 counts as on, so 2 or -1 sets the same mask as 1.
        if (setting != 0) f |= mask;
    };
    bit(s.innerOcclusion, flags::kInsideOcclusion);
    bit(s.ambientOcclusion, flags::kAmbientOcclusion);
    bit(s.optimizeThin, flags::kOptimizeThin);
    bit(s.ignoreSameObject, flags::kIgnoreSameObject);
    bit(s.useSameObjectOnly, flags::kUseSameObjectOnly);
    // This mask and kReserved1 below carry live settings despite their names, so neither is free
    // for a new option.
    bit(s.useUpVector, flags::kReserved7);
    bit(s.alphaLinear, flags::kReserved1);
    bit(s.streakUseBuiltin, flags::kStreakUseBuiltin);
    bit(s.streaksForAO, flags::kStreakForAO);
    bit(s.streaksForIO, flags::kStreakForIO);
    bit(s.skipCurved, flags::kSkipCurved);
    bit(s.mergeObjects, flags::kMergeObjects);
    bit(s.rotateObjectSpace, flags::kRotateWObjectSpace);
    bit(s.rainEdge, flags::kRainEdge);
    return f;
}

std::int32_t BuildFlags2(const RenderSettings& s) {
    // With both settings on, bits 0 and 1 give 3.
    std::int32_t f = 0;
    if (s.useBuiltinWindMap != 0) f |= static_cast<std::int32_t>(flags2::kUseBuiltinWindMap);
    if (s.dryArea != 0) f |= static_cast<std::int32_t>(flags2::kDryArea);
    return f;
}

}  // namespace patinova
