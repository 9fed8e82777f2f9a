// Instances: a mesh placed by several objects is loaded once and shared, an
// "instances" entry places one mesh per transform, and the ray scene traces
// shared meshes as Embree instances whose hits agree with world-space copies.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "pv/ray_scene.h"
#include "pv/scene_file.h"
#include "pv/transform.h"

namespace pv {
namespace {

namespace fs = std::filesystem;

// The unit cube from 0 to 1: eight corners and two triangles for each of six faces, which gives
// the 12 triangles the tests expect. OBJ face indices start at 1, not 0.
const char* kCubeObj =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
    "f 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\nf 2 3 7\nf 2 7 6\n"
    "f 3 4 8\nf 3 8 7\nf 4 1 5\nf 4 5 8\n";

// Gives each test its own directory with two mesh files in it. The process id in the name keeps
// test processes running at the same time apart, and TearDown removes the directory, so the next
// test starts from fresh files.
struct SceneDir : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("pv_instances_" + std::to_string(::getpid()));
    void SetUp() override {
        fs::create_directories(dir);
        std::ofstream(dir / "cube.obj") << kCubeObj;
        // The same cube behind an object line, so that a second file with equal geometry exists.
        // Sharing must follow the file an entry names, not the triangles found in it.
        std::ofstream(dir / "parts.obj") << std::string("o a\n") + kCubeObj;
    }
    void TearDown() override { fs::remove_all(dir); }
    // Overwrites s.json on each call, so one test can load many texts in turn. The scene lies
    // beside the meshes, which lets the texts name them without a directory.
    bool load(const std::string& text, SceneDescription* s, std::string* err) const {
        std::ofstream(dir / "s.json") << text;
        return load_scene_file((dir / "s.json").string(), s, err);
    }
};

// The first entry places three copies and the second two, so five objects come out in file order.
// A single "label" counts upwards from its value (10, 11, 12), while "labels" gives one value for
// each transform. The index in a name starts again at 0 for each entry, and without a "name" the
// file's stem is used.
TEST_F(SceneDir, AnInstancesEntryPlacesOneSharedMeshPerTransform) {
    SceneDescription s;
    std::string err;
    ASSERT_TRUE(load(R"({"instances": [
        {"mesh": "cube.obj", "name": "block", "label": 10,
         "transforms": [{"translate": [0, 0, 0]}, {"translate": [5, 0, 0], "rotate": [0, 0, 90]},
                        {"matrix": [2,0,0,0, 0,2,0,0, 0,0,2,0, 10,0,0,1]}]},
        {"mesh": "cube.obj", "labels": [7, 3], "transforms": [{"scale": 2}, {"scale": [1, 2, 3]}]}
    ]})",
                     &s, &err))
        << err;
    ASSERT_EQ(s.objects.size(), 5u);
    const std::shared_ptr<const TriangleMesh> cube = s.objects[0].shared;
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->triangle_count(), 12u);
    const struct {
        const char* name;
        std::uint32_t label;
        std::size_t entry;
    } expect[] = {{"block[0]", 10, 0}, {"block[1]", 11, 0}, {"block[2]", 12, 0},
                  {"cube[0]", 7, 1},   {"cube[1]", 3, 1}};
    for (std::size_t i = 0; i < s.objects.size(); ++i) {
        const SceneObject& o = s.objects[i];
        SCOPED_TRACE(o.name);
        EXPECT_EQ(o.name, expect[i].name);
        EXPECT_EQ(o.label, expect[i].label);
        EXPECT_EQ(o.source.entry, expect[i].entry);
        EXPECT_TRUE(o.source.instances_entry);
        EXPECT_EQ(o.shared, cube);  // read once for both entries
        // The geometry is held by the shared pointer alone; the object's own mesh must stay empty,
        // or each placement would carry a copy.
        EXPECT_TRUE(o.mesh.positions.empty());
    }
    // The count belongs to the mesh and not to the entry: all five objects report 5, not 3 and 2.
    EXPECT_EQ(instance_counts(s), std::vector<std::size_t>(5, 5));
    // The second copy stands at x 5, turned a quarter about z.
    const Point3f p = point_to_world(s.objects[1].transform, {1, 0, 0});
    // The rotation is applied before the translation: (1, 0, 0) turns to (0, 1, 0) and then moves
    // to (5, 1, 0). In the opposite order the point would end at (0, 6, 0).
    EXPECT_NEAR(p.x, 5.0f, 1e-5f);
    EXPECT_NEAR(p.y, 1.0f, 1e-5f);
}

