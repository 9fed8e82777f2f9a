#include <gtest/gtest.h>

#include "common/option_flags.h"

namespace {

using namespace patinova;

TEST(OptionFlags, MaskRoundTripAndUnmaskedReadIsWrong) {
    const std::uint32_t options[] = {0u, flags::kAmbientOcclusion,
                                     flags::kInsideOcclusion | flags::kStreakForAO, flags::kAll};
    for (std::uint32_t o : options) {
        EXPECT_EQ(unmask_flags(mask_flags(o)), o);
        EXPECT_NE(static_cast<std::uint32_t>(mask_flags(o)), o);
    }
    // The stored integer equal to the mask constant carries no options.
    EXPECT_EQ(unmask_flags(static_cast<std::int32_t>(kFlagsMask)), 0u);
}

}  // namespace
