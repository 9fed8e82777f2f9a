// A check of glTF files (1.0 and 2.0, .gltf and .glb) before they reach
// assimp.
//
// assimp's glTF importers (5.2) take an accessor's count on trust: a normal
// or texture-coordinate accessor with fewer elements than the positions'
// gives arrays shorter than the mesh's vertex count, and an accessor whose
// elements run past the end of its buffer view or buffer is read beyond it.
// The file's JSON is therefore read here first, and the file is refused
// when, in any mesh primitive:
//   - an attribute or the index list names an accessor the file lacks,
//   - an attribute accessor's count differs from the POSITION accessor's,
//   - an accessor's elements (offset, count, stride, element size) do not
//     fit in its buffer view, or a buffer view does not fit in its buffer,
//   - a buffer claims more bytes than the GLB's binary part, an embedded
//     data URI or the file it names holds.
//
// Thread safety: may be called from any thread.
#pragma once

#include <string>
#include <vector>

namespace pv {

// True unless `path` is a glTF file (extension ".gltf" or ".glb", or a file
// that begins with the GLB magic "glTF") that breaks the rules above; false
// with the mesh, the accessor and the reason. JSON nested deeper than
// pv/json_text.h allows is refused with the reader's message; other JSON that
// does not parse is left to the importer's own message. `notes` (when given)
// gets a text for each thing of the file the importer will not render as the
// file means it: meshes placed many times by EXT_mesh_gpu_instancing, which
// assimp does not read, come out once each.
bool check_gltf_file(const std::string& path, std::string* error,
                     std::vector<std::string>* notes = nullptr);

}  // namespace pv
