// The texture-space pieces of a bake: the texel camera, the atlas, the
// padding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>

#include "pv/facade_scene.h"
#include "pv/mesh_import.h"
#include "pv/vertex_normals.h"
#include "pv/ray_scene.h"
#include "pv/texel_camera.h"
#include "pv/texture_padding.h"
#include "pv/uv_atlas.h"

namespace {

using pv::Normal3f;
using pv::Point3f;

// A 100 x 100 square in the plane y = 0 facing -y, texture u along x and
// v along z: texture point (u, v) is the surface point (100 u, 0, 100 v).
// Triangles 0 and 1 split it along its diagonal.
pv::TriangleMesh square() {
    pv::TriangleMesh m;
    m.positions = {{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}};
    m.normals.assign(4, Normal3f{0, -1, 0});
    m.uvs = {0, 0, 1, 0, 1, 1, 0, 1};
    m.indices = {0, 2, 1, 0, 3, 2};  // wound to face -y
    return m;
}

bool make_camera(const pv::TriangleMesh& m, int w, int h, pv::TexelCamera* cam,
                 std::string* error) {
    std::vector<Normal3f> faces;
    for (std::size_t t = 0; t < m.triangle_count(); ++t) faces.push_back(Normal3f{0, -1, 0});
    return pv::TexelCamera::create(7, m, m.positions, m.normals, faces, m.uvs, w, h, cam, error);
}

TEST(TexelCamera, TexelCentresLandWhereTheirTextureCoordinatesSay) {
    pv::TexelCamera cam;
    std::string error;
    ASSERT_TRUE(make_camera(square(), 4, 2, &cam, &error)) << error;
    // Rows are top first and v points up: texel (x, y)'s centre is
    // u = (x + 0.5) / 4, v = 1 - (y + 0.5) / 2.
    struct Case {
        int x, y;
        float px, pz;
    } cases[] = {{0, 0, 12.5f, 75.0f}, {3, 0, 87.5f, 75.0f}, {0, 1, 12.5f, 25.0f},
                 {2, 1, 62.5f, 25.0f}};
    for (const Case& c : cases) {
        pv::TexelHit th;
        ASSERT_TRUE(cam.sample(c.x, c.y, 0, &th)) << c.x << "," << c.y;
        EXPECT_NEAR(th.hit.point.x, c.px, 1e-3f) << c.x << "," << c.y;
        EXPECT_NEAR(th.hit.point.y, 0.0f, 1e-3f);
        EXPECT_NEAR(th.hit.point.z, c.pz, 1e-3f) << c.x << "," << c.y;
        EXPECT_EQ(th.hit.geom, 7u);
        // The triangle named is the one that covers the point.
        const bool lower = c.px > c.pz;  // below the diagonal: triangle 0
        EXPECT_EQ(th.hit.prim, lower ? 0u : 1u) << c.x << "," << c.y;
        // Seen head-on from the side the face looks at.
        EXPECT_FLOAT_EQ(th.dir.y, 1.0f);
        EXPECT_NEAR(th.org.y, -pv::kTexelEyeDistance, 1e-5f);
        EXPECT_FLOAT_EQ(th.hit.t, pv::kTexelEyeDistance);
        EXPECT_FLOAT_EQ(th.hit.normal.y, -1.0f);
    }
}

TEST(TexelCamera, PointsStayInsideTheirTexelQuarters) {
    std::set<std::pair<float, float>> seen;
    for (int s = 0; s < pv::TexelCamera::samples(); ++s) {
        float fx, fy;
        pv::TexelCamera::sample_position(5, 9, s, &fx, &fy);
        if (s == 0) {
            EXPECT_EQ(fx, 5.5f);
            EXPECT_EQ(fy, 9.5f);
        } else {
            const int q = s - 1;
            EXPECT_GE(fx, 5.0f + 0.5f * (q & 1));
            EXPECT_LT(fx, 5.5f + 0.5f * (q & 1));
            EXPECT_GE(fy, 9.0f + 0.5f * (q >> 1));
            EXPECT_LT(fy, 9.5f + 0.5f * (q >> 1));
        }
        seen.insert({fx, fy});
    }
    EXPECT_EQ(seen.size(), std::size_t(pv::TexelCamera::samples()));
    // Another texel gets other jitter, not the same offsets moved over.
    float a, b, c, d;
    pv::TexelCamera::sample_position(0, 0, 1, &a, &b);
    pv::TexelCamera::sample_position(1, 0, 1, &c, &d);
    EXPECT_FALSE(c - 1.0f == a && d == b);
}

TEST(TexelCamera, TexelsOffTheTrianglesAndOverlapsAndBadInput) {
    pv::TriangleMesh half = square();
    half.indices = {0, 2, 1};  // only the lower right half
    pv::TexelCamera cam;
    std::string error;
    ASSERT_TRUE(make_camera(half, 4, 4, &cam, &error)) << error;
    pv::TexelHit th;
    EXPECT_TRUE(cam.sample(3, 3, 0, &th));   // u 0.875, v 0.125
    EXPECT_FALSE(cam.sample(0, 0, 0, &th));  // u 0.125, v 0.875

    // Two triangles over the same texture space: the first one wins.
    pv::TriangleMesh twice = square();
    twice.indices = {0, 2, 1, 0, 2, 1};
    ASSERT_TRUE(make_camera(twice, 4, 4, &cam, &error));
    ASSERT_TRUE(cam.sample(3, 3, 0, &th));
    EXPECT_EQ(th.hit.prim, 0u);

    struct Bad {
        int w, h;
        float uv;
        const char* says;
    } bad[] = {{0, 4, 0.0f, "texture size"}, {4, 20000, 0.0f, "texture size"},
               {4, 4, std::nanf(""), "not a number"}};
    for (const Bad& b : bad) {
        pv::TriangleMesh m = square();
        m.uvs[3] = b.uv == 0.0f ? m.uvs[3] : b.uv;
        error.clear();
        EXPECT_FALSE(make_camera(m, b.w, b.h, &cam, &error));
        EXPECT_NE(error.find(b.says), std::string::npos) << error;
    }
}

TEST(UvAtlas, OwnCoordinatesAreCheckedForTheUnitSquareOverlapsAndArea) {
    const pv::TriangleMesh good = square();
    EXPECT_EQ(pv::bake_uv_problem(good, good.uvs, 64), "");
    struct Case {
        const char* what;
        std::vector<float> uvs;
        const char* says;
    } cases[] = {
        {"none", {}, "no texture coordinates"},
        {"tiling", {0, 0, 2, 0, 2, 2, 0, 2}, "leave the unit square"},
        {"all zero", {0, 0, 0, 0, 0, 0, 0, 0}, "no area"},
        {"folded", {0, 0, 1, 0, 1, 1, 1, 0.5f}, "overlap"},
    };
    for (const Case& c : cases) {
        const std::string why = pv::bake_uv_problem(good, c.uvs, 64);
        EXPECT_NE(why.find(c.says), std::string::npos) << c.what << ": " << why;
    }
}

// Every texel centre covered at most once, every triangle's area in
// texture space proportional to its area on the surface.
TEST(UvAtlas, FacadeChartsDoNotOverlapAndKeepOneDensity) {
    const pv::SceneDescription facade = pv::make_facade_scene();
    for (const pv::SceneObject& o : facade.objects) {
        pv::TriangleMesh m = o.mesh;
        pv::AtlasReport report;
        std::string error;
        std::vector<float> atlas;
        ASSERT_TRUE(pv::make_uv_atlas(&m, o.transform, 256, 2, &atlas, &report, &error)) << error;
        ASSERT_EQ(m.triangle_count(), o.mesh.triangle_count());
        ASSERT_EQ(atlas.size(), 2 * m.positions.size());
        EXPECT_EQ(pv::bake_uv_problem(m, atlas, 256), "") << o.name;
        // Split vertices keep the object's own coordinates and positions.
        for (std::size_t c = 0; c < m.indices.size(); ++c) {
            const std::uint32_t a = m.indices[c], b = o.mesh.indices[c];
            ASSERT_EQ(m.uvs[2 * a], o.mesh.uvs[2 * b]);
            ASSERT_EQ(m.uvs[2 * a + 1], o.mesh.uvs[2 * b + 1]);
            ASSERT_EQ(m.positions[a].x, o.mesh.positions[b].x);
        }
        m.uvs = atlas;
        // Long thin objects (the string course: 16 m by 10 cm) fill little.
        EXPECT_GT(report.fill, 0.03) << o.name;
        std::printf("%s: %zu charts, fill %.3f\n", o.name.c_str(), report.charts, report.fill);
        EXPECT_LE(report.fill, 1.0) << o.name;
        for (std::size_t t = 0; t < m.triangle_count(); ++t) {
            const std::uint32_t* i = &m.indices[3 * t];
            const pv::Point3f a = pv::point_to_world(o.transform, m.positions[i[0]]);
            const pv::Point3f b = pv::point_to_world(o.transform, m.positions[i[1]]);
            const pv::Point3f c = pv::point_to_world(o.transform, m.positions[i[2]]);
            const double area = 0.5 * pv::length(pv::cross(b - a, c - a));
            const double du1 = m.uvs[2 * i[1]] - m.uvs[2 * i[0]], dv1 = m.uvs[2 * i[1] + 1] - m.uvs[2 * i[0] + 1];
            const double du2 = m.uvs[2 * i[2]] - m.uvs[2 * i[0]], dv2 = m.uvs[2 * i[2] + 1] - m.uvs[2 * i[0] + 1];
            const double texels = 0.5 * std::fabs(du1 * dv2 - du2 * dv1) * 256.0 * 256.0;
            const double expect = area * report.texels_per_unit * report.texels_per_unit;
            EXPECT_NEAR(texels, expect, 1e-3 * expect + 1e-3) << o.name << " triangle " << t;
        }
    }
}

TEST(UvAtlas, ChartsThatCannotFitAndEmptyMeshesAreRefused) {
    pv::TriangleMesh m = pv::make_box({0, 0, 0}, {1, 1, 1});
    pv::AtlasReport report;
    std::string error;
    std::vector<float> atlas;
    EXPECT_FALSE(pv::make_uv_atlas(&m, pv::Transform(), 16, 8, &atlas, &report, &error));
    EXPECT_NE(error.find("do not fit"), std::string::npos) << error;
    pv::TriangleMesh empty;
    EXPECT_FALSE(pv::make_uv_atlas(&empty, pv::Transform(), 64, 1, &atlas, &report, &error));
    EXPECT_NE(error.find("no triangles"), std::string::npos) << error;
}

TEST(TexturePadding, FillsABandFromTheNearestTexelsAndNoFarther) {
    const int w = 8, h = 1;
    std::vector<pv::Color4f> c(w);
    std::vector<std::uint8_t> filled(w, 0);
    c[0] = {1, 0, 0, 1};
    filled[0] = 1;
    c[7] = {0, 0, 1, 1};
    filled[7] = 1;
    pv::pad_texture(w, h, 2, &filled, {&c});
    const std::vector<std::uint8_t> band{1, 1, 1, 0, 0, 1, 1, 1};
    EXPECT_EQ(filled, band);
    EXPECT_EQ(c[1].r, 1.0f);
    EXPECT_EQ(c[2].r, 1.0f);
    EXPECT_EQ(c[3].r, 0.0f);  // beyond the band: left as it was
    EXPECT_EQ(c[6].b, 1.0f);
    EXPECT_EQ(c[5].b, 1.0f);
    // A texel between two charts takes the mean of both.
    std::vector<pv::Color4f> d{{1, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1}};
    std::vector<std::uint8_t> f{1, 0, 1};
    pv::pad_texture(3, 1, 1, &f, {&d});
    EXPECT_EQ(d[1].r, 0.5f);
    EXPECT_EQ(d[1].b, 0.5f);
}

TEST(TexturePadding, DefaultCoversTheMipLevelsDownTo64) {
    EXPECT_EQ(pv::default_padding(16), 2);
    EXPECT_EQ(pv::default_padding(1024), 16);
    EXPECT_EQ(pv::default_padding(8192), 128);
}

}  // namespace

