// Object variation values: four numbers hashed from an object identifier
// (the label of a hit instance). o0 varies the reach, o1 the falloff, o2 the
// wash and o3 the breakthrough of streaks on that object.
//
// Thread safety: pure function.
#pragma once

#include <cstdint>

namespace patinova {

struct ObjectVariation {
    float o0;  // 0 .. 1
    float o1;  // -0.75 .. 0.75
    float o2;  // 0 .. 1
    float o3;  // 0 .. 1
};

// Label 0 (no instance or no label) gives (1, 1, 0, 0).
ObjectVariation object_variation(std::uint32_t label);

}  // namespace patinova
