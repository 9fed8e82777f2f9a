// Fuzzing target: the scene reader (JSON text to a scene description, with
// the meshes it names read relative to examples/).
#include <cstddef>
#include <cstdint>
#include <string>

#include "pv/scene_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Paths with a slash could name any file on the machine; meshes beside
    // the examples and the built-in facade are what is exercised.
    if (text.find('/') != std::string::npos || text.find('\\') != std::string::npos) return 0;
    pv::SceneDescription scene;
    std::string error;
    pv::parse_scene_text(text, "fuzz.json", PATINOVA_EXAMPLES_DIR, &scene, &error);
    return 0;
}
