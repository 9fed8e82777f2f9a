/*
 * Turns names into matte ids, reduces a pixel's samples to ranked coverages, and builds the header
 * attributes that let a reader map ids back to names. Ranks and manifest both take ids from the
 * same hash function, which is what makes them match.
 */
#include "cryptomatte.h"

#include <murmurhash.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

namespace patinova_cli {

std::uint32_t cryptomatte_hash(const std::string& name) {
    std::uint32_t h[1] = {0};
    lmmh_x86_32(name.data(), static_cast<unsigned>(name.size()), 0, h);
    const std::uint32_t exponent = (h[0] >> 23) & 255u;
    // Bit 23 is the lowest exponent bit, so 0 becomes 1 and 255 becomes 254.
    if (exponent == 0 || exponent == 255) h[0] ^= 1u << 23;
    return h[0];
}

float cryptomatte_float(std::uint32_t id) {
    float f;
    std::memcpy(&f, &id, sizeof f);
    return f;
}

std::string cryptomatte_hex(std::uint32_t id) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", id);
    return text;
}

std::vector<CryptomatteRank> cryptomatte_ranks(
    const std::vector<std::pair<std::uint32_t, float>>& hits, const std::vector<std::string>& names,
    std::size_t ranks) {
    std::vector<CryptomatteRank> out;
    for (const auto& [index, coverage] : hits) {
        // Samples without coverage or with an index beyond the names add nothing.
        if (coverage <= 0.0f || index >= names.size()) continue;
        const std::uint32_t id = cryptomatte_hash(names[index]);
        // Merging goes by id: coverages 0.3 and 0.4 of two entries named "brick" become one rank
        // of 0.7.
        auto same = std::find_if(out.begin(), out.end(),
                                 [id](const CryptomatteRank& r) { return r.id == id; });
        if (same != out.end())
            same->coverage += coverage;
        else
            out.push_back({id, coverage});
    }
    // Sorting must follow merging, and cutting must follow sorting, or a large total could be
    // lost. Equal coverages keep their order of first appearance.
    std::stable_sort(
        out.begin(), out.end(),
        [](const CryptomatteRank& a, const CryptomatteRank& b) { return a.coverage > b.coverage; });
    if (out.size() > ranks) out.resize(ranks);
    return out;
}

std::vector<std::pair<std::string, std::string>> cryptomatte_attributes(
    const std::string& layer, const std::vector<std::string>& names) {
    nlohmann::json manifest = nlohmann::json::object();
    // A repeated name just writes the same key again.
    for (const std::string& n : names) manifest[n] = cryptomatte_hex(cryptomatte_hash(n));
    const std::string key =
        "cryptomatte/" + cryptomatte_hex(cryptomatte_hash(layer)).substr(0, 7) + "/";
    return {{key + "name", layer},
            {key + "hash", "MurmurHash3_32"},
            {key + "conversion", "uint32_to_float32"},
            {key + "manifest", manifest.dump()}};
}

}  // namespace patinova_cli