// Sharing needs the same file read in the same way. Any option that changes how the file is read,
// such as "unit" or "split" here, makes a separate mesh, even when the path is equal.
TEST_F(SceneDir, ObjectsNamingOneFileShareItsMeshAndOthersOwnTheirs) {
    SceneDescription s;
    std::string err;
    ASSERT_TRUE(load(R"({"objects": [
        {"mesh": "cube.obj", "label": 1},
        {"mesh": "parts.obj"},
        {"mesh": "cube.obj", "label": 2, "transform": {"translate": [3, 0, 0]}},
        {"mesh": "cube.obj", "unit": "m"},
        {"mesh": "parts.obj", "split": "nodes"}
    ]})",
                     &s, &err))
        << err;
    ASSERT_EQ(s.objects.size(), 5u);
    // Entries 0 and 2 read the file alike; 3 reads it in metres, and the two
    // reads of parts.obj differ in "split": those three own their meshes.
    ASSERT_NE(s.objects[0].shared, nullptr);
    EXPECT_EQ(s.objects[0].shared, s.objects[2].shared);
    for (std::size_t i : {1, 3, 4}) {
        EXPECT_EQ(s.objects[i].shared, nullptr) << i;
        EXPECT_EQ(s.objects[i].mesh.triangle_count(), 12u) << i;
    }
    // The result has one number per object: entries 0 and 2 each report the two users of their
    // mesh, and an object that owns its mesh reports 1.
    EXPECT_EQ(instance_counts(s), (std::vector<std::size_t>{2, 1, 2, 1, 1}));
    // geometry() has to work for an object without a shared mesh too; here it must give the
    // object's own one.
    EXPECT_EQ(s.objects[3].geometry().triangle_count(), 12u);
    // Afterwards code that reads only the object's own mesh sees the triangles of every object,
    // including those that had an empty mesh and a shared pointer before.
    own_shared_meshes(&s);
    for (const SceneObject& o : s.objects) {
        EXPECT_EQ(o.shared, nullptr);
        EXPECT_EQ(o.mesh.triangle_count(), 12u);
    }
}

TEST_F(SceneDir, FaultyInstancesEntriesNameTheEntryAndWhatIsWrong) {
    // Each text has one fault, and the expected message starts with the path to it, counting
    // entries, transforms and labels from 0. An empty {} is a valid transform, so it serves as
    // filler where the fault lies elsewhere.
    const struct {
        std::string text;
        const char* expect;
    } cases[] = {
        {R"({"instances": [{"mesh": "missing.obj", "transforms": [{}]}]})",
         "instances[0].mesh: cannot read"},
        {R"({"instances": [{"mesh": "cube.obj", "transforms": [{}, {"translate": [1, 2]}]}]})",
         "instances[0].transforms[1].translate: expected an array of 3 numbers"},
        {R"({"instances": [{"mesh": "cube.obj", "transforms": [{"scale": [1, 0, 1]}]}]})",
         "instances[0].transforms[0]: the transform is singular"},
        {R"({"instances": [{"mesh": "cube.obj", "transforms": [{"shear": 1}]}]})",
         "instances[0].transforms[0].shear: unknown key"},
        {R"({"instances": [{"mesh": "cube.obj"}]})", "instances[0].transforms: expected an array"},
        {R"({"instances": [{"mesh": "cube.obj", "transforms": []}]})",
         "instances[0].transforms: expected an array"},
        {R"({"instances": [{"mesh": "cube.obj", "transforms": [{}], "labels": [1, 2]}]})",
         "instances[0].labels: 2 labels for 1 transforms"},
        {R"({"instances": [{"mesh": "cube.obj", "transforms": [{}], "labels": [-1]}]})",
         "instances[0].labels[0]: expected a non-negative integer"},
        {R"({"instances": [{"mesh": "cube.obj", "transforms": [{}], "split": "nodes"}]})",
         "instances[0].split: unknown key"},
        {R"({"instances": [{"mesh": "builtin:facade", "transforms": [{}]}]})",
         "instances[0].mesh: \"builtin:facade\" cannot be instanced"},
        {R"({"instances": {"mesh": "cube.obj"}})", "instances: expected an array"},
        {R"({"instances": [{"transforms": [{}]}]})", "instances[0].mesh: expected the mesh"},
    };
    for (const auto& c : cases) {
        SceneDescription s;
        std::string err;
        EXPECT_FALSE(load(c.text, &s, &err)) << c.text;
        // The search text begins with the scene file's name, so the path to the fault must follow
        // it directly. The directory before it and the wording after the expected part are left
        // open.
        EXPECT_NE(err.find("s.json: " + std::string(c.expect)), std::string::npos)
            << c.text << "\n" << err;
    }
}

