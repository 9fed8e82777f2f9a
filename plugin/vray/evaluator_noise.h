// Gradient noise for the V-Ray evaluation: the lattice, tables and order of
// the shared gradient noise, with the fade curve evaluated in single
// precision as the V-Ray side has always done. Patterns differ from the
// shared noise only in the last bits.
//
// Thread safety: reads the shared tables, which are filled once on first use.
#pragma once

namespace patinova {
namespace vray {

float evaluator_noise(float x, float y, float z);

}  // namespace vray
}  // namespace patinova
