// A map saved with the scene and loaded again: the same block, the same
// sub-maps, the same shader parameters; creation defaults never apply.
#include "maxhost/host_texmaps.h"
#include "maxhost/mr_translation.h"
#include "maxhost/scene_maps_io.h"
#include "maxhost/simple_shade_context.h"
#include "plugin_fixture.h"

namespace {

using test::PluginTest;

// Saves a map to JSON, loads it back and compares the two, first with changed values, keys and
// sub-maps, then with a record that lacks some parameters and has an unknown one. SetEverything
// fills the block from its own descriptor, so newly declared parameters take part without a change
// here. The full comparison saves the loaded map again and compares the two JSON values, then
// updates both maps at one time and compares validity and colour.
class SceneRoundTrip : public PluginTest {};

// Every parameter away from its default, in a way that depends on its id.
void SetEverything(IParamBlock2* pb) {
    ParamBlockDesc2* d = pb->GetDesc();
    for (const ParamDef& p : d->paramdefs) {
        switch (KindOf(p.type)) {
            case ValueKind::Float:
                // A ranged value lands 37 % of the way up: -90 to 90 gives -90 + 180 * 0.37 =
                // -23.4. Without a range, id 1 gives 1.5.
                pb->SetValue(p.id, 0,
                             p.has_range ? p.range_low.f + (p.range_high.f - p.range_low.f) * 0.37f
                                         : 0.5f + p.id);
                break;
            case ValueKind::Int:
                // Switches are flipped from their default, ranged integers go to the top of the
                // range, others become 1.
                pb->SetValue(
                    p.id, 0,
                    p.type == TYPE_BOOL ? 1 - p.def.i : (p.has_range ? p.range_high.i : 1));
                break;
            case ValueKind::Color:
                pb->SetValue(p.id, 0, AColor(0.1f * (p.id % 7), 0.2f, 0.3f, 0.9f));
                break;
            case ValueKind::Text:
                pb->SetValue(p.id, 0, "/tmp/false colour.exr");
                break;
            // Other kinds, such as map slots, are left alone; the test attaches its sub-maps
            // itself.
            default:
                break;
        }
    }
}

TEST_F(SceneRoundTrip, SavedAndLoadedMapIsTheSame) {
    maxhost::RegisterHostShaderDeclarations();
    RefHolder h;
    Texmap* m = NewMap(h);
    m->SetName("Facade dirt");
    IParamBlock2* pb = m->GetParamBlock(0);
    SetEverything(pb);
    pb->SetKey(3, 0, PB2Value::Float(0.5f));
    // Two keys animate parameter 3, and the Update at 2400 below falls halfway between them.
    pb->SetKey(3, 4800, PB2Value::Float(4.0f));
    auto* noise = static_cast<Texmap*>(maxhost::GetNoiseTexDesc()->Create(FALSE));
    noise->GetParamBlock(0)->SetValue(maxhost::noise_param::kSize, 0, 33.0f);
    m->SetSubTexmap(11, noise);
    m->SetSubTexmap(0, static_cast<Texmap*>(maxhost::GetColorTexDesc()->Create(FALSE)));
    const nlohmann::json saved = maxhost::SaveMap(m);
    EXPECT_EQ(saved["blocks"][0]["name"], "Parameters");
    EXPECT_EQ(saved["blocks"][0]["version"], 3);
    EXPECT_EQ(saved["blocks"][0]["params"].size(), 92u);

    // Creation defaults would now give other start values; loading must not use them.
    SetUnitDisplayType(UNITDISP_US);
    GetCOREInterface()->SetCurrentRendererClassID(VRAY_RENDERER_CLASS_ID);
    std::string err;
    std::vector<std::string> warnings;
    // Going through dump and parse tests the written text, not just the JSON object in memory.
    RefHolder back(
        maxhost::LoadMap(nlohmann::json::parse(saved.dump(2)), test::Classes(), &warnings, &err));
    ASSERT_NE(back.Get(), nullptr) << err;
    // The streamed front() is evaluated only when the check fails, that is, when there is a
    // warning to show.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    auto* l = static_cast<Texmap*>(back.Get());
    EXPECT_EQ(l->GetName(), "Facade dirt");
    EXPECT_EQ(maxhost::SaveMap(l), saved);
    ASSERT_NE(l->GetSubTexmap(11), nullptr);
    EXPECT_FLOAT_EQ(l->GetSubTexmap(11)->GetParamBlock(0)->GetFloat(maxhost::noise_param::kSize),
                    33.0f);

    // The same colour under the scanline renderer and the same shader parameters.
    Interval v1 = FOREVER, v2 = FOREVER;
    m->Update(2400, v1);
    l->Update(2400, v2);
    EXPECT_EQ(v1, v2);
    maxhost::SimpleShadeContext sc;
    EXPECT_EQ(m->EvalColor(sc), l->EvalColor(sc));
}

TEST_F(SceneRoundTrip, MissingParametersKeepTheDeclaredDefaults) {
    RefHolder h;
    Texmap* m = NewMap(h);
    nlohmann::json rec = maxhost::SaveMap(m);
    rec["blocks"][0]["params"].erase("Samples");
    rec["blocks"][0]["params"].erase("Radius");
    // Only this unknown name may warn; the two erased ones must fall back silently.
    rec["blocks"][0]["params"]["Retired"] = 3;
    std::string err;
    std::vector<std::string> warnings;
    RefHolder back(maxhost::LoadMap(rec, test::Classes(), &warnings, &err));
    ASSERT_NE(back.Get(), nullptr) << err;
    IParamBlock2* pb = static_cast<Texmap*>(back.Get())->GetParamBlock(0);
    EXPECT_EQ(pb->GetInt(36), 8);
    // A newly created map would start at 50 with metric display and centimetres, so 0 shows that
    // the creation defaults did not run.
    EXPECT_EQ(pb->GetFloat(1), 0.0f);  // no unit-aware start value on load
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("Retired"), std::string::npos);
}

// A stored number outside its range (the controls could never have set it)
// is brought to the nearest end, and the warning words the range as every
// control does: lengths in the display unit, whole numbers exactly.
TEST_F(SceneRoundTrip, StoredNumbersOutsideTheRangeAreClampedWithTheRangeMessage) {
    const struct {
        const char* name;
        nlohmann::json stored;
        const char* warning;
    } cases[] = {
        {"Radius", -5.0, "\"Radius\": -5cm is outside the range 0cm to 1e+07cm; 0cm is used"},
        {"Falloff", 50.0, "\"Falloff\": 50 is outside the range 0.05 to 20; 20 is used"},
        {"Samples", 5000, "\"Samples\": 5000 is outside the range 1 to 1024; 1024 is used"},
    };
    for (const auto& c : cases) {
        RefHolder h;
        nlohmann::json rec = maxhost::SaveMap(NewMap(h));
        rec["blocks"][0]["params"][c.name] = c.stored;
        std::string err;
        std::vector<std::string> warnings;
        RefHolder back(maxhost::LoadMap(rec, test::Classes(), &warnings, &err));
        ASSERT_NE(back.Get(), nullptr) << err;
        ASSERT_EQ(warnings.size(), 1u) << c.name;
        EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
    }
}

}  // namespace
