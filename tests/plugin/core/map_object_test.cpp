// The map object: creation, sub-map slots, references, clone, reset,
// validity, the fallback colour and its mental ray shader.
#include "max/imr_shader_translation.h"
#include "max/render_global_context.h"
#include "max/shade_context.h"
#include "maxhost/host_texmaps.h"
#include "maxhost/mr_translation.h"
#include "maxhost/simple_shade_context.h"
#include "plugin_fixture.h"

namespace {

using test::Desc;
using test::PluginTest;

// Ids as declared in the block. The types listed in expected_block_table.h decide the accessor:
// kSamples is read with GetInt, the lengths with GetFloat.
constexpr ParamID kRadius = 1, kMaxAt = 123, kSillLength = 128, kSamples = 36, kClean = 32,
                  kDirt = 34, kFalloff = 3, kSpread = 5;

class MapObject : public PluginTest {};

TEST_F(MapObject, NewMapGetsUnitAwareStartValues) {
    // Display units choose the lengths and the renderer chooses the sample count. Metric gives
    // round centimetres; the other two give round inches: 20 in * 2.54 = 50.8 cm, 800 in = 2032 cm
    // and 80 in = 203.2 cm. The first two rows differ only in units and keep 8 samples; the V-Ray
    // row has 64.
    struct Case {
        int display;
        Class_ID renderer;
        float radiusCm, maxAtCm, sillCm;
        int samples;
    } cases[] = {
        {UNITDISP_METRIC, SCANLINE_RENDERER_CLASS_ID, 50.0f, 2000.0f, 200.0f, 8},
        {UNITDISP_US, SCANLINE_RENDERER_CLASS_ID, 50.8f, 2032.0f, 203.2f, 8},
        {UNITDISP_GENERIC, VRAY_RENDERER_CLASS_ID, 50.8f, 2032.0f, 203.2f, 64},
    };
    for (const Case& c : cases) {
        // Units and renderer must be set before NewMap, because the start values are chosen while
        // the map is being created.
        SetUnitDisplayType(c.display);
        GetCOREInterface()->SetCurrentRendererClassID(c.renderer);
        RefHolder h;
        IParamBlock2* pb = NewMap(h)->GetParamBlock(0);
        ASSERT_NE(pb, nullptr);
        EXPECT_NEAR(pb->GetFloat(kRadius), c.radiusCm, 1e-3f) << c.display;
        EXPECT_NEAR(pb->GetFloat(kMaxAt), c.maxAtCm, 1e-2f) << c.display;
        EXPECT_NEAR(pb->GetFloat(kSillLength), c.sillCm, 1e-3f) << c.display;
        EXPECT_EQ(pb->GetInt(kSamples), c.samples) << c.display;
    }
}

// TRUE tells Create that the map is being made for loading, so no parameter block is built. Until
// one is attached, the accessors, Update and Validity all have to cope with its absence; with
// nothing to narrow it, validity stays infinite.
TEST_F(MapObject, MapCreatedForLoadingHasNoBlock) {
    RefHolder h(static_cast<Texmap*>(Desc()->Create(TRUE)));
    auto* m = static_cast<Texmap*>(h.Get());
    EXPECT_EQ(m->GetParamBlock(0), nullptr);
    EXPECT_EQ(m->GetSubTexmap(0), nullptr);
    m->SetSubTexmap(0, nullptr);  // nothing happens without a block
    Interval iv = FOREVER;
    m->Update(0, iv);
    EXPECT_TRUE(m->Validity(0).IsInfinite());
}

TEST_F(MapObject, IdentityAndAnimatableFace) {
    RefHolder h;
    Texmap* m = NewMap(h);
    EXPECT_EQ(m->SuperClassID(), 0xC10u);
    EXPECT_EQ(m->ClassID(), test::kPatinova);
    MSTR name;
    m->GetClassName(name);
    EXPECT_EQ(name, "Patinova2");
    EXPECT_EQ(m->NumSubs(), 1);
    EXPECT_EQ(m->SubAnim(0), m->GetParamBlock(0));
    EXPECT_EQ(m->SubAnim(1), nullptr);
    EXPECT_EQ(m->SubAnimName(0), "Parameters");
    EXPECT_EQ(m->SubAnimName(1), "");
    EXPECT_EQ(m->NumParamBlocks(), 1);
    EXPECT_EQ(m->GetParamBlock(1), nullptr);
    EXPECT_EQ(m->GetParamBlockByID(0), m->GetParamBlock(0));
    EXPECT_EQ(m->GetParamBlockByID(1), nullptr);
    // The block is the map's one reference. Sub-maps are kept as parameters inside the block, so
    // they do not count here.
    EXPECT_EQ(m->NumRefs(), 1);
    EXPECT_EQ(m->GetReference(1), nullptr);
    // The cast matters: with several base classes, the ISubMap part may lie at another address
    // than the Texmap part, and the comparison needs the converted pointer.
    EXPECT_EQ(m->GetInterface(I_SUBMAP), static_cast<ISubMap*>(m));
    EXPECT_NE(m->GetInterface(IMRSHADERTRANSLATION_INTERFACE_ID), nullptr);
    EXPECT_EQ(m->GetInterface(Interface_ID(1, 2)), nullptr);
}

TEST_F(MapObject, SubMapSlotsAndBounds) {
    RefHolder h;
    Texmap* m = NewMap(h);
    EXPECT_EQ(m->NumSubTexmaps(), 13);
    // Slot names are compared exactly, including the two spaces in "Horizontal  Map".
    const char* names[13] = {"Unoccluded Color Map",
                             "Occluded Color Map",
                             "Iradiustexture",
                             "Ifalloff Map",
                             "Ispread Map",
                             "biasX Map",
                             "biasY Map",
                             "biasZ Map",
                             "Horizontal  Map",
                             "Upper Edge Map",
                             "Lower Edge Map",
                             "Hit Map",
                             "Wind Map"};
    const ParamID ids[13] = {33, 35, 2, 4, 6, 11, 13, 15, 17, 19, 21, 89, 114};
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(m->GetSubTexmapSlotName(i), names[i]) << i;
        EXPECT_EQ(m->SubTexmapOn(i), 1);
        // Each slot gets a fresh map, so a slot wired to another slot's parameter would return the
        // wrong pointer. Reading the block by id as well shows that the slot and the parameter are
        // the same storage.
        auto* noise = static_cast<Texmap*>(maxhost::GetNoiseTexDesc()->Create(FALSE));
        m->SetSubTexmap(i, noise);
        EXPECT_EQ(m->GetSubTexmap(i), noise) << i;
        EXPECT_EQ(m->GetParamBlock(0)->GetTexmap(ids[i]), noise) << i;
    }
    // 13 is the first index past the end. Reads outside the range give null or an empty name, and
    // writes must do nothing.
    for (int i : {-1, 13, 100}) {
        EXPECT_EQ(m->GetSubTexmap(i), nullptr);
        EXPECT_EQ(m->GetSubTexmapSlotName(i), "");
        m->SetSubTexmap(i, nullptr);  // ignored
    }
    m->SetSubTexmap(0, nullptr);
    EXPECT_EQ(m->GetSubTexmap(0), nullptr);
}