// The limit counts the instances of every entry together.
TEST_F(SceneDir, InstancesPastTheLimitAreRefusedBeforeAnyIsPlaced) {
    // The literal already holds one {}, and the loop starts at 1, so the first entry ends with
    // exactly kMaxInstances transforms.
    std::string over = R"({"instances": [{"mesh": "cube.obj", "transforms": [{})";
    for (std::size_t i = 1; i < kMaxInstances; ++i) over += ",{}";
    // Taken before the second entry is added: this text closes the list at the limit, while the
    // other goes on to place one instance more.
    const std::string at_limit = over + "]}]}";
    over += R"(]}, {"mesh": "cube.obj", "transforms": [{}]}]})";
    SceneDescription s;
    std::string err;
    EXPECT_FALSE(load(over, &s, &err));
    EXPECT_NE(err.find("instances[1].transforms: 1 transforms: a scene places at most 1000000 "
                       "instances (1000000 before this entry)"),
              std::string::npos)
        << err;
    // The limit itself is allowed. The same scene and error string are used again after the
    // refused load.
    ASSERT_TRUE(load(at_limit, &s, &err)) << err;
    EXPECT_EQ(s.objects.size(), kMaxInstances);
}

// A glTF placing its triangle twice through EXT_mesh_gpu_instancing: the
// importer reads the mesh once, and loading says so instead of rendering one
// copy silently.
TEST_F(SceneDir, GpuInstancingInGltfIsNamedInAWarning) {
    // Buffer: the triangle's three positions, then the two instances' translations.
    std::ofstream(dir / "gpu.gltf") << R"({
      "asset": {"version": "2.0"},
      "extensionsUsed": ["EXT_mesh_gpu_instancing"],
      "buffers": [{"byteLength": 60, "uri": "data:application/octet-stream;base64,)"
                                    "AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAAAAAAAAAAAAAA"
                                    "AAAAAACgQAAAAAAAAAAA"
                                    R"("}],
      "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36},
                      {"buffer": 0, "byteOffset": 36, "byteLength": 24}],
      "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                     "min": [0, 0, 0], "max": [1, 1, 0]},
                    {"bufferView": 1, "componentType": 5126, "count": 2, "type": "VEC3"}],
      "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
      "nodes": [{"mesh": 0, "extensions": {"EXT_mesh_gpu_instancing":
                                            {"attributes": {"TRANSLATION": 1}}}}],
      "scenes": [{"nodes": [0]}], "scene": 0})";
    SceneDescription s;
    std::string err;
    ASSERT_TRUE(load(R"({"objects": [{"mesh": "gpu.gltf"}]})", &s, &err)) << err;
    // The node asks for two copies, but one object with one triangle is what the loader gives,
    // which is why the warning matters.
    ASSERT_EQ(s.objects.size(), 1u);
    EXPECT_EQ(s.objects[0].geometry().triangle_count(), 1u);
    // Other warnings may stand in the list as well; it is enough that one of them names the
    // object, the file and the extension.
    bool named = false;
    for (const std::string& w : s.warnings)
        named |= w.find("objects[0] ('gpu.gltf'): the file places meshes with "
                        "EXT_mesh_gpu_instancing, which is not read") != std::string::npos;
    EXPECT_TRUE(named) << ::testing::PrintToString(s.warnings);
}

