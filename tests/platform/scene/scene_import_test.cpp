// Scene import: up axes, units and file metadata, generated normals, partial
// texture coordinates and box projection, one object per node, cameras from
// files, comments, warnings, and the bounded polygon triangulation.
//
// The third-party files come from Debian's assimp-testmodels package (read
// where it installs them; scripts/install-deps installs it).
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include "pv/mesh_import.h"
#include "pv/polygon_triangulation.h"
#include "pv/scene_file.h"
#include "pv/vertex_normals.h"

namespace pv {
namespace {

namespace fs = std::filesystem;

const fs::path kModels = "/usr/share/assimp/models";

#define REQUIRE_TESTMODELS()                                                                  \
    if (!fs::exists(kModels / "OBJ" / "regr01.obj"))                                          \
    GTEST_SKIP() << "assimp-testmodels is not installed (scripts/install-deps installs it); " \
                 << kModels << " is missing"

fs::path temp_dir() {
    fs::path d = fs::temp_directory_path() / ("pv_import_test_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
}

void write_file(const fs::path& p, const std::string& text) {
    std::ofstream(p) << text;
}

struct Box {
    Point3f lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    void add(Point3f p) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    Vec3f size() const { return hi - lo; }
};

Box world_bounds(const SceneDescription& s) {
    Box b;
    for (const SceneObject& o : s.objects)
        for (const Point3f& p : o.mesh.positions) b.add(point_to_world(o.transform, p));
    return b;
}

// The file's own bounds as assimp bakes them, in the file's coordinates.
Box assimp_bounds(const fs::path& file) {
    Assimp::Importer imp;
    imp.SetPropertyBool(AI_CONFIG_IMPORT_COLLADA_IGNORE_UP_DIRECTION, true);
    const aiScene* s = imp.ReadFile(file.string(), aiProcess_PreTransformVertices);
    Box b;
    if (s == nullptr) return b;
    for (unsigned m = 0; m < s->mNumMeshes; ++m)
        for (unsigned v = 0; v < s->mMeshes[m]->mNumVertices; ++v) {
            const aiVector3D& p = s->mMeshes[m]->mVertices[v];
            b.add({p.x, p.y, p.z});
        }
    return b;
}

bool load(const fs::path& dir, const std::string& json, SceneDescription* s, std::string* err) {
    write_file(dir / "s.json", json);
    return load_scene_file((dir / "s.json").string(), s, err);
}

std::string mesh_entry(const fs::path& p, const std::string& extra = "") {
    return "{\"mesh\": \"" + p.string() + "\"" + (extra.empty() ? "" : ", " + extra) + "}";
}

// Real files keep their size and stand upright in a z-up scene: a y-up glTF
// (metres by definition), a y-up Collada file in centimetres, a z-up Collada
// file in metres, a y-up FBX file in metres; the scene's unit and an
// object's override scale them.
TEST(SceneImport, ThirdPartyFilesHonourTheirUnitAndUpAxis) {
    REQUIRE_TESTMODELS();
    const fs::path dir = temp_dir();
    const fs::path gltf = kModels / "glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb";
    const fs::path duck = kModels / "Collada/duck.dae";
    const fs::path cams = kModels / "Collada/cameras.dae";
    const fs::path fbx = kModels / "FBX/box.fbx";  // y up, 100 cm per unit
    struct Case {
        fs::path file;
        const char* scene_unit;
        const char* extra;
        int up_axis_in_file;  // becomes world z
        float factor;         // world size / assimp's size (assimp: Collada in metres)
    } cases[] = {
        {gltf, "cm", "", 1, 100.0f},
        {gltf, "m", "", 1, 1.0f},
        {gltf, "m", "\"up\": \"z\"", 2, 1.0f},  // the object overrides the file's axis
        {duck, "m", "", 1, 1.0f},
        {duck, "cm", "", 1, 100.0f},
        {duck, "cm", "\"unit\": \"mm\"", 1, 10.0f},  // file numbers are cm: read as mm
        {cams, "cm", "", 2, 100.0f},
        {fbx, "cm", "", 1, 100.0f},
        {fbx, "cm", "\"unit\": \"cm\"", 1, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string() + " " + c.scene_unit + " " + c.extra);
        SceneDescription s;
        std::string err;
        ASSERT_TRUE(load(dir,
                         std::string("{\"unit\": \"") + c.scene_unit + "\", \"objects\": [" +
                             mesh_entry(c.file, c.extra) + "]}",
                         &s, &err))
            << err;
        const Box raw = assimp_bounds(c.file);
        const Box got = world_bounds(s);
        const float raw_size[3] = {raw.size().x, raw.size().y, raw.size().z};
        const float up = raw_size[c.up_axis_in_file] * c.factor;
        EXPECT_NEAR(got.size().z, up, 1e-3f * up);
        EXPECT_NEAR(got.size().x, raw_size[0] * c.factor, 1e-3f * raw_size[0] * c.factor);
        ASSERT_EQ(s.objects.size(), 1u);
        EXPECT_EQ(s.objects[0].mesh.normals.size(), s.objects[0].mesh.positions.size());
    }
    fs::remove_all(dir);
}

// A house exported from a z-up modeller as OBJ: 55 groups, no normals, UVs
// on only some groups. Split, each group is an object with its own label;
// every object gets unit normals that agree with its faces; the groups with
// UVs keep them, the others get a warning or, on request, a box projection.
TEST(SceneImport, ObjWithoutNormalsAndPartialUvsSplitsIntoLabelledGroups) {
    REQUIRE_TESTMODELS();
    const fs::path dir = temp_dir();
    const fs::path house = kModels / "OBJ/regr01.obj";
    SceneDescription merged, split, boxed;
    std::string err;
    ASSERT_TRUE(load(dir, "{\"objects\": [" + mesh_entry(house) + "]}", &merged, &err)) << err;
    ASSERT_TRUE(load(
        dir, "{\"objects\": [" + mesh_entry(house, "\"split\": \"nodes\", \"label\": 10") + "]}",
        &split, &err))
        << err;
    ASSERT_TRUE(
        load(dir, "{\"objects\": [" + mesh_entry(house, "\"uv\": \"box\"") + "]}", &boxed, &err))
        << err;

    ASSERT_EQ(merged.objects.size(), 1u);
    ASSERT_EQ(split.objects.size(), 55u);
    std::set<std::uint32_t> labels;
    std::size_t split_triangles = 0, textured = 0;
    for (const SceneObject& o : split.objects) {
        labels.insert(o.label);
        split_triangles += o.mesh.triangle_count();
        textured += o.mesh.uvs.empty() ? 0 : 1;
    }
    EXPECT_EQ(labels.size(), 55u);
    EXPECT_EQ(*labels.begin(), 10u);
    EXPECT_EQ(*labels.rbegin(), 64u);
    EXPECT_EQ(split.objects[0].name, "regr01/Base");
    EXPECT_EQ(split_triangles, merged.objects[0].mesh.triangle_count());
    EXPECT_EQ(textured, 15u);
    // Same place whether split or not; z-up, so the house stands on z = 0.
    const Box a = world_bounds(merged), b = world_bounds(split);
    EXPECT_FLOAT_EQ(a.lo.z, 0.0f);
    EXPECT_FLOAT_EQ(a.hi.z, b.hi.z);
    EXPECT_FLOAT_EQ(a.lo.x, b.lo.x);

    // Generated normals: unit length, on the front side of every face.
    for (const SceneObject* o : {&merged.objects[0], &split.objects[0]}) {
        const TriangleMesh& m = o->mesh;
        ASSERT_EQ(m.normals.size(), m.positions.size());
        for (std::size_t t = 0; t < m.triangle_count(); ++t) {
            const std::uint32_t* i = &m.indices[3 * t];
            const Vec3f f =
                cross(m.positions[i[1]] - m.positions[i[0]], m.positions[i[2]] - m.positions[i[0]]);
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(length(to_vec(m.normals[i[k]])), 1.0f, 1e-4f);
                EXPECT_GT(dot(to_vec(m.normals[i[k]]), f), 0.0f) << o->name << " triangle " << t;
            }
        }
    }

    // Texture coordinates: the merged file keeps the textured groups' UVs and
    // warns about the rest; with box projection every triangle has some.
    const TriangleMesh& mm = merged.objects[0].mesh;
    ASSERT_EQ(mm.uvs.size(), 2 * mm.positions.size());
    std::size_t nonzero = 0;
    for (float f : mm.uvs) nonzero += f != 0.0f;
    EXPECT_GT(nonzero, 0u);
    auto has = [](const SceneDescription& s, const char* text) {
        for (const std::string& w : s.warnings)
            if (w.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has(merged, "have no texture coordinates"));
    EXPECT_TRUE(has(merged, "regr01.obj"));
    EXPECT_FALSE(has(boxed, "have no texture coordinates"));
    const TriangleMesh& bm = boxed.objects[0].mesh;
    std::size_t untextured = 0;
    for (std::size_t t = 0; t < bm.triangle_count(); ++t) {
        bool all_zero = true;
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t v = bm.indices[3 * t + k];
            all_zero = all_zero && bm.uvs[2 * v] == 0.0f && bm.uvs[2 * v + 1] == 0.0f;
        }
        untextured += all_zero;
    }
    EXPECT_LT(untextured, bm.triangle_count() / 50);
    // The degenerate faces of the file are dropped with a warning naming them.
    EXPECT_TRUE(has(merged, "dropped 4 degenerate triangles"));
    fs::remove_all(dir);
}

// Cameras stored in a file, by name or the first one; a missing name is an
// error that names it and lists what the files have.
TEST(SceneImport, CameraFromTheFile) {
    REQUIRE_TESTMODELS();
    const fs::path dir = temp_dir();
    const fs::path cams = kModels / "Collada/cameras.dae";
    // Where the file puts "Camera_002", by assimp's node transforms (z-up,
    // metres; the scene is in centimetres).
    Assimp::Importer imp;
    const aiScene* raw = imp.ReadFile(cams.string(), 0);
    ASSERT_NE(raw, nullptr);
    const aiNode* node = raw->mRootNode->FindNode("Camera_002");
    ASSERT_NE(node, nullptr);
    aiMatrix4x4 g;
    for (const aiNode* p = node; p != nullptr; p = p->mParent) g = p->mTransformation * g;
    const aiVector3D pos = g * aiVector3D(0, 0, 0);

    SceneDescription s;
    std::string err;
    ASSERT_TRUE(load(dir, "{\"camera\": \"Camera_002\", \"objects\": [" + mesh_entry(cams) + "]}",
                     &s, &err))
        << err;
    EXPECT_NEAR(s.camera.position.x, 100 * pos.x, 1e-2);
    EXPECT_NEAR(s.camera.position.y, 100 * pos.y, 1e-2);
    EXPECT_NEAR(s.camera.position.z, 100 * pos.z, 1e-2);
    EXPECT_NEAR(s.camera.fov_degrees, 3.0f, 1e-3);
    ASSERT_TRUE(
        load(dir, "{\"camera\": \"from_file\", \"objects\": [" + mesh_entry(cams) + "]}", &s, &err))
        << err;
    EXPECT_NEAR(s.camera.fov_degrees, 49.13f, 0.01);

    EXPECT_FALSE(
        load(dir, "{\"camera\": \"Kamera\", \"objects\": [" + mesh_entry(cams) + "]}", &s, &err));
    EXPECT_NE(err.find("\"Kamera\""), std::string::npos) << err;
    EXPECT_NE(err.find("\"Camera_002\""), std::string::npos) << err;
    fs::remove_all(dir);
}

// A wedge that is 2 wide (x), 3 deep and 5 tall in its own y-up coordinates.
const char* kWedgeObj =
    "# y-up wedge\n"
    "v 0 0 0\nv 2 0 0\nv 2 0 3\nv 0 0 3\nv 0 5 0\nv 2 5 0\n"
    "o bottom\nf 1 2 3 4\n"
    "o back\nf 1 5 6 2\n"
    "o slope\nf 4 3 6 5\n"
    "o sides\nf 1 4 5\nf 2 6 3\n";

// Our own scenes: up axes of scene and object, comments, object keys and
// their errors.
TEST(SceneImport, UpAxisCommentsAndKeys) {
    const fs::path dir = temp_dir();
    write_file(dir / "wedge.obj", kWedgeObj);
    struct Case {
        const char* json;
        float height;  // world z extent
        std::size_t objects;
    } cases[] = {
        {R"({"objects": [{"mesh": "wedge.obj"}]})", 3, 1},
        {R"({"up": "y", "objects": [{"mesh": "wedge.obj"}]})", 5, 1},
        {R"({"objects": [{"mesh": "wedge.obj", "up": "y"}]})", 5, 1},
        {R"({"up": "y", "objects": [{"mesh": "wedge.obj", "up": "z"}]})", 3, 1},
        // a y-up scene's transform is in its own coordinates: 2 up
        {R"({"up": "y", "objects": [{"mesh": "wedge.obj", "transform": {"scale": [1, 2, 1]}}]})",
         10, 1},
        {"// a scene\n{\"objects\": [ /* the wedge */ {\"mesh\": \"wedge.obj\", \"split\": "
         "\"nodes\"}]}",
         3, 4},
        {R"({"objects": [{"mesh": "wedge.obj", "unit": "m"}]})", 300, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        SceneDescription s;
        std::string err;
        ASSERT_TRUE(load(dir, c.json, &s, &err)) << err;
        EXPECT_NEAR(world_bounds(s).size().z, c.height, 1e-4);
        EXPECT_EQ(s.objects.size(), c.objects);
    }
    // The camera of a y-up scene is in the scene's coordinates too.
    SceneDescription s;
    std::string err;
    ASSERT_TRUE(load(dir,
                     R"({"up": "y", "camera": {"position": [0, 100, 50], "look_at": [0, 0, 0],
                          "up": [0, 1, 0]}, "objects": [{"mesh": "wedge.obj"}]})",
                     &s, &err))
        << err;
    EXPECT_NEAR(s.camera.position.z, 100, 1e-4);
    EXPECT_NEAR(s.camera.position.y, -50, 1e-4);
    EXPECT_NEAR(s.camera.up.z, 1, 1e-6);

