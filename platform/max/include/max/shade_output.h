// What a material's shading call leaves in its shade context: colour,
// transparency, index of refraction and G-buffer id of the shaded point.
//
// Thread safety: part of one shade context; used by one thread.
#pragma once

#include "max/color.h"
#include "max/max_types.h"

class ShadeOutput {
  public:
    ULONG flags = 0;
    Color c;  // shaded colour
    Color t;  // transparency
    float ior = 1.0f;
    int gbufId = 0;

    // Back to the empty output of a fresh shading call.
    void Reset() { *this = ShadeOutput(); }
};
