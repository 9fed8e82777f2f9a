// `patinova render`: prepares the scene, renders with the mental ray stand-in,
// writes the image (and the "patinova" framebuffer beside it for output modes
// 3 and 4) and prints where. Returns the process exit code.
//
// Thread safety: main thread only.
#pragma once

#include <string>

#include "cli_options.h"

namespace patinova_cli {

int run_render(const RenderOptions& options);

// "out/img.png" -> "out/img.patinova.png": where the framebuffer goes.
std::string framebuffer_path(const std::string& output, const std::string& buffer);

}  // namespace patinova_cli