    // Labels pinned by part name; the other parts keep label + their number.
    ASSERT_TRUE(load(dir,
                     R"({"objects": [{"mesh": "wedge.obj", "split": "nodes", "label": 20,
                          "labels": {"slope": 7, "bottom": 9}}]})",
                     &s, &err))
        << err;
    ASSERT_EQ(s.objects.size(), 4u);
    EXPECT_EQ(s.objects[0].name, "wedge/bottom");
    EXPECT_EQ(s.objects[0].label, 9u);
    EXPECT_EQ(s.objects[1].label, 21u);
    EXPECT_EQ(s.objects[2].label, 7u);
    EXPECT_EQ(s.objects[3].label, 23u);

    struct Bad {
        const char* json;
        const char* expect;
    } bad[] = {
        {R"({"objects": [{"mesh": "wedge.obj", "split": "nodes", "labels": {"roof": 3}}]})",
         "objects[0].labels.\"roof\": no part of that name in 'wedge.obj' (parts: \"bottom\""},
        {R"({"objects": [{"mesh": "wedge.obj", "labels": {"slope": 3}}]})", "needs \"split\""},
        {R"({"up": "w", "objects": [{"mesh": "wedge.obj"}]})", "unknown up axis \"w\""},
        {R"({"objects": [{"mesh": "wedge.obj", "up": "down"}]})", "objects[0].up"},
        {R"({"objects": [{"mesh": "wedge.obj", "split": "faces"}]})", "objects[0].split"},
        {R"({"objects": [{"mesh": "wedge.obj", "uv": "sphere"}]})", "objects[0].uv"},
        {R"({"objects": [{"mesh": "wedge.obj", "crease_angle": 200}]})", "crease_angle"},
        {R"({"objects": [{"mesh": "wedge.obj"}], "camera": "from_file"})", "from_file"},
    };
    for (const Bad& c : bad) {
        EXPECT_FALSE(load(dir, c.json, &s, &err)) << c.json;
        EXPECT_NE(err.find(c.expect), std::string::npos) << err;
        EXPECT_NE(err.find("s.json"), std::string::npos) << err;
    }
    fs::remove_all(dir);
}