TEST_F(MapObject, ReferenceZeroTakesOnlyParameterBlocks) {
    RefHolder h;
    Texmap* m = NewMap(h);
    IParamBlock2* pb = m->GetParamBlock(0);
    auto* noise = static_cast<Texmap*>(maxhost::GetNoiseTexDesc()->Create(FALSE));
    // The map refuses the noise texture and so does not hold on to it; this holder keeps it alive
    // for the test and releases it afterwards.
    RefHolder keep(noise);
    EXPECT_NE(m->ReplaceReference(0, noise), REF_SUCCEED);
    EXPECT_EQ(m->GetReference(0), pb);
}

TEST_F(MapObject, CloneOwnsItsOwnBlockAndSubMaps) {
    RefHolder h;
    Texmap* m = NewMap(h);
    m->SetName("Facade");
    auto* noise = static_cast<Texmap*>(maxhost::GetNoiseTexDesc()->Create(FALSE));
    // Slot 3 is the map of parameter 4, next to the falloff value set below, so the clone has both
    // a number and a nested map to carry over.
    m->SetSubTexmap(3, noise);
    m->GetParamBlock(0)->SetValue(kFalloff, 0, 2.5f);
    RemapDir remap;
    RefHolder ch(m->Clone(remap));
    auto* c = static_cast<Texmap*>(ch.Get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetName(), "Facade");
    ASSERT_NE(c->GetParamBlock(0), nullptr);
    EXPECT_NE(c->GetParamBlock(0), m->GetParamBlock(0));
    EXPECT_FLOAT_EQ(c->GetParamBlock(0)->GetFloat(kFalloff), 2.5f);
    ASSERT_NE(c->GetSubTexmap(3), nullptr);
    EXPECT_NE(c->GetSubTexmap(3), noise);
    // Changing the clone on both levels, its own block and its sub-map's block, shows that nothing
    // is shared: the original keeps 2.5, and its noise keeps the size of 50 that it was created
    // with.
    c->GetParamBlock(0)->SetValue(kFalloff, 0, 7.0f);
    c->GetSubTexmap(3)->GetParamBlock(0)->SetValue(maxhost::noise_param::kSize, 0, 1.0f);
    EXPECT_FLOAT_EQ(m->GetParamBlock(0)->GetFloat(kFalloff), 2.5f);
    EXPECT_FLOAT_EQ(noise->GetParamBlock(0)->GetFloat(maxhost::noise_param::kSize), 50.0f);
    ch.Set(nullptr);  // deleting the clone leaves the original whole
    EXPECT_EQ(m->GetSubTexmap(3), noise);
}

