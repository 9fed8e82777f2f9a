// The weathering map driven as a user drives it, through the real plug-in:
// presets, the three ini buttons, typed parameters and sub-maps, and the
// render of the translated map against the same render from raw parameters.
#include "common/option_flags.h"
#include "maps_fixture.h"
#include "pv/image_io.h"

namespace maps_test {
namespace {

using patinova_maps::Confirmation;
using patinova_maps::PluginBridge;
using patinova_maps::PresetEntry;

// Exercises the bridge from the outside: text goes in as preset names, assignments and sub-map
// expressions, and the result is read back from the map's parameter block, the ini file or a
// render. Maps made by NewMap take their start values from the saved defaults, which is how the
// button test sees the effect of a press. For rendering, translate turns a map into a shader
// inside a given renderer, where it can be compared with one set up by hand. Refused input has to
// return false, or -1 for a preset lookup, and leave a message in err that names the culprit.
TEST_F(MapsTest, PresetListShowsNamesAndHelpTexts) {
    std::vector<PresetEntry> list;
    std::string err;
    ASSERT_TRUE(bridge_.presets(&list, &err)) << err;
    // Entry 0 is the prompt of the list, so the presets proper are 1 to 40.
    ASSERT_EQ(list.size(), 41u);
    EXPECT_EQ(list[0].name, "(Select a preset)");
    EXPECT_EQ(list[0].help, "Enjoy the best presets");
    // Help texts are passed on untrimmed: this one is three blanks, and entry 31 ends in one.
    EXPECT_EQ(list[1].help, "   ");
    EXPECT_EQ(list[6].name, "Tectavo + Streaks");
    EXPECT_EQ(list[6].help,
              "Use IO so we hit the wall edges from the inside. Use large radius. Use IO Streaks "
              "with small spread for small streak details. Also use AO + streaks to get streaks "
              "below benches.");
    EXPECT_EQ(list[31].help, "Extreme Presets ! ");
    EXPECT_EQ(list[40].name, "Bricks (industrial)");
    for (const PresetEntry& e : list) EXPECT_FALSE(e.name.empty()) << e.index;

    const struct {
        const char* text;
        int want;
    } cases[] = {{"Tectavo + Streaks", 6},
                 {"  tectavo + STREAKS ", 6},
                 {"Up Slope", 13},
                 {"Extreme Natural Strong + Sill", 38},
                 {"40", 40},
                 {"0", 0},
                 {"41", -1},
                 {"Tectavo+Streaks", -1},
                 {"", -1},
                 {"-1", -1}};
    // Case and outer blanks are ignored, but inner blanks count, so "Tectavo+Streaks" finds
    // nothing. A number is taken as an index from 0 to 40; 41 is one past the end.
    for (const auto& c : cases) EXPECT_EQ(bridge_.find_preset(c.text, &err), c.want) << c.text;
    EXPECT_NE(err.find("Tectavo + Streaks"), std::string::npos) << err;  // names the choices
}

TEST_F(MapsTest, ButtonsConfirmAndDefaultsReachNewMaps) {
    std::string err;
    Texmap* m = NewMap();
    EXPECT_FLOAT_EQ(Float(m, "Radius"), 50.0f);  // built-in start value, metric
    ASSERT_TRUE(bridge_.set_parameter(m, "Radius=42cm", &err)) << err;
    ASSERT_TRUE(bridge_.set_parameter(m, "Samples=16", &err)) << err;

    Confirmation a;
    ASSERT_TRUE(bridge_.press(m, PluginBridge::Button::save_defaults, &a, &err)) << err;
    EXPECT_EQ(a.text, "Successfully saved defaults to patinova.ini");
    EXPECT_EQ(a.caption, "Defaults - patinova.ini");
    EXPECT_FALSE(a.error);
    // The saved defaults act when a map is created, so a new one is needed to see them.
    Texmap* saved = NewMap();
    EXPECT_FLOAT_EQ(Float(saved, "Radius"), 42.0f);
    EXPECT_EQ(Int(saved, "Samples"), 16);

    ASSERT_TRUE(bridge_.press(m, PluginBridge::Button::reset_defaults, &a, &err)) << err;
    EXPECT_EQ(a.text, "Successfully reset defaults in patinova.ini ");
    EXPECT_EQ(a.caption, "Defaults - patinova.ini");
    // Again a new map: the reset changes the stored defaults and leaves m at 42 cm, which the
    // custom preset saved below relies on.
    Texmap* reset = NewMap();
    EXPECT_FLOAT_EQ(Float(reset, "Radius"), 50.0f);
    EXPECT_EQ(Int(reset, "Samples"), 8);

    ASSERT_TRUE(bridge_.press(m, PluginBridge::Button::save_custom_preset, &a, &err)) << err;
    EXPECT_EQ(a.text,
              "Successfully saved custom preset (main rollup + streak rollup) to patinova.ini.");
    EXPECT_EQ(a.caption, "Main Preset - patinova.ini");
    const std::string ini = Contents(dir / "config" / "patinova.ini");
    EXPECT_NE(ini.find("[MAINPRESET]"), std::string::npos);
    // 42 and not the reset value 50: the preset is written from the values of m itself.
    EXPECT_NE(ini.find("aoradius=42.000000"), std::string::npos);
    EXPECT_NE(ini.find("Dummy=1"), std::string::npos);

    // A configuration directory that cannot be made: the box says so.
    std::ofstream(dir / "blocker") << "x";
    PluginBridge other;
    // "blocker" is a regular file, so no directory can be created beneath it. Loading still
    // succeeds; the trouble shows only when something is to be written.
    ASSERT_TRUE(other.load("", (dir / "blocker" / "cfg").string(), &err)) << err;
    Texmap* o = other.new_map(&err);
    // The press itself returns true, because the button did answer with a box; the failed write is
    // reported in a.error and the box's text.
    ASSERT_TRUE(other.press(o, PluginBridge::Button::save_defaults, &a, &err)) << err;
    EXPECT_TRUE(a.error);
    EXPECT_NE(a.text.find("blocker"), std::string::npos) << a.text;
}

TEST_F(MapsTest, TypedParametersUseUnitsAndRanges) {
    std::string err;
    Texmap* m = NewMap();
    ASSERT_TRUE(bridge_.set_parameter(m, "Radius=2m", &err)) << err;
    // The scene unit is the centimetre, so 2 m is stored as 200.
    EXPECT_FLOAT_EQ(Float(m, "Radius"), 200.0f);
    ASSERT_TRUE(bridge_.set_parameter(m, "SillStyle=2", &err)) << err;
    EXPECT_EQ(Int(m, "SillStyle"), 2);

    // Each row lists fragments the message must contain: the parameter's name and, for a value out
    // of range, both limits. Spread=-31 lies just below its lower limit of -30. StreakMap takes a
    // map and not a number, so its message has to point to --submap.
    const struct {
        const char* assignment;
        std::vector<std::string> expect;
    } bad[] = {
        {"Falloff=50", {"Falloff", "0.05", "20"}},
        {"Samples=0", {"Samples", "1", "1024"}},
        {"Spread=-31", {"Spread", "-30", "90"}},
        {"Radius=-1cm", {"Radius"}},
        {"Radiuss=3", {"Radiuss"}},
        {"Falloff=soft", {"Falloff"}},
        {"StreakMap=3", {"StreakMap", "--submap"}},
        {"Falloff", {"Name=value"}},
    };
    for (const auto& b : bad) {
        EXPECT_FALSE(bridge_.set_parameter(m, b.assignment, &err)) << b.assignment;
        for (const std::string& e : b.expect)
            EXPECT_NE(err.find(e), std::string::npos) << b.assignment << ": " << err;
    }
    // Falloff was refused as 50, as "soft" and without a value, and still has its start value.
    EXPECT_FLOAT_EQ(Float(m, "Falloff"), 1.0f);  // refused values change nothing

    // In a scene in inches a length in centimetres is converted.
    PluginBridge::set_scene_unit(pv::Unit::inch);
    ASSERT_TRUE(bridge_.set_parameter(m, "Radius=50cm", &err)) << err;
    // 50 cm / 2.54 cm per inch = 19.685 inches.
    EXPECT_NEAR(Float(m, "Radius"), 19.685f, 1e-3f);
}

// The preset "Tectavo + Streaks" rendered through the plug-in is the render
// of the weathering shader with these parameters typed from the preset's
// description (centimetre scene, a new map's other values).
TEST_F(MapsTest, PresetRenderMatchesTheRawShaderParameters) {
    std::string err;
    Texmap* m = NewMap();
    ASSERT_TRUE(bridge_.apply_preset(m, "Tectavo + Streaks", &err)) << err;
    // Applying a preset also records its index in the map, here 6, the entry's place in the list.
    EXPECT_EQ(Int(m, "PatinovaPresets"), 6);
    auto r = NewRenderer();
    const miTag via_plugin = bridge_.translate(m, *r, &err);
    ASSERT_NE(via_plugin, 0u) << err;

    namespace f = patinova::flags;
    const std::uint32_t flags = f::kInsideOcclusion | f::kAmbientOcclusion | f::kStreakUseBuiltin |
                                f::kStreakForAO | f::kStreakForIO | (1u << 21);
    // The table spells out values even where they are 0 or 1, since the records are compared byte
    // by byte below and a differing default would count as a mismatch. mmToInternal is 0.1 because
    // a millimetre is 0.1 of the scene's centimetres.
    const std::pair<const char*, std::string> raw[] = {
        {"Occluded Color", "0 0 0 1"},
        {"Unoccluded Color", "0.998 0.998 0.998 1"},
        {"Samples", "8"},
        {"Iradius", "150"},
        {"Iradiustexture", "1"},
        {"Ifalloff", "1"},
        {"Ispread", "2"},
        {"Ispreadtexture", "1"},
        {"biasMode", "4"},
        {"biasX", "0"},
        {"biasY", "0"},
        {"biasZ", "-50"},
        {"Horizontal Extension", "1"},
        {"Up Extension", "1"},
        {"Down Extension", "1"},
        {"Slope Degree Up", "0"},
        {"Slope Degree Down", "0"},
        {"Ignore Object ID", "0"},
        {"Surface Offset", "3"},
        {"useFile", "0"},
        {"3dsmaxGamma", "1"},
        {"Streak Size", "4"},
        {"Streak Ao Amount", "1"},
        {"Streak Io Amount", "1"},
        {"Streak Rain Amount", "0"},
        {"Streak Ao Len", "0"},
        {"Streak Io Len", "0"},
        {"Streak Rain Len", "0"},
        {"Flags", std::to_string(patinova::mask_flags(flags))},
        {"Flags2", "0"},
        {"Sill Variation", "0.5"},
        {"Sill Width", "8"},
        {"Wind Direction", "90"},
        {"Sill Spread", "5"},
        {"Sill Length", "200"},
        {"Sill Edge", "0"},
        {"Breakthrough", "0"},
        {"Strong", "0"},
        {"Wash", "0"},
        {"More Breakthrough W", "0"},
        {"More Breakthrough World", "0"},
        {"More Breakthrough I", "0"},
        {"More Wash W", "0"},
        {"More Wash I", "0"},
        {"Radius Mult W", "1"},
        {"Radius Mult World", "0"},
        {"Radius Mult I", "1"},
        {"More Falloff", "0"},
        {"More Falloff World", "0"},
        {"Max At", "1500"},
        {"More Sill", "0"},
        {"mmToInternal", "0.1"},
    };
    // Created in the same renderer as the translated shader, so both renders share one setup and
    // differ only in the shader.
    const miTag by_hand = r->create_shader("Patinova2", &err);
    ASSERT_NE(by_hand, 0u) << err;
    // A name or value the shader does not accept stops the test here, before it could surface as
    // an unexplained difference in the record.
    for (const auto& [name, value] : raw)
        ASSERT_TRUE(r->set_value(by_hand, name, value, &err)) << err;

    // Comparing records also catches a wrong parameter that happens to have no visible effect on
    // this small view.
    EXPECT_EQ(Record(*r, via_plugin), Record(*r, by_hand));
    const pv::SceneDescription scene = pv::make_facade_scene();
    const pv::Film a = Render(*r, via_plugin, scene);
    const pv::Film b = Render(*r, by_hand, scene);
    EXPECT_TRUE(SameImage(a, b));
}

TEST_F(MapsTest, SubMapsReachTheShaderAsAttachedShaders) {
    std::string err;
    const std::string image = (dir / "bricks.png").string();
    // Four pixels in four different colours, written as a 2 x 2 image for the bitmap sub-map.
    const pv::Color4f px[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
    ASSERT_TRUE(pv::write_image(image, 2, 2, px, &err)) << err;

    Texmap* m = NewMap();
    // Commas separate the arguments and may also separate the parts of a colour. Color1 uses
    // blanks and Color2 commas, so the parser has to tell that "1,1,1" is one value.
    ASSERT_TRUE(
        bridge_.set_submap(m, "StreakMap=Noise(Size=20cm, Color1=0 0 0, Color2=1,1,1)", &err))
        << err;
    ASSERT_TRUE(bridge_.set_submap(m, "CleanMap=Bitmap(Filename=" + image + ", UTiling=2)", &err))
        << err;
    // A slot can be given by number as well as by name.
    ASSERT_TRUE(bridge_.set_submap(m, "1=Color(Color=0.2 0.1 0)", &err)) << err;
    auto r = NewRenderer();
    const miTag w = bridge_.translate(m, *r, &err);
    ASSERT_NE(w, 0u) << err;
    // The three sub-maps must each arrive at a shader parameter; was_set tells that a parameter
    // was given something, and the image comparison below that it matters.
    for (const char* p : {"Streak Map", "Unoccluded Color", "Occluded Color"})
        EXPECT_TRUE(r->was_set(w, p)) << p;
    // Without the maps the same map renders differently.
    const pv::Film with = Render(*r, w, pv::make_facade_scene());
    // Assigning "none" empties a slot, which takes the map back to its plain colours.
    for (const char* slot : {"StreakMap=none", "CleanMap=none", "DirtMap=none"})
        ASSERT_TRUE(bridge_.set_submap(m, slot, &err)) << err;
    // The map is translated a second time so that the new shader reflects the emptied slots; w was
    // made while they were filled.
    const pv::Film without = Render(*r, bridge_.translate(m, *r, &err), pv::make_facade_scene());
    EXPECT_FALSE(SameImage(with, without));

    // One fault per row: an unknown slot name, a slot number that does not exist, an unknown kind
    // of map, a negative size and a missing closing bracket. The message must quote the part at
    // fault, not merely refuse the whole assignment.
    const struct {
        const char* assignment;
        const char* expect;
    } bad[] = {{"Nowhere=Noise()", "Nowhere"},
               {"13=Noise()", "13"},
               {"StreakMap=Marble()", "Marble"},
               {"StreakMap=Noise(Size=-2)", "Size"},
               {"StreakMap=Noise(Size=2", "')'"}};
    for (const auto& b : bad) {
        EXPECT_FALSE(bridge_.set_submap(m, b.assignment, &err)) << b.assignment;
        EXPECT_NE(err.find(b.expect), std::string::npos) << b.assignment << ": " << err;
    }
}

}  // namespace
}  // namespace maps_test
