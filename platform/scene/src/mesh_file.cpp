// Mesh import: OBJ through our own reader, every other format through assimp;
// then the same completion for both (normals, texture coordinates, clean-up).
#include <assimp/DefaultIOSystem.h>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "pv/assimp_answer.h"
#include "pv/child_process.h"
#include "pv/gltf_check.h"
#include "pv/mesh_import.h"
#include "pv/obj_reader.h"
#include "pv/off_check.h"
#include "pv/pixel_budget.h"
#include "pv/ply_header.h"
#include "pv/polygon_triangulation.h"
#include "pv/regular_file.h"
#include "pv/scene_file.h"
#include "pv/text.h"
#include "pv/transform.h"
#include "pv/vertex_normals.h"

namespace pv {

namespace {

// assimp opens the files a mesh refers to (glTF buffers, textures) itself:
// only regular files, so a pipe or device behind such a name cannot block or
// flood the import.
class RegularFilesOnly : public Assimp::DefaultIOSystem {
  public:
    bool Exists(const char* file) const override {
        return check_regular_file(file, 0, nullptr) && Assimp::DefaultIOSystem::Exists(file);
    }
    // Checked here again because a reader may open a file without asking Exists() first. A null
    // stream is assimp's sign for a file that cannot be opened. Only modes starting with 'r' are
    // tested.
    Assimp::IOStream* Open(const char* file, const char* mode) override {
        if (mode != nullptr && mode[0] == 'r' && !check_regular_file(file, 0, nullptr))
            return nullptr;
        return Assimp::DefaultIOSystem::Open(file, mode);
    }
};

// has_axes marks the orientation as the file's own word, which import_mesh_file() puts before the
// scene's default.
void set_up(FileFrame* out, UpAxis axis) {
    out->has_axes = true;
    up_axis_rotation(axis, out->axes);
}

// The same for an orientation that is not one of the plain up axes, as fbx_axes() works it out.
void set_axes(FileFrame* out, const float m[3][3]) {
    out->has_axes = true;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out->axes[i][j] = m[i][j];
}

// Collada's unit and up axis from the file's <asset> header (assimp applies
// the unit itself and reports neither).
void read_collada_asset(const std::string& path, double* metres, std::string* up) {
    std::ifstream in(path, std::ios::binary);
    std::string head(1 << 16, '\0');
    // Only the first 64 KB are read. A shorter file ends the read early, and gcount() then tells
    // how much of `head` is real; a file that did not open leaves it empty.
    in.read(&head[0], std::streamsize(head.size()));
    head.resize(std::size_t(in.gcount()));
    // Cutting here keeps a <unit or <up_axis> further down in the document from being taken for
    // the header's.
    const std::size_t asset_end = head.find("</asset>");
    if (asset_end != std::string::npos) head.resize(asset_end);
    const std::size_t unit = head.find("<unit");
    if (unit != std::string::npos) {
        const std::size_t close = head.find('>', unit);
        const std::string tag = head.substr(unit, close == std::string::npos ? 256 : close - unit);
        const std::size_t m = tag.find("meter=");
        // Seven characters are skipped: "meter=" and the opening quote. For meter="0.0254" atof
        // starts at the 0 and stops at the closing quote. Zero, negative and non-finite values are
        // ignored, as the unit is later used as a divisor.
        if (m != std::string::npos && m + 7 < tag.size()) {
            const double v = std::atof(tag.c_str() + m + 7);
            if (std::isfinite(v) && v > 0) *metres = v;
        }
    }
    const std::size_t ua = head.find("<up_axis>");
    if (ua != std::string::npos) {
        // Skips the nine characters of the tag and any white space after it; four characters are
        // enough to tell X_UP, Y_UP and Z_UP apart.
        std::size_t b = ua + 9;
        while (b < head.size() && std::isspace(static_cast<unsigned char>(head[b]))) ++b;
        *up = head.substr(b, 4);
    }
}

// Leaves `out` alone when the key is missing or holds another type, so that a default set by the
// caller survives.
bool meta_int(const aiScene* s, const char* key, int* out) {
    if (s->mMetaData == nullptr) return false;
    std::int32_t i;
    if (s->mMetaData->Get(key, i)) {
        *out = i;
        return true;
    }
    return false;
}

// Get() succeeds only for the type the value was stored with, so a number has to be asked for as
// double and as float.
bool meta_number(const aiScene* s, const char* key, double* out) {
    if (s->mMetaData == nullptr) return false;
    double d;
    float f;
    if (s->mMetaData->Get(key, d)) {
        *out = d;
        return true;
    }
    if (s->mMetaData->Get(key, f)) {
        *out = f;
        return true;
    }
    return false;
}

// FBX: axis indices with signs for up, front and the remaining (right) axis.
void fbx_axes(const aiScene* s, FileFrame* out) {
    // These defaults mean y up, z to the front and x to the right; they fill in for whichever keys
    // the file leaves out. Without UpAxis the file counts as saying nothing about its axes.
    int up = 1, up_sign = 1, front = 2, front_sign = 1, coord = 0, coord_sign = 1;
    if (!meta_int(s, "UpAxis", &up)) return;
    meta_int(s, "UpAxisSign", &up_sign);
    meta_int(s, "FrontAxis", &front);
    meta_int(s, "FrontAxisSign", &front_sign);
    meta_int(s, "CoordAxis", &coord);
    meta_int(s, "CoordAxisSign", &coord_sign);
    // The three indices must be different and within 0 to 2, otherwise the matrix would have an
    // empty column or a write outside it. On a bad set the frame stays without axes.
    if (up < 0 || up > 2 || front < 0 || front > 2 || coord < 0 || coord > 2 || up == front ||
        up == coord || front == coord)
        return;
    float m[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    // Each row picks the file axis that becomes x, y or z of the result. With the defaults the
    // point (x, y, z) becomes (x, -z, y): up ends in z and front points along -y.
    m[0][coord] = coord_sign < 0 ? -1.0f : 1.0f;
    m[1][front] = front_sign < 0 ? 1.0f : -1.0f;  // the front axis points towards the viewer
    m[2][up] = up_sign < 0 ? -1.0f : 1.0f;
    set_axes(out, m);
}

// aiMatrix4x4 names its members by row, a1 to a4 being the first, so they are copied without
// transposing.
Matrix4f to_matrix(const aiMatrix4x4& a) {
    Matrix4f m;
    const float src[4][4] = {{a.a1, a.a2, a.a3, a.a4},
                             {a.b1, a.b2, a.b3, a.b4},
                             {a.c1, a.c2, a.c3, a.c4},
                             {a.d1, a.d2, a.d3, a.d4}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m.m[i][j] = src[i][j];
    return m;
}

// One instance of an assimp mesh under a node, baked into file coordinates.
// A mesh whose arrays the importer left out (no positions, no faces, a face
// without its indices) is refused; normals and uvs are used only when there.
bool bake_mesh(const aiMesh* am, const Matrix4f& m, AssimpPart* part, std::string* why) {
    const std::string mesh_name = "mesh '" + std::string(am->mName.C_Str()) + "'";
    if (am->mNumVertices > 0 && am->mVertices == nullptr) {
        *why = mesh_name + " has " + std::to_string(am->mNumVertices) +
               " vertices but no positions";
        return false;
    }
    if (am->mNumFaces > 0 && am->mFaces == nullptr) {
        *why = mesh_name + " has " + std::to_string(am->mNumFaces) + " faces but no face list";
        return false;
    }
    Matrix4f inv;
    // Normals are transformed with the inverse. A matrix without one, such as a scale by 0 on some
    // axis, leaves the part without normals, and complete_part() generates them later.
    const bool invertible = invert(m, &inv);
    TriangleMesh& out = part->mesh;
    // Only the first two sets of texture coordinates are kept.
    const bool uv = am->HasTextureCoords(0);
    const bool uv1 = am->HasTextureCoords(1);
    const bool normals = am->HasNormals() && invertible;
    out.positions.reserve(am->mNumVertices);
    for (unsigned v = 0; v < am->mNumVertices; ++v) {
        const aiVector3D& p = am->mVertices[v];
        out.positions.push_back(apply_point(m, {p.x, p.y, p.z}));
        if (normals) {
            const aiVector3D& n = am->mNormals[v];
            out.normals.push_back(apply_normal_with_inverse(inv, {n.x, n.y, n.z}));
        }
        if (uv) {
            out.uvs.push_back(am->mTextureCoords[0][v].x);
            out.uvs.push_back(am->mTextureCoords[0][v].y);
        }
        if (uv1) {
            out.uvs1.push_back(am->mTextureCoords[1][v].x);
            out.uvs1.push_back(am->mTextureCoords[1][v].y);
        }
    }
    std::vector<std::uint32_t> tris;
    for (unsigned f = 0; f < am->mNumFaces; ++f) {
        const aiFace& face = am->mFaces[f];
        // Fewer than three corners make no triangle; such a face is skipped without failing the
        // mesh.
        if (face.mNumIndices < 3 || face.mIndices == nullptr) continue;
        bool ok = true;
        // One index beyond the vertices drops the whole face. This must be known before
        // triangulating, which looks up the positions by these indices.
        for (unsigned k = 0; k < face.mNumIndices; ++k)
            ok = ok && face.mIndices[k] < am->mNumVertices;
        if (!ok) continue;
        tris.clear();
        if (!triangulate_polygon(out.positions, face.mIndices, face.mNumIndices, &tris, why))
            return false;
        // The triangulation answers with positions within the face, not with vertices: for a face
        // with the indices 7, 8, 9, 10 the triangle 0, 2, 3 becomes 7, 9, 10.
        for (std::uint32_t k : tris) out.indices.push_back(face.mIndices[k]);
    }
    // Within one assimp mesh the triangles all have coordinates or none do; a mixture arises only
    // when append_raw() joins parts.
    part->tri_has_uv.assign(out.triangle_count(), uv ? 1 : 0);
    return true;
}

void append_raw(AssimpPart* a, AssimpPart&& b) {
    // The first part is taken over whole. Appended to an empty mesh it would lose its normals, as
    // the empty side has none. The target's name is put back because the move replaces it.
    if (a->mesh.positions.empty()) {
        const std::string name = a->name;
        *a = std::move(b);
        a->name = name;
        return;
    }
    // Normals stay only when both have them (they are generated otherwise);
    // uvs where either has them, zeros for the other (append_mesh's rules).
    append_mesh(&a->mesh, b.mesh);
    // The flags have to grow along with the triangles, one for each, in the same order.
    a->tri_has_uv.insert(a->tri_has_uv.end(), b.tri_has_uv.begin(), b.tri_has_uv.end());
}

// The assimp import itself; in the child process (see read_with_assimp).
bool assimp_read(const std::string& path, const MeshImportOptions& options, AssimpRead* read,
                 std::string* error) {
    FileFrame* frame = &read->frame;
    std::vector<AssimpPart>* parts = &read->parts;
    Assimp::Importer importer;
    importer.SetIOHandler(new RegularFilesOnly);  // the importer owns it
    // Points and lines are removed; polygons are triangulated by us (bounded
    // work), node transforms are applied by us (per part).
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE,
                                aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    // Keeps assimp from turning Collada files to its own up axis; the axis is read from the header
    // below and goes into the frame like that of any other format.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_COLLADA_IGNORE_UP_DIRECTION, true);
    // Sorting by type splits meshes that mix points, lines and faces, which lets the removal set
    // above work on them. The scene belongs to the importer and ends with it, so everything needed
    // is copied into `read`.
    const aiScene* scene = importer.ReadFile(path, aiProcess_SortByPType);
    if (scene == nullptr || scene->mRootNode == nullptr) {
        if (error) *error = "cannot read mesh '" + path + "': " + importer.GetErrorString();
        return false;
    }

    const std::string ext = extension_lower(path);
    aiString fmt;
    std::string source_format;
    if (scene->mMetaData != nullptr && scene->mMetaData->Get("SourceAsset_Format", fmt))
        source_format = lower(fmt.C_Str());
    // The format name in the metadata also catches files whose extension does not tell what they
    // are.
    if (ext == ".gltf" || ext == ".glb" || source_format.find("gltf") != std::string::npos) {
        read->format = "gltf";  // y up, metres by definition
        frame->metres = 1.0;
        set_up(frame, UpAxis::y);
    } else if (ext == ".dae" || ext == ".zae" ||
               source_format.find("collada") != std::string::npos) {
        read->format = "collada";
        double metres = 1.0;
        std::string up = "Y_UP";
        // A .zae is a compressed archive whose header cannot be searched as text, so it keeps the
        // defaults of one metre and y up.
        if (ext == ".dae") read_collada_asset(path, &metres, &up);
        // assimp has already scaled the file to metres.
        frame->metres = 1.0;
        // Kept so that a unit set in the scene can replace the file's. With a unit of 0.01 a
        // length of 1 arrives as 0.01; if the scene says 0.001, import_mesh_file() uses 0.001 /
        // 0.01 = 0.1, which gives 0.001 metres.
        frame->applied = metres;
        if (up.rfind("Z_UP", 0) == 0) {
            set_up(frame, UpAxis::z);
        } else if (up.rfind("X_UP", 0) == 0) {
            set_up(frame, UpAxis::x);
        } else {
            set_up(frame, UpAxis::y);
        }
    } else if (ext == ".fbx" || source_format.find("fbx") != std::string::npos) {
        read->format = "fbx";
        double cm = 0;
        // The factor is in centimetres: 1 gives 0.01 metres per unit, 100 gives 1. Without a
        // usable value the frame's unit stays as it was and the scene's unit applies later.
        if (meta_number(scene, "UnitScaleFactor", &cm) && std::isfinite(cm) && cm > 0)
            frame->metres = cm / 100.0;
        fbx_axes(scene, frame);
    } else {
        // The extension comes with its dot, which is cut off: ".ply" gives "ply".
        read->format = ext.empty() ? std::string("mesh") : ext.substr(1);
    }

    // Nodes depth first (an explicit stack: a hostile file may nest deeply).
    struct Item {
        const aiNode* node;
        // From the node's coordinates to the file's, with the transforms of all its parents
        // already included.
        Matrix4f m;
    };
    std::vector<Item> stack{{scene->mRootNode, to_matrix(scene->mRootNode->mTransformation)}};
    AssimpPart merged;
    std::size_t visited = 0;
    while (!stack.empty()) {
        const Item it = stack.back();
        stack.pop_back();
        // An upper bound on the work for a huge tree; parts baked up to then are kept.
        if (++visited > 10000000) break;
        const aiNode* n = it.node;
        for (unsigned k = 0; k < n->mNumMeshes; ++k) {
            if (n->mMeshes[k] >= scene->mNumMeshes) continue;
            const aiMesh* am = scene->mMeshes[n->mMeshes[k]];
            if ((am->mPrimitiveTypes & (aiPrimitiveType_TRIANGLE | aiPrimitiveType_POLYGON)) == 0)
                continue;
            AssimpPart part;
            part.name = n->mName.C_Str();
            // A node with one mesh lends it its name alone. A node "car" with the meshes "body",
            // "body" and "glass" gives "car/0", "car/1" and "car/glass".
            if (n->mNumMeshes > 1) {
                // The mesh's name, or its position in the node when it has
                // none or shares it with another mesh of the node (assimp
                // splits one mesh per material under the same name).
                const std::string mesh_name = am->mName.C_Str();
                bool shared = mesh_name.empty();
                for (unsigned j = 0; j < n->mNumMeshes && !shared; ++j)
                    shared = j != k && n->mMeshes[j] < scene->mNumMeshes &&
                             mesh_name == scene->mMeshes[n->mMeshes[j]]->mName.C_Str();
                part.name += "/" + (shared ? std::to_string(k) : mesh_name);
            }
            std::string why;
            if (!bake_mesh(am, it.m, &part, &why)) {
                if (error) *error = "cannot read mesh '" + path + "': " + why;
                return false;
            }
            // A mesh whose faces were all skipped leaves no triangles and makes no part.
            if (part.mesh.indices.empty()) continue;
            // Either one part for each mesh of a node, or all of them joined into `merged`, which
            // is added after the walk if it has triangles.
            if (options.split)
                parts->push_back(std::move(part));
            else
                append_raw(&merged, std::move(part));
        }
        // Pushed in reverse, so that the first child is popped first and the parts come out in the
        // file's order.
        for (unsigned c = n->mNumChildren; c-- > 0;) {
            const aiNode* child = n->mChildren[c];
            if (child != nullptr)
                stack.push_back({child, multiply(it.m, to_matrix(child->mTransformation))});
        }
    }
    if (!options.split && !merged.mesh.indices.empty()) parts->push_back(std::move(merged));

    for (unsigned c = 0; c < scene->mNumCameras; ++c) {
        const aiCamera* cam = scene->mCameras[c];
        // assimp ties a camera to the node of the same name. If there is none, the loop below does
        // not run and the camera keeps its own coordinates, which needs a new Matrix4f to be the
        // identity.
        const aiNode* node = scene->mRootNode->FindNode(cam->mName);
        Matrix4f g;
        // Goes from the node up to the root and puts each parent on the left, which gives the same
        // product as the walk over the meshes.
        for (const aiNode* p = node; p != nullptr; p = p->mParent)
            g = multiply(to_matrix(p->mTransformation), g);
        FileCamera fc;
        fc.name = cam->mName.C_Str();
        const Point3f pos = apply_point(g, {cam->mPosition.x, cam->mPosition.y, cam->mPosition.z});
        // mLookAt is taken as a direction, so it is transformed without the position and then
        // added to it to get a point to look at.
        const Vec3f dir = apply_vector(g, {cam->mLookAt.x, cam->mLookAt.y, cam->mLookAt.z});
        fc.desc.position = pos;
        fc.desc.look_at = pos + dir;
        fc.desc.up = apply_vector(g, {cam->mUp.x, cam->mUp.y, cam->mUp.z});
        // assimp's importers report the full horizontal angle here.
        fc.desc.fov_degrees = float(cam->mHorizontalFOV * 180.0 / M_PI);
        read->cameras.push_back(fc);
    }
    return true;
}

// Files the project checks before assimp sees them (assimp's readers loop,
// crash or allocate without bound on them), then assimp in a child process
// with a time and memory limit, so that a fault of the importer becomes a
// message. The child bakes the meshes and hands them back as they are.
bool read_with_assimp(const std::string& path, const MeshImportOptions& options, MeshImport* out,
                      FileFrame* frame, std::vector<AssimpPart>* parts, std::string* error) {
    std::string bad;
    // These run in this process, before a child is started. The first one that objects gives the
    // message and the rest are not run. Notes of the glTF check go into the warnings even if the
    // import fails later.
    if (!check_ply_header(path, &bad) || !check_off_file(path, &bad) ||
        !check_gltf_file(path, &bad, &out->warnings)) {
        if (error) *error = "cannot read mesh '" + path + "': " + bad;
        return false;
    }
    AssimpRead read;
    bool ok = false;
    // Without the child the importer runs in this process, where neither the time nor the memory
    // limit applies.
    if (options.importer_in_child) {
        ChildLimits limits;
        limits.seconds = options.importer_seconds;
        limits.memory_bytes = options.importer_bytes > 0 ? options.importer_bytes
                                                         : available_memory_bytes();
        // Runs in the child, whose memory the parent does not see: what it finds reaches the
        // parent only through `answer`. An ordinary read error is sent as an answer too, which
        // tells it apart from a child that died.
        auto work = [&](ChildAnswer* answer) {
            // Never freed: its arrays are lent to the pipe until the child ends.
            AssimpRead* here = new AssimpRead;
            std::string why;
            const bool read_ok = assimp_read(path, options, here, &why);
            send_assimp_answer(answer, read_ok, *here, why);
        };
        // The arrays go straight from the pipe into the parts.
        std::string child_error;
        // Runs in the parent and fills `ok`, `read` and `child_error` from the pipe. A memory
        // limit of 0 means no bound on the sizes.
        auto take = [&](ChildReader* reader) {
            // Arrays beyond what the child could hold are a lie.
            const std::uint64_t most = limits.memory_bytes > 0 ? limits.memory_bytes : UINT64_MAX;
            return read_assimp_answer(reader, most, &ok, &read, &child_error);
        };
        std::string how;
        // False here means that no complete answer came, and `how` says why. The `ok` tested
        // afterwards is the importer's own verdict, which counts only once the answer has been
        // read.
        if (!run_in_child_process(work, take, limits, &how)) {
            if (error) *error = "cannot read mesh '" + path + "': the importer " + how;
            return false;
        }
        if (!ok) {
            // Passed on as it is, because assimp_read() has already put the path in front.
            if (error) *error = child_error;
            return false;
        }
    } else if (!assimp_read(path, options, &read, error)) {
        return false;
    }
    // Half of the progress goes to reading; import_mesh_file() reports 1.0 when the parts are
    // complete.
    if (options.progress) options.progress(0.5);
    out->format = std::move(read.format);
    out->cameras = std::move(read.cameras);
    *frame = read.frame;
    *parts = std::move(read.parts);
    return true;
}

std::string join_names(const std::vector<std::string>& names) {
    std::string s;
    // At most five names are written, followed by the total: seven names give five, then "... (7
    // in all)".
    for (std::size_t i = 0; i < names.size() && i < 5; ++i) s += (i ? ", " : "") + names[i];
    if (names.size() > 5) s += ", ... (" + std::to_string(names.size()) + " in all)";
    return s;
}

// The assimp path's parts in the form the OBJ reader gives.
void to_raw_parts(std::vector<AssimpPart>* in, RawMeshParts* out) {
    out->parts.reserve(in->size());
    for (AssimpPart& r : *in) {
        std::size_t with = 0;
        for (std::uint8_t f : r.tri_has_uv) with += f;
        // Flags are kept only for parts that mix triangles with and without coordinates. The list
        // grows just as far as the last such part: if only the third is mixed, it has three
        // entries, the first two empty. This must happen before the part is pushed, as
        // parts.size() is still its index.
        if (with > 0 && with < r.mesh.triangle_count()) {
            out->tri_has_uv.resize(out->parts.size() + 1);
            out->tri_has_uv.back() = std::move(r.tri_has_uv);
        }
        out->parts.push_back({std::move(r.name), std::move(r.mesh)});
    }
    *in = std::vector<AssimpPart>();
}

// Normals, texture coordinates and clean-up of one part; `tri_has_uv` as in
// RawMeshParts (null or empty: all triangles have uvs when the mesh has any).
void complete_part(const MeshImportOptions& options, float box_size, MeshPart* part,
                   std::vector<std::uint8_t>* tri_has_uv, MeshImport* out, SanitizeReport* total,
                   std::vector<std::string>* uvless) {
    // The order matters. The flags go by triangle number, so they must be used before
    // sanitize_mesh() drops triangles, and the generated normals must be there for it to check.
    // The counts of triangles with and without coordinates are therefore those before the
    // clean-up.
    TriangleMesh& m = part->mesh;
    const bool mixed = tri_has_uv != nullptr && !tri_has_uv->empty();
    std::size_t with = 0;
    if (mixed) {
        for (std::uint8_t f : *tri_has_uv) with += f;
    } else {
        with = m.uvs.empty() ? 0 : m.triangle_count();
    }
    const std::size_t without = m.triangle_count() - with;
    out->triangles_with_uvs += with;
    out->triangles_without_uvs += without;
    if (without > 0 && options.box_uvs) {
        // 1 asks for projected coordinates. Unless the part is mixed all triangles need them; in a
        // mixed part those with their own are set to 0 and keep them.
        std::vector<std::uint8_t> need(m.triangle_count(), 1);
        for (std::size_t t = 0; mixed && t < tri_has_uv->size() && t < need.size(); ++t)
            need[t] = (*tri_has_uv)[t] ? 0 : 1;
        apply_box_uvs(&m, need, box_size);
    } else if (without > 0 && !part->name.empty()) {
        uvless->push_back(part->name);
    }
    // Normals count only if there is one for each vertex; a missing or incomplete set is replaced
    // as a whole.
    if (m.normals.size() != m.positions.size()) {
        m.normals.clear();
        generate_vertex_normals(&m, options.crease_degrees);
    }
    const SanitizeReport r = sanitize_mesh(&m);
    total->dropped_triangles += r.dropped_triangles;
    total->repaired_normals += r.repaired_normals;
    total->repaired_uvs += r.repaired_uvs;
    // The swap frees the memory at once, which clear() would not do; the flags no longer match the
    // triangles anyway.
    if (tri_has_uv != nullptr) std::vector<std::uint8_t>().swap(*tri_has_uv);
}

}  // namespace

// `out` is reset first, so nothing of an earlier import stays in it. After a failure it may be
// partly filled and only `error` counts. The positions stay in the file's units and axes; `scale`
// and `axes` tell how to bring them into the scene.
bool import_mesh_file(const std::string& path, const MeshImportOptions& options, MeshImport* out,
                      std::string* error) {
    *out = MeshImport{};
    std::string why;
    // Comes before the file is opened for the first time, since opening a pipe could block.
    if (!check_regular_file(path, 0, &why)) {
        if (error) *error = "cannot read mesh '" + path + "': " + why;
        return false;
    }
    RawMeshParts raw;
    const std::string ext = extension_lower(path);
    bool utf16 = false;
    // An OBJ that starts with a UTF-16 byte order mark, in either byte order, goes to assimp
    // instead of the project's reader.
    if (ext == ".obj") {
        unsigned char bom[2] = {0, 0};
        if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
            utf16 = std::fread(bom, 1, 2, f) == 2 &&
                    ((bom[0] == 0xFE && bom[1] == 0xFF) || (bom[0] == 0xFF && bom[1] == 0xFE));
            std::fclose(f);
        }
    }
    if (ext == ".obj" && !utf16) {
        out->format = "obj";
        ObjReadStats stats;
        if (!read_obj_file(path, options.split, options.progress, &raw, &stats, error))
            return false;
        if (stats.bad_faces > 0)
            out->warnings.push_back("dropped " + std::to_string(stats.bad_faces) +
                                    " faces with indices that name no vertex (the first on line " +
                                    std::to_string(stats.first_bad_line) + ")");
    }
    FileFrame frame;
    // The format is still empty unless the project's OBJ reader has run. A UTF-16 OBJ gets the
    // name "obj" too, but only inside read_with_assimp().
    if (out->format != "obj") {
        std::vector<AssimpPart> assimp_parts;
        if (!read_with_assimp(path, options, out, &frame, &assimp_parts, error)) return false;
        to_raw_parts(&assimp_parts, &raw);
    }

    // The file's frame: the scene's word first, then the file's, then the scene's defaults.
    if (frame.has_axes) {
        // Row 2 gives the z of the result, so the column that is not 0 there is the file axis that
        // points up.
        for (int j = 0; j < 3; ++j)
            if (frame.axes[2][j] != 0)
                out->file_up = j == 0 ? UpAxis::x : j == 1 ? UpAxis::y : UpAxis::z;
    }
    // For Collada this is 1.0 times the unit assimp has applied, so the file's own unit is
    // reported. 0 means that the file names none.
    out->file_metres_per_unit = frame.metres > 0 ? frame.metres * frame.applied : 0.0;
    if (options.up != UpAxis::unknown) {
        up_axis_rotation(options.up, out->axes);
    } else if (frame.has_axes) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) out->axes[i][j] = frame.axes[i][j];
    } else {
        up_axis_rotation(options.scene_up, out->axes);
    }
    // A scene without a valid unit counts in centimetres.
    const double scene_m = options.scene_metres_per_unit > 0 ? options.scene_metres_per_unit : 0.01;
    double metres = scene_m;
    // A unit from the options replaces the file's. What assimp has already applied is divided out,
    // or it would count twice.
    if (options.unit_metres > 0)
        metres = options.unit_metres / frame.applied;
    else if (frame.metres > 0)
        metres = frame.metres;
    // A file in metres in a scene in centimetres gives 1.0 / 0.01 = 100.
    out->scale = metres / scene_m;
    // The projection works on positions that are not scaled yet, so the size is brought into the
    // file's units: 50 at a scale of 100 becomes 0.5.
    const float box_size = float(options.box_uv_size / out->scale);

