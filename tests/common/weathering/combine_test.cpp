#include "common/weathering/combine.h"

#include <gtest/gtest.h>

#include "common/option_flags.h"

namespace {

using namespace patinova;
using namespace patinova::model;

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
        {0.4f, 0.2f, 0.5f, sill_edge::kAdd, 0.8064f},    // t = 0.9 on the shoulder
        {0.2f, 0.4f, 0.0001f, sill_edge::kClean, 0.4f},  // 0.0001 itself is ignored
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(combine_occlusion(c.ao, c.io, c.sill, c.style), c.expected, 1e-6f)
            << c.ao << " " << c.io << " " << c.sill << " style " << c.style;
    }
}

}  // namespace
