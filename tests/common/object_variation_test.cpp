/*
 * Compares the four numbers derived from a 32-bit label with stored references, covering both ends
 * of the label range, 0 and 0xFFFFFFFF.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "common/object_variation.h"

namespace {

// The table fills these fields by position, so their order must match its columns.
struct Case {
    std::uint32_t label;
    float o0, o1, o2, o3;
};

// Reference values computed independently with arbitrary-precision integers.
const Case kCases[] = {
    {0, 1.0f, 1.0f, 0.0f, 0.0f},
    {1, 0.935690224f, -0.382784218f, 0.0567993075f, 0.454629898f},
    {7, 0.08096838f, 0.459322542f, 0.300754219f, 0.809777319f},
    {12345, 0.154615134f, 0.111501843f, 0.269345105f, 0.700698555f},
    {0xFFFFFFFFu, 0.553930819f, 0.336513549f, 0.642612576f, 0.358870327f},
};

TEST(ObjectVariation, ValuesOfLabels) {
    for (const Case& c : kCases) {
        const auto v = patinova::object_variation(c.label);
        // EXPECT_FLOAT_EQ allows four units in the last place, and the label identifies a failing
        // row.
        EXPECT_FLOAT_EQ(v.o0, c.o0) << c.label;
        EXPECT_FLOAT_EQ(v.o1, c.o1) << c.label;
        EXPECT_FLOAT_EQ(v.o2, c.o2) << c.label;
        EXPECT_FLOAT_EQ(v.o3, c.o3) << c.label;
    }
}

}  // namespace