// Reset works on the existing block, so pointers to it stay valid, and it goes back to the
// declared defaults rather than the unit-aware start values. Radius therefore becomes 0, not 50 or
// 50.8, and filled slots are emptied.
TEST_F(MapObject, ResetRestoresDeclaredDefaults) {
    RefHolder h;
    Texmap* m = NewMap(h);
    IParamBlock2* pb = m->GetParamBlock(0);
    pb->SetValue(kSamples, 0, 200);
    pb->SetValue(kSpread, 0, -10.0f);
    m->SetSubTexmap(0, static_cast<Texmap*>(maxhost::GetColorTexDesc()->Create(FALSE)));
    m->Reset();
    EXPECT_EQ(m->GetParamBlock(0), pb);
    EXPECT_EQ(pb->GetInt(kSamples), 8);
    EXPECT_FLOAT_EQ(pb->GetFloat(kSpread), 90.0f);
    EXPECT_EQ(pb->GetFloat(kRadius), 0.0f);
    EXPECT_EQ(pb->GetFloat(kMaxAt), 0.0f);
    EXPECT_EQ(pb->GetFloat(kSillLength), 0.0f);
    EXPECT_EQ(m->GetSubTexmap(0), nullptr);
}

TEST_F(MapObject, ChangesRedrawTheChangedControl) {
    RefHolder h;
    Texmap* m = NewMap(h);
    // The descriptor is shared and its counter keeps running, so the test measures the difference:
    // one changed value, one redraw.
    const int before = Desc()->InvalidateUICount();
    m->GetParamBlock(0)->SetValue(kSpread, 0, 12.0f);
    EXPECT_EQ(Desc()->InvalidateUICount(), before + 1);
    EXPECT_EQ(Desc()->LastInvalidatedParam(), kSpread);
}

