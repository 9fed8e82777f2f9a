/*
 * Checks the dry factor at 3750 times m (0.5), at 3000 times m (0), and with a false first
 * argument, which gives 1.
 */
#include "common/weathering/dry_factor.h"

#include <gtest/gtest.h>

#include "common/weathering/rounding.h"

namespace {

using namespace patinova::model;

TEST(DryFactor, FromTheUpwardProbe) {
    const float m = 0.1f;
    EXPECT_FLOAT_EQ(dry_factor_from_distance<ShaderRounding>(true, 3750.0 * m, m), 0.5f);
    EXPECT_FLOAT_EQ(dry_factor_from_distance<ShaderRounding>(true, 3000.0 * m, m), 0.0f);
    EXPECT_FLOAT_EQ(dry_factor_from_distance<ShaderRounding>(false, 0.0, m), 1.0f);
}

}  // namespace
