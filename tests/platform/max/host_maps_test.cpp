// The host's texture maps: evaluation, cloning, persistence and their
// mental ray translation.
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <cstdio>
#include <filesystem>

#include "max/param_block2.h"
#include "maxhost/class_directory.h"
#include "maxhost/host_texmaps.h"
#include "maxhost/mr_translation.h"
#include "maxhost/scene_maps_io.h"
#include "maxhost/simple_shade_context.h"

namespace {

using namespace maxhost;

// Maps are created from their class descriptors, configured through parameter block 0, and then
// evaluated, saved and reloaded, or translated into a renderer node. The tests put each new map
// straight into a RefHolder, whose reference keeps it alive until the test ends. Where a map is
// evaluated, Update runs after its parameters are set and before the first Eval call. The cast
// below is unchecked, so the descriptor must be one that creates a texture map.
Texmap* Make(ClassDesc2* cd) {
    return static_cast<Texmap*>(cd->Create(FALSE));
}

TEST(HostMaps, ColorAndNoiseEvaluateAfterUpdate) {
    RefHolder color(Make(GetColorTexDesc()));
    auto* c = static_cast<Texmap*>(color.Get());
    c->GetParamBlock(0)->SetValue(color_param::kColor, 0, AColor(0.1f, 0.2f, 0.3f, 1.0f));
    Interval iv = FOREVER;
    c->Update(0, iv);
    SimpleShadeContext sc;
    EXPECT_EQ(c->EvalColor(sc), AColor(0.1f, 0.2f, 0.3f, 1.0f));

    RefHolder noise(Make(GetNoiseTexDesc()));
    auto* n = static_cast<Texmap*>(noise.Get());
    n->Update(0, iv);
    // The bounds start reversed, so the first sample within 0 to 1 sets both; a first value of 0.4
    // gives lo = hi = 0.4. A value outside that range still moves one bound and fails a check
    // below.
    float lo = 1.0f, hi = 0.0f;
    for (int i = 0; i < 64; ++i) {
        // Unequal fractional steps carry the samples along a slanted line, up to x = 459.9, so
        // they do not all hit the same place in a repeating cell.
        sc.pObj = Point3(i * 7.3f, i * 3.1f, i * 1.7f);
        float v = n->EvalMono(sc);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_GE(lo, 0.0f);
    EXPECT_LE(hi, 1.0f);
    EXPECT_GT(hi - lo, 0.2f);  // a pattern, not a constant
}

TEST(HostMaps, BitmapReadsTheImageWithTiling) {
    const std::string path =
        (std::filesystem::temp_directory_path() / "pv_host_bitmap_test.png").string();
    {
        // The writer lives in its own scope, so the file is closed and complete before the map
        // reads it.
        auto out = OIIO::ImageOutput::create(path);
        ASSERT_TRUE(out);
        OIIO::ImageSpec image_spec(2, 1, 3, OIIO::TypeDesc::UINT8);
        ASSERT_TRUE(out->open(path, image_spec));
        const unsigned char px[6] = {255, 0, 0, 0, 0, 255};  // red | blue
        ASSERT_TRUE(out->write_image(OIIO::TypeDesc::UINT8, px));
        out->close();
    }
    RefHolder h(Make(GetBitmapTexDesc()));
    auto* b = static_cast<Texmap*>(h.Get());
    b->GetParamBlock(0)->SetValue(bitmap_param::kFilename, 0, path.c_str());
    Interval iv = FOREVER;
    b->Update(0, iv);
    SimpleShadeContext sc;
    // In an image two pixels wide, u = 0.25 is the centre of the left pixel, away from the border
    // where filtering could mix in blue.
    sc.uvw = Point3(0.25f, 0.5f, 0.0f);
    AColor left = b->EvalColor(sc);
    EXPECT_NEAR(left.r, 1.0f, 1e-3f);
    EXPECT_NEAR(left.b, 0.0f, 1e-3f);
    // 1.75 wraps to 0.75, the centre of the right, blue pixel.
    sc.uvw = Point3(1.75f, 0.5f, 0.0f);  // repeats
    AColor right = b->EvalColor(sc);
    EXPECT_NEAR(right.b, 1.0f, 1e-3f);
    std::remove(path.c_str());
}

TEST(HostMaps, SaveAndLoadRestoreEveryParameter) {
    ClassDirectory classes;
    RefHolder h(Make(GetNoiseTexDesc()));
    auto* n = static_cast<Texmap*>(h.Get());
    n->SetName("Grime");
    IParamBlock2* pb = n->GetParamBlock(0);
    pb->SetValue(noise_param::kSize, 0, 12.5f);
    // SetKey adds a key directly, without animate mode, so the saved record has to hold an
    // animation as well as plain values.
    pb->SetKey(noise_param::kColor1, 0, PB2Value::Colour(AColor(0, 0, 0, 1)));
    pb->SetKey(noise_param::kColor1, 960, PB2Value::Colour(AColor(1, 0.5f, 0, 1)));
    const nlohmann::json saved = SaveMap(n);

    std::string err;
    std::vector<std::string> warnings;
    // Going through dump() and parse() tests the record as text, where number formatting could
    // lose precision, and not just as an object in memory.
    RefHolder back(LoadMap(nlohmann::json::parse(saved.dump()), classes, &warnings, &err));
    ASSERT_NE(back.Get(), nullptr) << err;
    EXPECT_TRUE(warnings.empty());
    auto* m = static_cast<Texmap*>(back.Get());
    EXPECT_EQ(m->GetName(), "Grime");
    EXPECT_FLOAT_EQ(m->GetParamBlock(0)->GetFloat(noise_param::kSize), 12.5f);
    EXPECT_EQ(m->GetParamBlock(0)->NumKeys(noise_param::kColor1), 2);
    // Time 480 is halfway between the keys at 0 and 960, so (0, 0, 0) and (1, 0.5, 0) blend to
    // (0.5, 0.25, 0).
    EXPECT_EQ(m->GetParamBlock(0)->GetAColor(noise_param::kColor1, 480), AColor(0.5f, 0.25f, 0, 1));
    // Saving the loaded map again must give the same record, which also covers parameters not
    // checked one by one above.
    EXPECT_EQ(SaveMap(m), saved);
}

TEST(HostMaps, LoadReportsUnknownClassesAndSkipsUnknownNames) {
    ClassDirectory classes;
    std::string err;
    // An unknown class is an error: the result is null and err says why.
    nlohmann::json bad = {{"class", {1u, 2u}}, {"blocks", nlohmann::json::array()}};
    EXPECT_EQ(LoadMap(bad, classes, nullptr, &err), nullptr);
    EXPECT_NE(err.find("unknown map class"), std::string::npos) << err;

    RefHolder h(Make(GetColorTexDesc()));
    nlohmann::json rec = SaveMap(static_cast<Texmap*>(h.Get()));
    // An undeclared parameter name is milder: the map still loads, and one warning quotes the
    // name.
    rec["blocks"][0]["params"]["Colour"] = 1;
    std::vector<std::string> warnings;
    RefHolder back(LoadMap(rec, classes, &warnings, &err));
    ASSERT_NE(back.Get(), nullptr) << err;
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("\"Colour\""), std::string::npos);
}

TEST(HostMaps, TranslateToTheRenderersBuiltInShaders) {
    RegisterHostShaderDeclarations();
    RefHolder h(Make(GetNoiseTexDesc()));
    auto* n = static_cast<Texmap*>(h.Get());
    n->GetParamBlock(0)->SetValue(noise_param::kSize, 0, 20.0f);
    Interval valid = FOREVER;
    std::string err;
    auto node = TranslateMapTree(n, 0, valid, &err);
    ASSERT_TRUE(node) << err;
    EXPECT_EQ(node->declaration, "noise3d");
    // The values are checked by index, so their order is part of what this test fixes: Size first,
    // Color B last.
    ASSERT_EQ(node->values.size(), 3u);
    EXPECT_EQ(node->values[0].name, "Size");
    EXPECT_FLOAT_EQ(node->values[0].value.f, 20.0f);
    EXPECT_EQ(node->values[2].name, "Color B");
    // Color B was not set here, so white is the parameter's default passing through the
    // translation.
    EXPECT_EQ(node->values[2].value.c, AColor(1, 1, 1, 1));
}

}  // namespace
