// The user framebuffer "patinova": a copy of the shader result (mode 3) or of
// the false-colour value (mode 4) for the current sample.
//
// Thread safety: as the state; the interface is obtained and released per
// write.
#pragma once

#include "mi/mi_shader.h"

namespace patinova {
namespace weathering {

constexpr const char* kFramebufferName = "patinova";

// Nothing happens when the render has no framebuffer of that name.
void put_patinova_framebuffer(miState* state, const miColor& color);

}  // namespace weathering
}  // namespace patinova
