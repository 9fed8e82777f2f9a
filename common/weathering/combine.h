// Combination of the pass values into one occlusion value.
//
// Thread safety: pure function.
#pragma once

namespace patinova {
namespace model {

// max(ao, io), then the sill rule: "Clean" (2) subtracts the sill value, "Add"
// (1) adds it with a soft shoulder above 0.75. Sill values up to 0.0001 and
// style 0 leave max(ao, io).
float combine_occlusion(float ao, float io, float sill, int sill_style);

}  // namespace model
}  // namespace patinova
