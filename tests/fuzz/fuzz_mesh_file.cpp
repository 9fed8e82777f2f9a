// Fuzzing target: the mesh loader. The first byte picks the file extension
// (and so the format the importer tries first): 250 ".fbx", 251 ".glb",
// any other byte b the (b % 5)-th of ".obj", ".ply", ".stl", ".off",
// ".gltf"; the rest is the file.
//
// Formats other than OBJ go through the child-process import, with limits
// below the fuzzer's own (-timeout=20, -malloc_limit_mb=1024), so that a
// fault of assimp's readers ends the child with a message and the fuzzer
// goes on. PATINOVA_FUZZ_MESH_FORMATS limits the extensions
// (comma-separated, e.g. "obj").
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_input_file.h"
#include "pv/mesh_import.h"

namespace {

bool allowed(const std::string& ext) {
    const char* only = std::getenv("PATINOVA_FUZZ_MESH_FORMATS");
    if (only == nullptr || *only == '\0') return true;
    return ("," + std::string(only) + ",").find("," + ext + ",") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<std::string> cycle = [] {
        std::vector<std::string> picked;
        for (const char* e : {"obj", "ply", "stl", "off", "gltf"})
            if (allowed(e)) picked.push_back(e);
        return picked.empty() ? std::vector<std::string>{"obj", "ply", "stl", "off", "gltf"}
                              : picked;
    }();
    static const bool fbx = allowed("fbx"), glb = allowed("glb");
    if (size == 0) return 0;
    std::string ext = cycle[data[0] % cycle.size()];
    if (data[0] == 250 && fbx) ext = "fbx";
    if (data[0] == 251 && glb) ext = "glb";
    // Text formats may name other files (materials, buffers): only the
    // input itself is written, so such names lead nowhere.
    const std::string path = patinova_fuzz::write_input("mesh." + ext, data + 1, size - 1);
    pv::MeshImportOptions options;
    options.importer_seconds = 10;
    options.importer_bytes = std::uint64_t(768) << 20;
    pv::MeshImport imp;
    std::string error;
    pv::import_mesh_file(path, options, &imp, &error);
    return 0;
}
