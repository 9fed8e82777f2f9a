// ID mattes as compositors read them (the Cryptomatte convention): every
// name (an object's, a material's) becomes a 32-bit id, MurmurHash3_x86_32
// of its bytes with seed 0, stored in a float channel bit for bit. Ids whose
// bits would make an infinite, NaN or denormal float have exponent bit 23
// flipped, so every id is an ordinary finite float that survives filtering
// tools and compression.
//
// A layer "CryptoObject" is written as ranks of (id, coverage) pairs, two
// per RGBA channel group: CryptoObject00.R id and .G coverage of rank 0,
// .B and .A of rank 1, CryptoObject01 ranks 2 and 3, ... The header says
// how to read it, under the key of the layer (the first seven hex digits of
// the hash of its name):
//   cryptomatte/<key>/name        the layer's name
//   cryptomatte/<key>/hash        "MurmurHash3_32"
//   cryptomatte/<key>/conversion  "uint32_to_float32"
//   cryptomatte/<key>/manifest    JSON {"name": "<id as 8 hex digits>", ...}
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace patinova_cli {

// The id of a name (exponent already fixed as above).
std::uint32_t cryptomatte_hash(const std::string& name);
// The id as the float whose bits it is.
float cryptomatte_float(std::uint32_t id);
// "0000abcd": eight lower-case hex digits, as the manifest writes an id.
std::string cryptomatte_hex(std::uint32_t id);

// One pixel's ranks: (name index, coverage) pairs of samples, merged by
// name (objects sharing a material are one id) and sorted by coverage, the
// most first; at most `ranks` of them.
struct CryptomatteRank {
    std::uint32_t id = 0;
    float coverage = 0.0f;
};
std::vector<CryptomatteRank> cryptomatte_ranks(
    const std::vector<std::pair<std::uint32_t, float>>& hits, const std::vector<std::string>& names,
    std::size_t ranks);

// The header attributes of layer `layer` ("CryptoObject") whose ids are
// the names given (repeats allowed).
std::vector<std::pair<std::string, std::string>> cryptomatte_attributes(
    const std::string& layer, const std::vector<std::string>& names);

}  // namespace patinova_cli