// A height field with vertex normals of its own, so that hits interpolate them.
TriangleMesh bumpy_grid(int n) {
    // Vertices are stored row by row, (n + 1) * (n + 1) of them, with one normal each. n must be
    // at least 1, because the coordinates are divided by it. For n = 16 there are 289 vertices and
    // 512 triangles.
    TriangleMesh m;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const float x = float(i) / n, y = float(j) / n;
            const float z = 0.1f * std::sin(6 * x) * std::cos(5 * y);
            m.positions.push_back({x, y, z});
            // These are the slopes of z along x and y: 0.1 * 6 = 0.6 and 0.1 * -5 = -0.5. The
            // normal of a height field is then (-dx, -dy, 1), scaled to unit length.
            const float dx = 0.6f * std::cos(6 * x) * std::cos(5 * y);
            const float dy = -0.5f * std::sin(6 * x) * std::sin(5 * y);
            m.normals.push_back(normalize(Normal3f{-dx, -dy, 1}));
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // The cell's corners: a and b on row j, c and d above them on the next row. With n =
            // 16, i = 0 and j = 1 they are 17, 18, 34 and 35. Both triangles run counter-clockwise
            // seen from +z, on the side the vertex normals point to.
            const std::uint32_t a = std::uint32_t(j * (n + 1) + i), b = a + 1,
                                c = a + std::uint32_t(n + 1), d = c + 1;
            m.indices.insert(m.indices.end(), {a, b, d, a, d, c});
        }
    return m;
}

// The same placements as world-space copies and as instances of one mesh.
void copies_and_instances(SceneDescription* copies, SceneDescription* instances) {
    const TriangleMesh grid = bumpy_grid(16);
    const auto shared = std::make_shared<const TriangleMesh>(grid);
    const Matrix4f placements[] = {
        Matrix4f{},
        multiply(translate({3, 0, 0}), rotate_xyz_degrees({10, 0, 37})),
        multiply(translate({0, 3, 0.5f}), scale({2, 0.5f, 3})),
        multiply(translate({3, 3, 0}), scale({-1, 1, 1})),  // mirrored: the winding turns
        multiply(translate({-2000, 1500, 0}), scale({1.5f, 1.5f, 1.5f})),
    };
    // Labels start at 1 and follow the object order, so the label is the object's index plus one;
    // the comparison below relies on that.
    std::uint32_t label = 1;
    for (const Matrix4f& m : placements) {
        SceneObject o;
        ASSERT_TRUE(make_transform(m, &o.transform));
        o.label = label++;
        o.mesh = grid;
        copies->objects.push_back(o);
        // The same object is used for both scenes, so transform and label cannot differ. Its own
        // mesh is emptied first, leaving the shared pointer as the only source of triangles.
        o.mesh = TriangleMesh();
        o.shared = shared;
        instances->objects.push_back(o);
    }
}

// Embree intersects an instance in object space, so distances and
// barycentrics round differently from a world-space copy; the normals are
// made with the copy's arithmetic. Both stay within a few float steps.
TEST(RaySceneInstances, HitsAgreeWithWorldSpaceCopies) {
    SceneDescription copies, instances;
    copies_and_instances(&copies, &instances);
    RayScene a, b;
    std::string err;
    ASSERT_TRUE(a.build(copies, &err)) << err;
    ASSERT_TRUE(b.build(instances, &err)) << err;
    // Makes sure that the two scenes really take the two different paths; otherwise the comparison
    // would prove nothing.
    EXPECT_TRUE(b.is_instance(0));
    EXPECT_FALSE(a.is_instance(0));
    int hits = 0;
    float worst_t = 0, worst_point = 0, worst_normal = 0;
    // One target on or near each placement, in the order of the placements.
    const Point3f targets[] = {{0.5f, 0.5f, 0}, {3.5f, 0.5f, 0}, {1, 3.6f, 0.5f},
                               {2.5f, 3.5f, 0}, {-1999, 1501, 0}};
    for (const Point3f& target : targets)
        for (int k = 0; k < 400; ++k) {
            // k runs through a 20 by 20 pattern of offsets from -0.40 to 0.36 in steps of 0.04.
            // Rays at its border may pass beside the surface; those must miss in both scenes.
            const float dx = 0.04f * float(k % 20 - 10), dy = 0.04f * float(k / 20 - 10);
            const Point3f aim{target.x + dx, target.y + dy, target.z};
            // The origin is 10 above the target and shifted sideways, so the rays arrive at a
            // slant and small errors in distance also move the point in x and y.
            const Point3f org{aim.x - 3, aim.y + 2, aim.z + 10};
            const Vec3f dir = normalize(aim - org);
            Hit ha, hb;
            const bool got_a = a.intersect(org, dir, 0, 1e30f, nullptr, &ha);
            const bool got_b = b.intersect(org, dir, 0, 1e30f, nullptr, &hb);
            ASSERT_EQ(got_a, got_b) << target.x << " " << k;
            if (!got_a) continue;
            ++hits;
            // A ray through a shared edge may take either triangle.
            if (ha.geom != hb.geom || ha.prim != hb.prim) {
                EXPECT_EQ(ha.geom, hb.geom);
                EXPECT_NEAR(ha.t, hb.t, 1e-4f * ha.t);
                continue;
            }
            // Errors against the coordinates' size: 4e-6 is 32 float steps.
            const float size = std::fmax(1.0f, std::fmax(std::fabs(ha.point.x),
                                                         std::fabs(ha.point.y)));
            // Float steps grow with the coordinate. Near x = -2000 one step is about 1.2e-4, so an
            // absolute bound fit for the placements near the origin would be too tight there.
            worst_t = std::fmax(worst_t, std::fabs(ha.t - hb.t) / size);
            worst_point = std::fmax(worst_point, length(ha.point - hb.point) / size);
            worst_normal = std::fmax(worst_normal, 1 - dot(ha.normal, to_vec(hb.normal)));
            // A geometric normal belongs to the whole triangle, so a rounded hit point is no
            // excuse for a difference and equality is exact. For the mirrored placement this also
            // checks that both scenes turn the normal to the same side.
            EXPECT_EQ(ha.normal_geom.x, hb.normal_geom.x);
            EXPECT_EQ(ha.normal_geom.y, hb.normal_geom.y);
            EXPECT_EQ(ha.normal_geom.z, hb.normal_geom.z);
            EXPECT_EQ(b.object(hb.geom).label, hb.geom + 1);
        }
    // With 2000 rays in all, this keeps the bounds below from passing merely because few rays hit
    // and the worst values stayed at 0.
    EXPECT_GT(hits, 1500);
    EXPECT_LE(worst_t, 4e-6f);
    EXPECT_LE(worst_point, 4e-6f);
    EXPECT_LE(worst_normal, 1e-6f);
    std::printf("instances against copies: %d hits; distance %.2g and point %.2g of the "
                "coordinates' size; normal 1 - cos %.2g\n",
                hits, double(worst_t), double(worst_point), double(worst_normal));
}

