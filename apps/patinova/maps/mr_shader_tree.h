// Between the host's mental ray connection and the renderer: the renderer's
// shader declarations registered as the host's (so the host builds each
// shader's value and connection blocks from the same list), and a translated
// map tree turned into shader instances of the renderer: per node a shader
// with every value the translation wrote, set by name, and the child shaders
// attached to their parameters.
//
// Thread safety: main thread only.
#pragma once

#include <string>

#include "maxhost/mr_translation.h"
#include "pv/mr_renderer.h"

namespace patinova_maps {

// Registers every declaration of the renderer (reserved words left out).
void register_renderer_declarations();

// The root's shader; 0 with a text naming the shader and parameter on failure.
miTag instantiate_shader_tree(const maxhost::MrShaderNode& root, pv::mr::Renderer& renderer,
                              std::string* error);

}  // namespace patinova_maps