// The OBJ reader: index forms, negative indices, continued lines, objects
// seen again, faces naming no vertex (dropped, with the line), malformed
// statements (an error with the line).
TEST(ObjReader, StatementsPartsAndFaults) {
    const fs::path dir = temp_dir();
    write_file(dir / "a.obj",
               "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvn 0 0 1\n"
               "g first\nf 1/1/1 2/2/1 3/3/1\n"
               "g second\nf -4//1 -2//1 \\\n -1//1\n"
               "g first\nf 1 3 4\n"
               "f 1 2 9\n"
               "l 1 2\np 1\n");
    MeshImportOptions split;
    split.split = true;
    MeshImport imp;
    std::string err;
    ASSERT_TRUE(import_mesh_file((dir / "a.obj").string(), split, &imp, &err)) << err;
    ASSERT_EQ(imp.parts.size(), 2u);
    EXPECT_EQ(imp.parts[0].name, "first");
    EXPECT_EQ(imp.parts[0].mesh.triangle_count(), 2u);
    EXPECT_EQ(imp.parts[1].name, "second");
    EXPECT_EQ(imp.parts[1].mesh.triangle_count(), 1u);
    EXPECT_EQ(imp.parts[1].mesh.positions[1].x, 1.0f);  // -2 of four: vertex 3 = (1, 1, 0)
    EXPECT_EQ(imp.parts[1].mesh.positions[1].y, 1.0f);
    // The bad face and the part without uvs; nothing else.
    ASSERT_EQ(imp.warnings.size(), 2u);
    EXPECT_NE(imp.warnings[0].find("line 16"), std::string::npos) << imp.warnings[0];
    EXPECT_NE(imp.warnings[1].find("2 of 3 triangles have no texture coordinates (first, second)"),
              std::string::npos)
        << imp.warnings[1];

    struct Bad {
        const char* text;
        const char* expect;
    } bad[] = {
        {"v 0 0\n", "line 1"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 x\n", "line 4"},
        {"v 0 0 0\n# nothing else\n", "no triangles"},
    };
    for (const Bad& c : bad) {
        write_file(dir / "b.obj", c.text);
        EXPECT_FALSE(import_mesh_file((dir / "b.obj").string(), MeshImportOptions{}, &imp, &err));
        EXPECT_NE(err.find(c.expect), std::string::npos) << err;
        EXPECT_NE(err.find("b.obj"), std::string::npos) << err;
    }
    fs::remove_all(dir);
}

// Parts named again: each stretch has vertices of its own (shared within
// it, not with the part's earlier stretches or other parts), file normals
// stay only when every corner of every stretch has one, and which triangles
// have uvs carries across stretches (box projection fills only the others).
// Faces may use vertices defined after other objects, by negative index;
// faces before any name and `o` without one share the unnamed part; a
// vertex with many normals still shares its corners.
TEST(ObjReader, PartsSeenAgainLateVerticesAndSharedCorners) {
    const fs::path dir = temp_dir();
    write_file(dir / "a.obj",
               "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0.25 0.5\nvt 0.75 0.5\nvt 0.5 1\n"
               "vn 0 0 -1\n"
               "o wall\nf 1/1/1 2/2/1 3/3/1\n"
               "o door\nf 1 2 3\n"
               "o roof\nf 1//1 3//1 4//1\n"
               "o wall\nf 1//1 3//1 4//1\n"
               "v 2 0 0\nv 2 1 0\n"
               "o roof\nf 2//1 -2//1 -1//1\nf 3 5 6\n"
               "o door\nf 4 1 3\nf 1/1/1 2/2/1 3/3/1\n");
    MeshImportOptions split, boxed;
    split.split = boxed.split = true;
    boxed.box_uvs = true;
    MeshImport imp, box, merged;
    std::string err;
    ASSERT_TRUE(import_mesh_file((dir / "a.obj").string(), split, &imp, &err)) << err;
    ASSERT_TRUE(import_mesh_file((dir / "a.obj").string(), boxed, &box, &err)) << err;
    ASSERT_TRUE(import_mesh_file((dir / "a.obj").string(), MeshImportOptions{}, &merged, &err))
        << err;

    ASSERT_EQ(imp.parts.size(), 3u);
    const TriangleMesh& wall = imp.parts[0].mesh;
    const TriangleMesh& door = imp.parts[1].mesh;
    const TriangleMesh& roof = imp.parts[2].mesh;
    EXPECT_EQ(imp.parts[0].name, "wall");
    EXPECT_EQ(imp.parts[1].name, "door");
    EXPECT_EQ(imp.parts[2].name, "roof");
    EXPECT_EQ(wall.positions.size(), 6u);
    EXPECT_EQ(wall.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    ASSERT_EQ(wall.normals.size(), 6u);
    for (const Normal3f& n : wall.normals) EXPECT_EQ(n.z, -1.0f);  // the file's, facing down
    EXPECT_EQ(wall.uvs, (std::vector<float>{0.25f, 0.5f, 0.75f, 0.5f, 0.5f, 1, 0, 0, 0, 0, 0, 0}));
    // The door's first stretch has neither uvs nor normals, its second both
    // on its second face.
    EXPECT_EQ(door.uvs, (std::vector<float>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.25f, 0.5f, 0.75f,
                                            0.5f, 0.5f, 1}));
    ASSERT_EQ(door.normals.size(), 9u);
    for (const Normal3f& n : door.normals) EXPECT_EQ(n.z, 1.0f);  // generated
    EXPECT_EQ(roof.positions.size(), 9u);
    EXPECT_EQ(roof.triangle_count(), 3u);
    EXPECT_EQ(roof.positions[4].x, 2.0f);  // -2 of six: (2, 0, 0)
    EXPECT_EQ(roof.positions[5].y, 1.0f);  // -1 of six: (2, 1, 0)
    ASSERT_EQ(roof.normals.size(), 9u);
    for (const Normal3f& n : roof.normals) EXPECT_EQ(n.z, 1.0f);  // generated: one corner had none
    EXPECT_EQ(imp.triangles_with_uvs, 2u);
    EXPECT_EQ(imp.triangles_without_uvs, 6u);
    ASSERT_FALSE(imp.warnings.empty());
    EXPECT_NE(
        imp.warnings[0].find("6 of 8 triangles have no texture coordinates (wall, door, roof)"),
        std::string::npos)
        << imp.warnings[0];
    // Box projection: the textured triangles keep their uvs, the others are
    // projected.
    const std::vector<float> file_uvs{0.25f, 0.5f, 0.75f, 0.5f, 0.5f, 1};
    const std::vector<float>&bw = box.parts[0].mesh.uvs, &bd = box.parts[1].mesh.uvs;
    ASSERT_EQ(bw.size(), 12u);
    ASSERT_EQ(bd.size(), 18u);
    EXPECT_EQ(std::vector<float>(bw.begin(), bw.begin() + 6), file_uvs);
    EXPECT_GT(bw[8], 0.0f);  // vertex (1, 1, 0)
    EXPECT_EQ(std::vector<float>(bd.begin() + 12, bd.end()), file_uvs);
    EXPECT_GT(bd[2], 0.0f);  // vertex (1, 0, 0)
    // Merged, repeated corners share their vertices across the objects.
    ASSERT_EQ(merged.parts.size(), 1u);
    EXPECT_EQ(merged.parts[0].mesh.positions.size(), 15u);
    EXPECT_EQ(merged.parts[0].mesh.triangle_count(), 8u);

    struct Case {
        std::string text;
        bool split;
        std::vector<std::string> names;
        std::vector<std::size_t> vertices, triangles;
    };
    std::string fan = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int k = 1; k <= 10; ++k) fan += "vn 0 0 1\n";
    for (int round = 0; round < 2; ++round)
        for (int k = 1; k <= 10; ++k)
            fan += "f 1//" + std::to_string(k) + " 2//" + std::to_string(k) + " 3//" +
                   std::to_string(k) + "\n";
    const Case cases[] = {
        // Ten normal indices on each vertex: 30 vertices, the second round
        // of faces reuses them.
        {fan, false, {""}, {30}, {20}},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\ng a group named at length\nf 1 2 3\no\nf 1 2 3\n",
         true,
         {"", "a group named at length"},
         {6, 3},
         {2, 1}},
        // A part named without faces is left out; its name comes back later.
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\no empty\no full\nf 1 2 3\no empty\nf 3 2 1\n",
         true,
         {"empty", "full"},
         {3, 3},
         {1, 1}},
    };
    for (const Case& c : cases) {
        write_file(dir / "c.obj", c.text);
        MeshImportOptions o;
        o.split = c.split;
        MeshImport m;
        ASSERT_TRUE(import_mesh_file((dir / "c.obj").string(), o, &m, &err)) << err;
        ASSERT_EQ(m.parts.size(), c.names.size()) << c.text;
        for (std::size_t k = 0; k < m.parts.size(); ++k) {
            EXPECT_EQ(m.parts[k].name, c.names[k]) << c.text;
            EXPECT_EQ(m.parts[k].mesh.positions.size(), c.vertices[k]) << c.text;
            EXPECT_EQ(m.parts[k].mesh.triangle_count(), c.triangles[k]) << c.text;
        }
    }
    // The fan's second round: the same vertices as the first.
    write_file(dir / "c.obj", fan);
    MeshImport f;
    ASSERT_TRUE(import_mesh_file((dir / "c.obj").string(), MeshImportOptions{}, &f, &err)) << err;
    const std::vector<std::uint32_t>& fi = f.parts[0].mesh.indices;
    ASSERT_EQ(fi.size(), 60u);
    EXPECT_TRUE(std::equal(fi.begin(), fi.begin() + 30, fi.begin() + 30));
    fs::remove_all(dir);
}