    SanitizeReport total;
    std::vector<std::string> uvless;
    // The parts are completed where they are, in the import's own list.
    out->parts = std::move(raw.parts);
    // The list of flags may be shorter than the list of parts; a part beyond its end has no
    // mixture and gets null.
    for (std::size_t k = 0; k < out->parts.size(); ++k)
        complete_part(options, box_size, &out->parts[k],
                      k < raw.tri_has_uv.size() ? &raw.tri_has_uv[k] : nullptr, out, &total,
                      &uvless);
    raw = RawMeshParts{};
    // With box projection the gaps have been filled. A file without any coordinates gives no
    // warning either, only a mixture does.
    if (out->triangles_with_uvs > 0 && out->triangles_without_uvs > 0 && !options.box_uvs)
        out->warnings.push_back(
            std::to_string(out->triangles_without_uvs) + " of " +
            std::to_string(out->triangles_with_uvs + out->triangles_without_uvs) +
            " triangles have no texture coordinates" +
            (uvless.empty() ? std::string() : " (" + join_names(uvless) + ")") +
            "; bitmaps show their (0, 0) colour there, \"uv\": \"box\" "
            "projects them");
    if (total.dropped_triangles > 0)
        out->warnings.push_back("dropped " + std::to_string(total.dropped_triangles) +
                                " degenerate triangles (zero area or non-finite vertices)");
    if (total.repaired_normals > 0)
        out->warnings.push_back("repaired " + std::to_string(total.repaired_normals) +
                                " broken vertex normals");
    if (total.repaired_uvs > 0)
        out->warnings.push_back("set " + std::to_string(total.repaired_uvs) +
                                " non-finite texture coordinates to 0");
    // Parts that lost all their triangles are left out.
    std::size_t kept = 0;
    // Closes the gaps in place and keeps the order: of three parts with the second empty, the
    // third moves to slot 1. The test against k avoids moving a part onto itself.
    for (std::size_t k = 0; k < out->parts.size(); ++k) {
        if (out->parts[k].mesh.indices.empty()) continue;
        if (kept != k) out->parts[kept] = std::move(out->parts[k]);
        ++kept;
    }
    if (kept < out->parts.size()) {
        out->parts.resize(kept);
        out->parts.shrink_to_fit();
    }
    // Tested last, because the clean-up can take the last triangles of a file that did have some.
    if (out->parts.empty()) {
        if (error) *error = "cannot read mesh '" + path + "': the file has no triangles";
        return false;
    }
    if (options.progress) options.progress(1.0);
    return true;
}

// For callers that want one mesh and no scene settings; warnings, cameras and scale are dropped.
// front() is there because import_mesh_file() fails when no part is left, and `mesh` stays as it
// was on failure.
bool load_mesh_file(const std::string& path, TriangleMesh* mesh, std::string* error) {
    MeshImport imp;
    if (!import_mesh_file(path, MeshImportOptions{}, &imp, error)) return false;
    *mesh = std::move(imp.parts.front().mesh);
    return true;
}

}  // namespace pv
