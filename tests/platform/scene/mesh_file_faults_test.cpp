// Mesh files that assimp's readers crash on, over-read, hang on or believe
// too much: each is refused with a message naming what is wrong, and a file
// the importer cannot finish within its limits fails alone.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pv/mesh_import.h"

namespace pv {
namespace {

namespace fs = std::filesystem;

// The process id in the name keeps test programs that run at the same time out of each other's
// files. Tests within one process get the same directory, and create_directories accepts one that
// already exists, so each test makes it on entry and removes it at its end.
fs::path temp_dir() {
    fs::path d = fs::temp_directory_path() / ("pv_mesh_faults_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
}

// Packs the values as raw 4-byte floats in the host's byte order. On a little-endian machine that
// is the layout glTF buffers and binary_little_endian PLY bodies need.
std::string floats(std::initializer_list<float> v) {
    std::string s(v.size() * 4, '\0');
    std::size_t k = 0;
    for (float f : v) std::memcpy(&s[4 * k++], &f, 4);
    return s;
}

// base64 of three positions (36 bytes) and one normal (12 bytes).
std::string triangle_and_one_normal_uri() {
    // Twelve floats make 48 bytes, a multiple of 3, so the loop below reads whole groups only and
    // the base64 text needs no '=' padding: 16 groups become 64 characters.
    const std::string b = floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1});
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out = "data:application/octet-stream;base64,";
    for (std::size_t i = 0; i < b.size(); i += 3) {
        // The casts to unsigned char matter because 1.0f holds the byte 0x80, which a signed char
        // would extend into the higher bits. The group 00 00 80 gives v = 128, whose 6-bit digits
        // are 0, 0, 2, 0, hence "AACA".
        const unsigned v = unsigned(static_cast<unsigned char>(b[i])) << 16 |
                           unsigned(static_cast<unsigned char>(b[i + 1])) << 8 |
                           unsigned(static_cast<unsigned char>(b[i + 2]));
        for (int s = 18; s >= 0; s -= 6) out += k[(v >> s) & 63];
    }
    return out;
}

// A glTF 1.0 file: three positions; `normals` elements of NORMAL (0: none);
// `positions` elements claimed for POSITION.
std::string gltf1(int positions, int normals) {
    // The accessor "n" is written even when normals is 0, but then no attribute refers to it. With
    // 3 positions and 1 normal the data fills the view exactly (36 + 12 = 48 bytes), so the
    // differing counts are the only fault. With 300 positions the accessor would need 3600 bytes.
    std::string attrs = "\"POSITION\":\"p\"";
    if (normals > 0) attrs += ",\"NORMAL\":\"n\"";
    return R"({"asset":{"version":"1.0"},
 "buffers":{"b":{"uri":")" + triangle_and_one_normal_uri() + R"(","byteLength":48}},
 "bufferViews":{"v":{"buffer":"b","byteOffset":0,"byteLength":48}},
 "accessors":{"p":{"bufferView":"v","byteOffset":0,"componentType":5126,"count":)" +
           std::to_string(positions) + R"(,"type":"VEC3"},
              "n":{"bufferView":"v","byteOffset":36,"componentType":5126,"count":)" +
           std::to_string(normals) + R"(,"type":"VEC3"}},
 "meshes":{"m":{"primitives":[{"attributes":{)" + attrs + R"(},"mode":4}]}},
 "nodes":{"nd":{"meshes":["m"]}},"scenes":{"s":{"nodes":["nd"]}},"scene":"s"})";
}

// The counts are only what the header claims. The caller appends the body, so the two can disagree
// on purpose.
std::string ply_header(const std::string& format, long vertices, long faces) {
    return "ply\nformat " + format + " 1.0\nelement vertex " + std::to_string(vertices) +
           "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
           std::to_string(faces) + "\nproperty list uchar int vertex_indices\nend_header\n";
}

