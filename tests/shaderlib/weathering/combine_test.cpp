/*
 * Pins down two weathering helpers by value: blend within float tolerance, reuse_occlusion by
 * exact equality.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "weathering/combine.h"

namespace {

using namespace patinova;
using namespace patinova::weathering;

TEST(Blend, ClampsAndMixesEveryChannel) {
    // Weight 0.25 gives red 0.75 * 1 + 0.25 * 0 = 0.75; weights outside 0..1 return an end colour.
    const miColor un{1.0f, 0.0f, 0.5f, 0.0f}, oc{0.0f, 1.0f, 0.5f, 1.0f};
    const struct {
        float v;
        miColor expected;
    } cases[] = {
        {-1.0f, un}, {0.0f, un}, {1.0f, oc}, {3.0f, oc}, {0.25f, {0.75f, 0.25f, 0.5f, 0.25f}}};
    for (const auto& c : cases) {
        const miColor r = blend(un, oc, c.v);
        EXPECT_FLOAT_EQ(r.r, c.expected.r) << c.v;
        EXPECT_FLOAT_EQ(r.g, c.expected.g) << c.v;
        EXPECT_FLOAT_EQ(r.b, c.expected.b) << c.v;
        EXPECT_FLOAT_EQ(r.a, c.expected.a) << c.v;
    }
}

TEST(ReuseOcclusion, GammaInDoublePrecision) {
    EXPECT_EQ(reuse_occlusion(0.5f, 0.9f, 2.2f, true, false),
              static_cast<float>(std::pow(0.5, double{2.2f})));
    // 0.9f and 2.2f are widened from float because the double literals differ slightly, which
    // could break exact equality; 0.5 is exact in both.
    EXPECT_EQ(reuse_occlusion(0.5f, 0.9f, 2.2f, false, true),
              static_cast<float>(std::pow(double{0.9f}, double{2.2f})));
    EXPECT_EQ(reuse_occlusion(0.5f, 0.9f, 2.2f, false, false), 0.0f);
}

}  // namespace