TEST_F(MapObject, ValidityIntersectsBlockAndSubMaps) {
    RefHolder h;
    Texmap* m = NewMap(h);
    EXPECT_TRUE(m->Validity(100).IsInfinite());
    IParamBlock2* pb = m->GetParamBlock(0);
    pb->SetKey(kFalloff, 0, PB2Value::Float(1.0f));
    pb->SetKey(kFalloff, 200, PB2Value::Float(2.0f));
    // After the last key the value no longer changes, so at 300 the falloff holds from 200
    // onwards.
    EXPECT_EQ(m->Validity(300), Interval(200, TIME_PosInfinity));
    auto* color = static_cast<Texmap*>(maxhost::GetColorTexDesc()->Create(FALSE));
    m->SetSubTexmap(1, color);
    color->GetParamBlock(0)->SetKey(maxhost::color_param::kColor, 250,
                                    PB2Value::Colour(AColor(0, 0, 0, 1)));
    color->GetParamBlock(0)->SetKey(maxhost::color_param::kColor, 400,
                                    PB2Value::Colour(AColor(1, 1, 1, 1)));
    // The colour has keys at 250 and 400 and is changing at 300, so it is valid for that instant
    // alone. Intersected with the falloff's 200 to infinity, this leaves 300 to 300. At 500 both
    // have settled, and the later start, 400, wins.
    EXPECT_EQ(m->Validity(300), Interval(300, 300));
    EXPECT_EQ(m->Validity(500), Interval(400, TIME_PosInfinity));
    // Update narrows the interval it is given, so it must start as FOREVER. Time 100 lies between
    // the falloff keys at 0 and 200, which leaves just that instant.
    Interval valid = FOREVER;
    m->Update(100, valid);
    EXPECT_EQ(valid, Interval(100, 100));
}

TEST_F(MapObject, ScanlineFallbackBlendsTheTwoColours) {
    RefHolder h;
    Texmap* m = NewMap(h);
    IParamBlock2* pb = m->GetParamBlock(0);
    // With white as the clean colour and black as dirt, the result is the clean colour's share of
    // the blend, 0.7. Alpha comes out as 0 although both inputs have alpha 1.
    pb->SetValue(kClean, 0, AColor(1, 1, 1, 1));
    pb->SetValue(kDirt, 0, AColor(0, 0, 0, 1));
    // a map on the colour slot does not change the fallback
    m->SetSubTexmap(0, static_cast<Texmap*>(maxhost::GetColorTexDesc()->Create(FALSE)));
    Interval valid = FOREVER;
    m->Update(0, valid);
    maxhost::SimpleShadeContext sc;
    const AColor c = m->EvalColor(sc);
    EXPECT_FLOAT_EQ(c.r, 0.7f);
    EXPECT_FLOAT_EQ(c.g, 0.7f);
    EXPECT_FLOAT_EQ(c.b, 0.7f);
    EXPECT_EQ(c.a, 0.0f);
    EXPECT_FLOAT_EQ(m->EvalMono(sc), 0.7f);
    EXPECT_EQ(m->EvalNormalPerturb(sc), Point3(0, 0, 0));

    // Two equal colours must come through unchanged, since the shares add up to one. The mono
    // value matches the mean: (0.3 + 0.6 + 0.9) / 3 = 0.6.
    pb->SetValue(kClean, 0, AColor(0.3f, 0.6f, 0.9f, 1));
    pb->SetValue(kDirt, 0, AColor(0.3f, 0.6f, 0.9f, 1));
    // Update comes before evaluation, as in a render, so that the new colours are taken up.
    m->Update(0, valid);
    const AColor d = m->EvalColor(sc);
    EXPECT_FLOAT_EQ(d.g, 0.6f);
    EXPECT_FLOAT_EQ(m->EvalMono(sc), 0.6f);
}

