// The baked objects as one binary glTF file (GLB), written with tinygltf.
//
// Each object becomes a node with one mesh: its triangles in world space
// (the scene's z-up axes turned to glTF's y-up ones, scene units to
// metres), its vertex normals, and the texture coordinates it was baked in
// as TEXCOORD_0 (v turned to glTF's, whose origin is the image's top
// left). Its material is unlit-neutral PBR (metallic 0, roughness 1) with
// the baked colour as base colour texture and the baked ambient occlusion
// as occlusion texture (glTF's occlusion: 1 - ao in the red channel), both
// PNGs embedded in the file's binary chunk.
//
// Thread safety: pure function of its arguments.
#pragma once

#include <string>
#include <vector>

#include "pv/triangle_mesh.h"
#include "pv/units.h"

namespace patinova_cli {

struct GlbObject {
    std::string name;
    pv::TriangleMesh mesh;  // world space, z up, scene units; uvs: the baking set
    int size = 0;           // texture texels a side
    std::vector<float> color;  // size x size x 3, linear
    std::vector<float> ao;     // size x size
};

// The GLB's bytes. False with a text when an object has no texture
// coordinates, or encoding fails.
bool encode_glb(const std::vector<GlbObject>& objects, pv::Unit unit,
                std::vector<unsigned char>* bytes, std::string* error);

}  // namespace patinova_cli