// A probe starting on an instance's triangle skips that triangle only: the
// same triangle of another instance of the mesh is still found.
TEST(RaySceneInstances, ExcludingATriangleNamesTheInstance) {
    SceneDescription d;
    // A thin box with its bottom at 0 and its top at 0.01; the second instance therefore spans z 2
    // to 2.01.
    const auto quad = std::make_shared<const TriangleMesh>(make_box({0, 0, 0}, {1, 1, 0.01f}));
    for (float z : {0.0f, 2.0f}) {
        SceneObject o;
        ASSERT_TRUE(make_transform(translate({0, 0, z}), &o.transform));
        o.shared = quad;
        d.objects.push_back(o);
    }
    RayScene rs;
    std::string err;
    ASSERT_TRUE(rs.build(d, &err)) << err;
    Hit top, next;
    // From z = 5 down to the upper top face at 2.01 is 2.99. The point (0.3, 0.6) lies on neither
    // diagonal of the square, so exactly one triangle of the face is hit.
    ASSERT_TRUE(rs.intersect({0.3f, 0.6f, 5}, {0, 0, -1}, 0, 1e30f, nullptr, &top));
    EXPECT_EQ(top.geom, 1u);
    EXPECT_NEAR(top.t, 2.99f, 1e-5f);
    // From the top face of instance 1 downwards, skipping the
    // triangle it started on, the next hit is instance 1's bottom face.
    const PrimitiveRef self{top.geom, top.prim};
    // The ray starts on the triangle with a near distance of 0, so the exclusion is what keeps it
    // from finding its own start. The face below is 0.01 away.
    ASSERT_TRUE(rs.intersect(top.point, {0, 0, -1}, 0, 1e30f, &self, &next));
    EXPECT_EQ(next.geom, 1u);
    EXPECT_NE(next.prim, top.prim);
    EXPECT_NEAR(next.t, 0.01f, 1e-5f);
    // The bottom instance's copy of the skipped triangle is not skipped.
    const PrimitiveRef other{1, top.prim};
    // The ray starts between the two boxes and meets the lower one's top face, which has the same
    // triangle number as the excluded one. Comparing that number without the instance would skip
    // it and report a different triangle.
    ASSERT_TRUE(rs.intersect({0.3f, 0.6f, 1}, {0, 0, -1}, 0, 1e30f, &other, &next));
    EXPECT_EQ(next.geom, 0u);
    EXPECT_EQ(next.prim, top.prim);
}

}  // namespace
}  // namespace pv