// Builds a binary glTF 2 file with a single JSON chunk. `claimed` is written as the chunk's length
// without regard to json.size(), so a test can make that one field lie.
std::string glb(const std::string& json, std::uint32_t claimed) {
    std::string s = "glTF";
    // Shifting out the low byte first gives little-endian fields on any host: 4000 becomes A0 0F
    // 00 00.
    auto le = [&s](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
    };
    le(2);
    // The total length stays truthful: 12 bytes of file header, 8 of chunk header, then the text.
    // For "{}" it is 22, while the chunk may claim 4000.
    le(std::uint32_t(20 + json.size()));
    le(claimed);
    s += "JSON";
    return s + json;
}

TEST(MeshFileFaults, MalformedFilesAreRefusedWithTheReason) {
    const fs::path dir = temp_dir();
    // The sizes in the reasons follow from the smallest possible body. An ASCII value takes at
    // least a digit and a separator, so 100000000 vertices of 3 values need 600000000 bytes and
    // one face at least 2 more. In binary, 3 vertices take 36 bytes and 1000 faces at least their
    // count byte each, giving 1036. The buffer view that starts at byte 4 with 36 bytes ends at
    // 40.
    const struct {
        const char* name;
        std::string text;
        const char* reason;  // part of the message; null: the file loads
    } cases[] = {
        {"good.gltf", gltf1(3, 0), nullptr},
        // Read as given, the normals would be an array of one for three vertices.
        {"short-normals.gltf", gltf1(3, 1),
         "mesh 'm' primitive 0: the NORMAL accessor has 1 elements, the POSITION accessor 3"},
        // assimp's glTF 1 reader asserts on it (an abort).
        {"count-beyond-view.gltf", gltf1(300, 0), "more than its buffer view's 48"},
        {"missing-accessor.gltf",
         R"({"asset":{"version":"2.0"},"meshes":[{"primitives":[{"attributes":{"POSITION":4}}]}]})",
         "POSITION names accessor 4, which the file does not have"},
        {"view-beyond-buffer.gltf",
         R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":8}],
             "bufferViews":[{"buffer":0,"byteOffset":4,"byteLength":36}],
             "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}],
             "meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}]})",
         "ends at byte 40, beyond buffer 0 (8 bytes)"},
        {"json-beyond-file.glb", glb("{}", 4000), "more than the file holds"},
        // Deep enough to exhaust the stack of a recursive reader.
        {"deep.gltf",
         R"({"asset":{"version":"2.0"},"extras":)" + std::string(100000, '[') +
             std::string(100000, ']') + "}",
         "invalid JSON: nested deeper than 128 levels"},
        // 188 bytes claiming 100 million vertices: minutes and gigabytes in assimp.
        {"hundred-million.ply", ply_header("ascii", 100000000, 1) + "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
         "needing at least 600000002 bytes, but the file has 27"},
        {"binary-short.ply",
         ply_header("binary_little_endian", 3, 1000) + floats({0, 0, 0, 1, 0, 0, 0, 1, 0}),
         "needing at least 1036 bytes"},
        {"ascii-fits.ply", ply_header("ascii", 3, 1) + "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary stream is destroyed at the end of this statement, so the text is flushed
        // and the file closed before the importer opens it.
        std::ofstream(dir / c.name, std::ios::binary) << c.text;
        MeshImport imp;
        std::string error;
        const bool ok = import_mesh_file((dir / c.name).string(), MeshImportOptions{}, &imp, &error);
        // This must come before the searches below, since std::string::find may not be given a
        // null pointer.
        if (c.reason == nullptr) {
            EXPECT_TRUE(ok) << error;
            continue;
        }
        EXPECT_FALSE(ok);
        // The prefix with the full path is checked apart from the reason, so a message that has
        // the right cause but does not name the file still fails.
        EXPECT_NE(error.find("cannot read mesh '" + (dir / c.name).string() + "': "),
                  std::string::npos)
            << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    fs::remove_all(dir);
}

// The importer's time and memory limits end its child, not the program.
TEST(MeshFileFaults, TheImporterIsStoppedAtItsLimits) {
    const fs::path dir = temp_dir();
    // One valid grid serves both limits and the final import, so a refusal can only come from the
    // options.
    const fs::path big = dir / "grid.ply";
    {
        std::ofstream out(big, std::ios::binary);
        // 400 × 400 gives 160000 vertices, whose positions alone take 1920000 bytes as floats, and
        // 399 × 399 = 159201 quads.
        const int n = 400;
        out << ply_header("ascii", long(n) * n, long(n - 1) * (n - 1));
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) out << x << ' ' << y << " 0\n";
        // Vertices were written row by row, so (x, y) has index y * n + x. Each quad goes round
        // its cell in order; the first is "4 0 1 401 400". Stopping one short in both directions
        // keeps x + 1 and y + 1 inside the grid.
        for (int y = 0; y + 1 < n; ++y)
            for (int x = 0; x + 1 < n; ++x)
                out << "4 " << y * n + x << ' ' << y * n + x + 1 << ' ' << (y + 1) * n + x + 1
                    << ' ' << (y + 1) * n + x << '\n';
    }
    MeshImportOptions slow;
    slow.importer_seconds = 0.001;
    MeshImportOptions small;
    // 1 MiB is less than the grid's positions need by themselves.
    small.importer_bytes = std::uint64_t(1) << 20;
    const struct {
        const char* name;
        MeshImportOptions options;
        const char* reason;
    } cases[] = {
        {"time", slow, "the importer took longer than 0.001 s"},
        {"memory", small, "the importer ran out of memory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeshImport imp;
        std::string error;
        EXPECT_FALSE(import_mesh_file(big.string(), c.options, &imp, &error));
        // The whole message is compared here, so text added after the reason would fail too.
        EXPECT_EQ(error, "cannot read mesh '" + big.string() + "': " + c.reason);
    }
    MeshImport imp;
    std::string error;
    // With default options the same file loads, which also shows that the two stopped imports left
    // this process able to import again.
    ASSERT_TRUE(import_mesh_file(big.string(), MeshImportOptions{}, &imp, &error)) << error;
    // Each quad becomes two triangles, 318402 in all.
    EXPECT_EQ(imp.parts.at(0).mesh.triangle_count(), std::size_t(2 * 399 * 399));
    fs::remove_all(dir);
}

// Equal to the bit (an empty array may have no storage to compare).
template <class T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b) {
    // Comparing bytes tells 0.0 from -0.0 and accepts a NaN that has the same bits, neither of
    // which == would do. T must have no padding, whose bytes could differ between equal values.
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// The child's answer is the very import the process would make itself.
TEST(MeshFileFaults, AChildImportEqualsOneInProcess) {
    const fs::path tower = fs::path(PATINOVA_EXAMPLES_DIR) / "tower.glb";
    for (bool split : {false, true}) {
        SCOPED_TRACE(split);
        MeshImportOptions options;
        options.split = split;
        MeshImport child, here;
        std::string error;
        ASSERT_TRUE(import_mesh_file(tower.string(), options, &child, &error)) << error;
        // Nothing else in the options changes between the two imports, so a difference in the
        // results comes from where the importer ran.
        options.importer_in_child = false;
        ASSERT_TRUE(import_mesh_file(tower.string(), options, &here, &error)) << error;
        // This has to stop the test on a mismatch, because the loop below indexes here.parts by
        // the size of child.parts.
        ASSERT_EQ(child.parts.size(), here.parts.size());
        EXPECT_EQ(child.format, here.format);
        EXPECT_EQ(child.scale, here.scale);
        EXPECT_EQ(child.file_up, here.file_up);
        EXPECT_EQ(child.warnings, here.warnings);
        for (std::size_t k = 0; k < child.parts.size(); ++k) {
            const TriangleMesh &a = child.parts[k].mesh, &b = here.parts[k].mesh;
            EXPECT_EQ(child.parts[k].name, here.parts[k].name);
            EXPECT_EQ(a.indices, b.indices);
            ASSERT_EQ(a.positions.size(), b.positions.size());
            ASSERT_EQ(a.normals.size(), b.normals.size());
            ASSERT_EQ(a.uvs.size(), b.uvs.size());
            EXPECT_TRUE(same_bits(a.positions, b.positions));
            EXPECT_TRUE(same_bits(a.normals, b.normals));
            EXPECT_TRUE(same_bits(a.uvs, b.uvs));
        }
    }
}

}  // namespace
}  // namespace pv
