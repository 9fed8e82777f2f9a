/*
 * Checks three weathering helpers against fixed values: merging two occlusion values with a sill,
 * mixing two colours by a weight, and applying a gamma to a reused occlusion value. The helpers
 * get plain values and the tests share no state, so their order does not matter. The first two
 * tests allow for float rounding, while the last demands exact equality.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "common/option_flags.h"
#include "weathering/combine.h"

namespace {

using namespace patinova;
using namespace patinova::weathering;

TEST(CombineOcclusion, SillRules) {
    const struct {
        float ao, io, sill;
        int style;
        float expected;
    } cases[] = {
        {0.5f, 0.0f, 0.5f, sill_edge::kAdd, 0.84f},   // t = 1: 0.75 + 0.25 (1 - 0.8^2)
        {0.0f, 0.5f, 0.5f, sill_edge::kAdd, 0.84f},   // IO counts the same
        {0.2f, 0.1f, 0.3f, sill_edge::kAdd, 0.5f},    // t <= 0.75 adds
        {0.9f, 0.0f, 0.05f, sill_edge::kAdd, 0.9f},   // shoulder below v keeps v
        {0.3f, 0.0f, 0.5f, sill_edge::kClean, 0.0f},  // cleaned to 0
        {0.7f, 0.2f, 0.5f, sill_edge::kClean, 0.2f},
        {0.4f, 0.6f, 0.00005f, sill_edge::kAdd, 0.6f},  // tiny sill ignored
        {0.4f, 0.6f, 0.5f, sill_edge::kOff, 0.6f},
    };
    for (const auto& c : cases) {
        // The tolerance is tight enough to notice the tiny sill: adding it would give 0.60005
        // instead of 0.6.
        EXPECT_NEAR(combine_occlusion(c.ao, c.io, c.sill, c.style), c.expected, 1e-6f)
            << c.ao << " " << c.io << " " << c.sill << " style " << c.style;
    }
}

TEST(Blend, ClampsAndMixesEveryChannel) {
    const miColor un{1.0f, 0.0f, 0.5f, 0.0f}, oc{0.0f, 1.0f, 0.5f, 1.0f};
    const struct {
        float v;
        miColor expected;
    } cases[] = {
        {-1.0f, un}, {0.0f, un}, {1.0f, oc}, {3.0f, oc}, {0.25f, {0.75f, 0.25f, 0.5f, 0.25f}}};
    // At 0.25, red is 1 * 0.75 + 0 * 0.25 = 0.75, and alpha is mixed in the same way.
    for (const auto& c : cases) {
        const miColor r = blend(un, oc, c.v);
        EXPECT_FLOAT_EQ(r.r, c.expected.r) << c.v;
        EXPECT_FLOAT_EQ(r.g, c.expected.g) << c.v;
        EXPECT_FLOAT_EQ(r.b, c.expected.b) << c.v;
        EXPECT_FLOAT_EQ(r.a, c.expected.a) << c.v;
    }
}

TEST(ReuseOcclusion, GammaInDoublePrecision) {
    // The float gamma is widened, not replaced by the double 2.2, and the result is rounded to
    // float once at the end.
    EXPECT_EQ(reuse_occlusion(0.5f, 0.9f, 2.2f, true, false),
              static_cast<float>(std::pow(0.5, double{2.2f})));
    EXPECT_EQ(reuse_occlusion(0.5f, 0.9f, 2.2f, false, true),
              static_cast<float>(std::pow(double{0.9f}, double{2.2f})));
    EXPECT_EQ(reuse_occlusion(0.5f, 0.9f, 2.2f, false, false), 0.0f);
}

}  // namespace
