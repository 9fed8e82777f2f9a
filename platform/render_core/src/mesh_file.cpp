// Mesh import with assimp.
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <filesystem>

#include "pv/scene_file.h"

namespace pv {

// Imports a mesh through assimp and flattens all its meshes into one triangle list. The path is
// checked first, then the scene is read, each mesh is copied into a temporary part, and the parts
// are joined by append_mesh. The caller's mesh is assigned only on success, so a failure leaves it
// untouched; error may be null.
bool load_mesh_file(const std::string& path, TriangleMesh* mesh, std::string* error) {
    std::error_code ec;
    // The error_code overload returns false instead of throwing, so directories and unreadable
    // paths end here too.
    if (!std::filesystem::is_regular_file(path, ec)) {
        if (error) *error = "cannot read mesh '" + path + "': no such file";
        return false;
    }
    Assimp::Importer importer;
    // Points and lines are removed; polygons become triangles; the node
    // hierarchy is baked in so every mesh is in the file's coordinates.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE,
                                aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    // The importer owns the scene, so everything needed is copied out before it goes out of scope.
    const aiScene* scene = importer.ReadFile(
        path, aiProcess_Triangulate | aiProcess_PreTransformVertices | aiProcess_SortByPType);
    if (scene == nullptr || scene->mRootNode == nullptr) {
        if (error) *error = "cannot read mesh '" + path + "': " + importer.GetErrorString();
        return false;
    }
    TriangleMesh out;
    bool all_normals = true, all_uvs = true;
    // Normals and uvs are all or nothing: if one of two meshes lacks normals, neither part gets
    // them.
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* am = scene->mMeshes[m];
        all_normals = all_normals && am->HasNormals();
        all_uvs = all_uvs && am->HasTextureCoords(0);
    }
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* am = scene->mMeshes[m];
        if ((am->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) == 0) continue;
        TriangleMesh part;
        part.positions.reserve(am->mNumVertices);
        for (unsigned v = 0; v < am->mNumVertices; ++v) {
            const aiVector3D& p = am->mVertices[v];
            part.positions.push_back({p.x, p.y, p.z});
            if (all_normals) {
                const aiVector3D& n = am->mNormals[v];
                part.normals.push_back({n.x, n.y, n.z});
            }
            if (all_uvs) {
                const aiVector3D& t = am->mTextureCoords[0][v];
                // Two floats per vertex, so vertex 3 has its uv at 6 and 7.
                part.uvs.push_back(t.x);
                part.uvs.push_back(t.y);
            }
        }
        for (unsigned f = 0; f < am->mNumFaces; ++f) {
            const aiFace& face = am->mFaces[f];
            if (face.mNumIndices != 3) continue;
            // Indices count from this mesh's first vertex, which matches part because its vertices
            // are copied in order.
            for (int k = 0; k < 3; ++k) part.indices.push_back(face.mIndices[k]);
        }
        append_mesh(&out, part);
    }
    if (out.indices.empty()) {
        if (error) *error = "cannot read mesh '" + path + "': the file has no triangles";
        return false;
    }
    *mesh = std::move(out);
    return true;
}

}  // namespace pv
