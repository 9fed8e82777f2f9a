// Fuzzing target: the mesh loader. The first byte picks the file extension
// (and so the format the importer tries first); the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input_file.h"
#include "pv/scene_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* const kExtensions[] = {"obj", "ply", "stl", "off", "gltf"};
    if (size == 0) return 0;
    const char* ext = kExtensions[data[0] % (sizeof kExtensions / sizeof kExtensions[0])];
    // Text formats may name other files (materials, buffers): only the
    // input itself is written, so such names lead nowhere.
    const std::string path =
        patinova_fuzz::write_input(std::string("mesh.") + ext, data + 1, size - 1);
    pv::TriangleMesh mesh;
    std::string error;
    pv::load_mesh_file(path, &mesh, &error);
    return 0;
}
