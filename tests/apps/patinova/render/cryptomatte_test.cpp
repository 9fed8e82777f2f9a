// ID matte ids and ranks: names whose hash would be a denormal or a NaN as a
// float get bit 23 flipped; objects sharing a name are one rank; ranks run
// from the most covering and stop at the number asked for.
#include "cryptomatte.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

using patinova_cli::cryptomatte_attributes;
using patinova_cli::cryptomatte_float;
using patinova_cli::cryptomatte_hash;
using patinova_cli::cryptomatte_ranks;

TEST(Cryptomatte, IdsAreTheNamesHashesAsOrdinaryFloats) {
    const struct {
        const char* name;
        std::uint32_t id;
    } cases[] = {
        {"wall", 0x7405f6aeu},        // hash as it is
        {"window 99", 0x00eb9649u},   // hash 006b9649: exponent 0
        {"window 306", 0xff1df1dau},  // hash ff9df1da: exponent 255
        {"", 0x00800000u},            // hash 0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cryptomatte_hash(c.name), c.id) << c.name;
        EXPECT_EQ(std::fpclassify(cryptomatte_float(c.id)), FP_NORMAL) << c.name;
    }
}

TEST(Cryptomatte, RanksMergeNamesAndRunFromTheMostCovering) {
    const std::vector<std::string> names = {"wall", "sill", "sill", "door", "step"};
    // Objects 1 and 2 are both "sill": one rank of 0.5; index 9 names nothing.
    const auto ranks = cryptomatte_ranks(
        {{0, 0.25f}, {1, 0.25f}, {3, 0.125f}, {2, 0.25f}, {4, 0.0625f}, {9, 0.1f}}, names, 3);
    ASSERT_EQ(ranks.size(), 3u);
    EXPECT_EQ(ranks[0].id, cryptomatte_hash("sill"));
    EXPECT_EQ(ranks[0].coverage, 0.5f);
    EXPECT_EQ(ranks[1].id, cryptomatte_hash("wall"));
    EXPECT_EQ(ranks[2].id, cryptomatte_hash("door"));
    EXPECT_TRUE(cryptomatte_ranks({}, names, 3).empty());
}

TEST(Cryptomatte, HeaderKeyIsTheLayerNamesIdAndTheManifestListsEachNameOnce) {
    const auto attributes = cryptomatte_attributes("CryptoObject", {"wall", "sill", "wall"});
    ASSERT_EQ(attributes.size(), 4u);
    EXPECT_EQ(attributes[0].first, "cryptomatte/3ae39a5/name");  // id 3ae39a58
    EXPECT_EQ(attributes[0].second, "CryptoObject");
    EXPECT_EQ(attributes[3].first, "cryptomatte/3ae39a5/manifest");
    EXPECT_EQ(attributes[3].second, R"({"sill":"cc4e6a34","wall":"7405f6ae"})");
}

}  // namespace
