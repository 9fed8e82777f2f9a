// Scene and shader set-up for a render from the command line: the scene (file
// or built-in facade), the weathering shader instance with the scene's and
// the user's parameters, the rain shaders, the framebuffers the output mode
// needs.
//
// The weathering shader is always the translation of a weathering map: the
// scene's first map, or a new map with the command line's built-in look
// (default_look.h) and the map options. On top of it
// (apply_parameter_sources): scene-file shader parameters, then --set;
// lengths nobody set keep their physical size in the scene's unit.
//
// Thread safety: main thread only.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cli_options.h"
#include "pv/mr_renderer.h"
#include "pv/scene_description.h"

namespace patinova_cli {

using NameValue = std::pair<std::string, std::string>;

struct PreparedRender {
    pv::SceneDescription scene;
    miTag weathering = 0;
    int use_file = 0;                       // "useFile" after all parameters
    std::vector<std::string> framebuffers;  // "patinova" for modes 3 and 4
    // The space the rain shaders see the scene in (see rain_space.h).
    std::vector<pv::mr::ShaderSpace> shader_spaces;
};

// After a render: says so when the camera was chosen to frame the objects
// because the scene names none.
void print_camera_note(const pv::SceneDescription& scene);

// "Name=value" into its parts; false with a text when there is no '='.
bool split_assignment(const std::string& text, NameValue* out, std::string* error);

// The "Flags" option bits from text: a number (decimal or 0x hex) or names
// joined by '+' or '|' (AO, IO, AmbientOcclusion, StreakForAO, ...). The
// result is the unmasked option word.
bool parse_option_flags(const std::string& text, std::uint32_t* bits, std::string* error);

// The scene file's shader parameters, then the user's (--set). *usage (when
// given) becomes true when the fault is in the user's text: an unknown name
// or a malformed value, not an image it names that cannot be read.
bool apply_parameter_sources(pv::mr::Renderer& renderer, miTag shader,
                             const pv::SceneDescription& scene,
                             const std::vector<NameValue>& scene_parameters,
                             const std::vector<NameValue>& user_parameters, std::string* error,
                             bool* usage = nullptr);

// The scene, its map and shaders for a render on the shader library. False
// with a text on failure; *usage (when given) tells whether the fault is in
// the command line's text (a usage error) rather than in a file or the scene.
bool prepare_render(const RenderOptions& options, pv::mr::Renderer& renderer, PreparedRender* out,
                    std::string* error, bool* usage = nullptr);

}  // namespace patinova_cli