// The map's G-buffer id reaches the shade context before the renderer is
// told apart, so the fallback path hands it on too; id 0 leaves the
// context's id alone.
TEST_F(MapObject, GBufferIdReachesTheShadeContextUnderEveryRenderer) {
    RefHolder h;
    Texmap* m = NewMap(h);
    Interval valid = FOREVER;
    m->Update(0, valid);
    RenderGlobalContext global;
    // The context starts with id 3. A map id of 5 replaces it and 0 leaves 3 in place, each tried
    // with and without a global render context.
    struct Case {
        int mapId;
        bool withGlobalContext;
        int expected;
    } cases[] = {{5, false, 5}, {5, true, 5}, {0, false, 3}, {0, true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mapId);
        SCOPED_TRACE(c.withGlobalContext);
        maxhost::SimpleShadeContext sc;
        sc.globContext = c.withGlobalContext ? &global : nullptr;
        sc.gbufID = 3;
        m->SetGBufID(c.mapId);
        const AColor col = m->EvalColor(sc);
        EXPECT_EQ(col.a, 0.0f);  // the fallback blend
        EXPECT_EQ(sc.gbufID, c.expected);
    }
}

TEST_F(MapObject, NamesItsShaderAndAttachesSubMapsAsShaders) {
    // Shaders are created by declaration name, so both the host's declarations and this one must
    // be registered before anything is translated.
    maxhost::RegisterHostShaderDeclarations();
    RegisterMRShaderDeclaration({"Patinova2",
                                 3,
                                 {{"Occluded Color", MrParamType::Color},
                                  {"Unoccluded Color", MrParamType::Color},
                                  {"Samples", MrParamType::Integer},
                                  {"Iradius", MrParamType::Scalar},
                                  {"Streak Map", MrParamType::Shader}}});
    RefHolder h;
    Texmap* m = NewMap(h);
    m->SetName("Wall");
    auto* noise = static_cast<Texmap*>(maxhost::GetNoiseTexDesc()->Create(FALSE));
    // Slot 1 belongs to parameter 35, which is expected to surface below as the shader parameter
    // "Occluded Color".
    m->SetSubTexmap(1, noise);  // occluded colour map
    // 33 differs from the default of 8, so finding it in the translated shader proves that the
    // value came from this block.
    m->GetParamBlock(0)->SetValue(kSamples, 0, 33);

    auto* face =
        static_cast<imrShaderTranslation*>(m->GetInterface(IMRSHADERTRANSLATION_INTERFACE_ID));
    EXPECT_FALSE(face->NeedsAutomaticParamBlock2Translation());
    EXPECT_EQ(face->GetID(), IMRSHADERTRANSLATION_INTERFACE_ID);
    imrShaderCreationDefault creation;
    RefHolder sh(face->GetMRShader(creation));
    auto* shader = static_cast<imrShader*>(sh.Get());
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->GetDeclarationName(), "Patinova2");
    // The shader's name is built from the map's name, followed by the declaration name in
    // brackets.
    EXPECT_EQ(shader->GetName(), "Wall ( Patinova2 )");

    Interval valid = FOREVER;
    std::string err;
    auto tree = maxhost::TranslateMapTree(m, 0, valid, &err);
    ASSERT_TRUE(tree) << err;
    EXPECT_EQ(tree->declaration, "Patinova2");
    bool samples = false;
    // Values are searched by name, so their order in the translated tree does not matter.
    for (const auto& v : tree->values)
        if (v.name == "Samples") samples = v.value.i == 33;
    EXPECT_TRUE(samples);
    // One slot is filled, so exactly one shader may be attached; empty slots add none. The check
    // is fatal because the next lines read entry 0.
    ASSERT_EQ(tree->attached.size(), 1u);
    EXPECT_EQ(tree->attached[0].first, "Occluded Color");
    EXPECT_EQ(tree->attached[0].second->declaration, "noise3d");
}

}  // namespace
