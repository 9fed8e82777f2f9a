// Fuzzing target: the mesh loader. The first byte picks the file extension
// (and so the format the importer tries first); the rest is the file.
//
// PATINOVA_FUZZ_MESH_FORMATS limits the extensions (comma-separated, e.g.
// "obj"); the short run of the test suite fuzzes the formats read by our own
// code, the long run (scripts/fuzz --long) all of them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_input_file.h"
#include "pv/scene_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<std::string> extensions = [] {
        std::vector<std::string> all = {"obj", "ply", "stl", "off", "gltf"};
        const char* only = std::getenv("PATINOVA_FUZZ_MESH_FORMATS");
        if (only == nullptr || *only == '\0') return all;
        std::vector<std::string> picked;
        for (const std::string& e : all)
            if (("," + std::string(only) + ",").find("," + e + ",") != std::string::npos)
                picked.push_back(e);
        return picked.empty() ? all : picked;
    }();
    if (size == 0) return 0;
    const std::string& ext = extensions[data[0] % extensions.size()];
    // Text formats may name other files (materials, buffers): only the
    // input itself is written, so such names lead nowhere.
    const std::string path =
        patinova_fuzz::write_input("mesh." + ext, data + 1, size - 1);
    pv::TriangleMesh mesh;
    std::string error;
    pv::load_mesh_file(path, &mesh, &error);
    return 0;
}