namespace {

// The second texture coordinate set follows the vertices wherever meshes
// are joined, split or cleaned.
TEST(SecondUvSet, StaysWithItsVerticesThroughAppendSplitsAndCleanUp) {
    pv::TriangleMesh a = pv::make_box({0, 0, 0}, {1, 1, 1});
    for (std::size_t i = 0; i < a.positions.size(); ++i)
        a.uvs1.insert(a.uvs1.end(), {float(i) / 100.0f, 0.5f});
    pv::TriangleMesh b = pv::make_box({2, 0, 0}, {3, 1, 1});  // without a second set
    pv::TriangleMesh joined = a;
    pv::append_mesh(&joined, b);
    ASSERT_EQ(joined.uvs1.size(), 2 * joined.positions.size());
    EXPECT_EQ(joined.uvs1[2 * 3], 0.03f);
    EXPECT_EQ(joined.uvs1[2 * a.positions.size()], 0.0f);  // b's vertices: zeros

    // Normals made with hard edges split the box's shared corners.
    pv::TriangleMesh shared;
    shared.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}};
    shared.indices = {0, 1, 2, 0, 2, 3, 0, 4, 1};  // two faces at a right angle
    shared.uvs1 = {0.1f, 0.1f, 0.2f, 0.2f, 0.3f, 0.3f, 0.4f, 0.4f, 0.5f, 0.5f};
    pv::generate_vertex_normals(&shared, 30.0f);
    ASSERT_GT(shared.positions.size(), 5u);
    ASSERT_EQ(shared.uvs1.size(), 2 * shared.positions.size());
    for (std::size_t c = 0; c < shared.indices.size(); ++c) {
        const std::uint32_t v = shared.indices[c];
        const float expect = 0.1f * float(std::vector<int>{0, 1, 2, 0, 2, 3, 0, 4, 1}[c] + 1);
        EXPECT_FLOAT_EQ(shared.uvs1[2 * v], expect) << c;
    }

    pv::TriangleMesh broken = a;
    broken.uvs1[5] = std::nanf("");
    EXPECT_EQ(pv::sanitize_mesh(&broken).repaired_uvs, 1u);
    EXPECT_EQ(broken.uvs1[5], 0.0f);
    broken.uvs1.pop_back();
    pv::sanitize_mesh(&broken);
    EXPECT_TRUE(broken.uvs1.empty());
}

TEST(SecondUvSet, IsReadFromFilesThatHaveOne) {
    const std::string file = "/usr/share/assimp/models/Collada/cube_with_2UVs.DAE";
    if (!std::ifstream(file)) GTEST_SKIP() << "assimp-testmodels is not installed";
    pv::MeshImport imp;
    std::string error;
    ASSERT_TRUE(pv::import_mesh_file(file, pv::MeshImportOptions{}, &imp, &error)) << error;
    const pv::TriangleMesh& m = imp.parts.at(0).mesh;
    ASSERT_EQ(m.uvs1.size(), 2 * m.positions.size());
    EXPECT_NE(m.uvs1, m.uvs);
}

}  // namespace