// Convex faces of any size become fans; concave faces are ear-clipped up to
// the limit and refused beyond it; the triangles cover the face's area.
TEST(PolygonTriangulation, BoundedWorkAndCoveredArea) {
    auto area = [](const std::vector<Point3f>& p, const std::vector<std::uint32_t>& idx,
                   const std::vector<std::uint32_t>& tris) {
        double a = 0;
        for (std::size_t t = 0; t < tris.size(); t += 3) {
            const Point3f p0 = p[idx[tris[t]]], p1 = p[idx[tris[t + 1]]], p2 = p[idx[tris[t + 2]]];
            a += 0.5 * double(cross(p1 - p0, p2 - p0).z);
        }
        return a;
    };
    struct Case {
        const char* name;
        std::size_t n;
        bool star;  // every other corner pulled in: not convex
        bool ok;
    } cases[] = {
        {"square", 4, false, true},
        {"disc of 300000 corners", 300000, false, true},
        {"star of 10", 10, true, true},
        {"star at the limit", kMaxConcaveCorners, true, true},
        {"star of 300000 corners", 300000, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Point3f> p(c.n);
        std::vector<std::uint32_t> idx(c.n);
        double expect = 0;
        for (std::size_t i = 0; i < c.n; ++i) {
            const double a = 2 * M_PI * double(i) / double(c.n);
            const double r = c.star && (i % 2) ? 0.5 : 1.0;
            p[i] = {float(r * std::cos(a)), float(r * std::sin(a)), 0};
            idx[i] = std::uint32_t(i);
        }
        for (std::size_t i = 0; i < c.n; ++i) {
            const Point3f a = p[i], b = p[(i + 1) % c.n];
            expect += 0.5 * (double(a.x) * b.y - double(b.x) * a.y);
        }
        std::vector<std::uint32_t> tris;
        std::string why;
        EXPECT_EQ(triangulate_polygon(p, idx.data(), c.n, &tris, &why), c.ok);
        if (!c.ok) {
            EXPECT_NE(why.find("300000"), std::string::npos) << why;
            continue;
        }
        EXPECT_EQ(tris.size(), 3 * (c.n - 2));
        EXPECT_NEAR(area(p, idx, tris), expect, 1e-4 * expect);
    }
    // The same refusal through the OBJ reader names the file and line.
    const fs::path dir = temp_dir();
    {
        std::ofstream f(dir / "star.obj");
        const std::size_t n = 300000;
        for (std::size_t i = 0; i < n; ++i) {
            const double a = 2 * M_PI * double(i) / double(n), r = (i % 2) ? 0.5 : 1.0;
            f << "v " << r * std::cos(a) << " " << r * std::sin(a) << " 0\n";
        }
        f << "f";
        for (std::size_t i = 1; i <= n; ++i) f << " " << i;
        f << "\n";
    }
    MeshImport imp;
    std::string err;
    EXPECT_FALSE(import_mesh_file((dir / "star.obj").string(), MeshImportOptions{}, &imp, &err));
    EXPECT_NE(err.find("star.obj': line 300001"), std::string::npos) << err;
    fs::remove_all(dir);
}

// Generated normals follow the crease angle: a cylinder of 32 sides is smooth
// round its side and sharp at its caps; with a crease of 0 every face is flat.
TEST(VertexNormals, CreaseAngleSplitsSharpEdgesOnly) {
    TriangleMesh m;
    const int sides = 32;
    for (int i = 0; i < sides; ++i) {
        const float a = float(2 * M_PI * i / sides);
        m.positions.push_back({std::cos(a), std::sin(a), 0});
        m.positions.push_back({std::cos(a), std::sin(a), 1});
    }
    m.positions.push_back({0, 0, 1});  // top centre
    const std::uint32_t top = std::uint32_t(2 * sides);
    for (int i = 0; i < sides; ++i) {
        const std::uint32_t b0 = 2 * i, t0 = 2 * i + 1, b1 = 2 * ((i + 1) % sides),
                            t1 = 2 * ((i + 1) % sides) + 1;
        for (std::uint32_t k : {b0, b1, t1, b0, t1, t0}) m.indices.push_back(k);
        for (std::uint32_t k : {t0, t1, top}) m.indices.push_back(k);
    }
    TriangleMesh smooth = m, flat = m;
    generate_vertex_normals(&smooth, 30.0f);
    generate_vertex_normals(&flat, 0.0f);
    ASSERT_EQ(smooth.normals.size(), smooth.positions.size());
    // Side corners: radial normals; top corners: straight up.
    for (std::size_t t = 0; t < smooth.triangle_count(); ++t) {
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t v = smooth.indices[3 * t + k];
            const Point3f p = smooth.positions[v];
            const Vec3f n = to_vec(smooth.normals[v]);
            if (t % 3 == 2) {
                EXPECT_NEAR(n.z, 1.0f, 1e-5f);
            } else {
                // Area-weighted: within two degrees of the radial direction.
                EXPECT_GT(dot(n, normalize(Vec3f{p.x, p.y, 0})), 0.999f);
                EXPECT_NEAR(n.z, 0.0f, 1e-5f);
            }
        }
    }
    // Each top rim vertex is split in two (side and cap); the bottom rim is not.
    EXPECT_EQ(smooth.positions.size(), m.positions.size() + sides);
    // Without smoothing each side quad's corners carry its own face normal.
    for (std::size_t t = 0; t < flat.triangle_count(); ++t) {
        const std::uint32_t* i = &flat.indices[3 * t];
        const Vec3f f = normalize(cross(flat.positions[i[1]] - flat.positions[i[0]],
                                        flat.positions[i[2]] - flat.positions[i[0]]));
        for (int k = 0; k < 3; ++k) EXPECT_GT(dot(to_vec(flat.normals[i[k]]), f), 0.99f);
    }
}

}  // namespace
}  // namespace pv
