// The fixed numbers of the weathering model, named once for both
// deliverables: the noise scales and offsets of the sill-edge strength, the
// room a ledge needs, the growth of sill edges with height, and the seeds and
// sequence ids of the three probe passes. Lengths are in millimetres (times
// the scene's unit).
//
// Thread safety: constants.
#pragma once

#include <cstdint>

namespace patinova {
namespace model {

// Sill-edge strength: the noise that varies a ledge's width, band centre and
// exponent along the building.
constexpr float kSillNoiseScale = 1600.0f;                  // width, band and exponent noise
constexpr float kSillWidthNoiseOffsetZ = 519348.25f;        // added to z for the width noise
constexpr float kSillBandNoiseOffsetY = 23834.234375f;      // then to y for the band noise
constexpr float kSillShiftNoiseOffsetX = 6794.4248046875f;  // then to x for the band shift
constexpr double kSillExponentNoiseOffsetZ = 32628.572529;  // z offset of the exponent noise
constexpr float kSillDetailNoiseScale = 800.0f;             // the strength's fine variation
constexpr float kSillCentreNoiseScale = 300.0f;             // band centre, at the shading point
constexpr float kSillRoomFactor = 4.5f;    // a ledge of width c needs 4.5 c of room
constexpr float kSillWidthGrowth = 0.15f;  // width growth per unit of sill growth
// The strongest sill edge still leaves a hit in front of the probe's end.
constexpr float kSillMaxStrength = 0.999995f;
// A profile probe that misses counts as this many u5 (5 mm) away.
constexpr float kSillMissDistance = 100000.0f;

// Seeds of the shader library's three passes (times the sample id) and the
// sample-sequence ids of the map's three passes.
constexpr std::uint32_t kSillPassSeed = 37217u;
constexpr std::uint32_t kInnerPassSeed = 50821u;
constexpr std::uint32_t kOuterPassSeed = 34429u;
constexpr int kSillSequenceId = 11478065;
constexpr int kInnerSequenceId = 16393302;
constexpr int kOuterSequenceId = 16421492;

// The slope a follow-up-slope bias leans along, and the cosine above which
// a surface counts as level for it.
constexpr float kSlopeBiasLength = 50.0f;
constexpr float kSlopeLevelCosine = 0.9995f;

}  // namespace model
}  // namespace patinova
