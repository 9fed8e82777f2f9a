/*
 * Checks how a map's parameter block becomes the parameters of a mental ray shader, first through
 * the whole translation and then through its last step alone, from a RenderSettings filled by
 * hand. The fixture builds a shader from a declaration, the tests fill the map's block or the
 * settings, run the translation and read the shader's two blocks back: one holds plain values, the
 * other the connected sub-maps. Several tests first plant an odd value in the shader, so that a
 * parameter that was written can be told from one that was left alone. Parameters are found by
 * name, so the declaration and the expectations must spell them alike.
 */
#include "plugin/mentalray/shader_translation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/option_flags.h"
#include "max/imr_shader.h"
#include "max/texmap.h"
#include "max/units.h"
#include "const_map.h"
#include "parameters_block.h"
#include "plugin/vray/render_settings.h"

namespace patinova_test {
namespace {

using patinova::RenderSettings;
using patinova::TranslateParameters;
using patinova::WriteShaderParameters;

// Finds a parameter of the map, not of the shader, by exact name in the shared row table. An
// unknown name is recorded as a failure without stopping the test, because a function that returns
// a value cannot use the fatal assertions; the caller then goes on with id -1.
ParamID IdOf(const std::string& name) {
    for (const ParamRow& r : ParameterRows())
        if (name == r.name) return r.id;
    ADD_FAILURE() << "no parameter " << name;
    return -1;
}

// The weathering shader's declaration, in record order.
MrShaderDeclaration Patinova2Declaration() {
    using T = MrParamType;
    MrShaderDeclaration d;
    d.name = "Patinova2";
    d.version = 3;
    // The type decides what a parameter can hold: the Shader entries are reached only through a
    // connection in these tests, while Color and Scalar entries can take either a value or a map.
    // The reserved entries keep their places in the record order although no test expects anything
    // in them.
    const std::pair<const char*, T> params[] = {
        {"Occluded Color", T::Color},
        {"Unoccluded Color", T::Color},
        {"Samples", T::Integer},
        {"Flags", T::Integer},
        {"Flags2", T::Integer},
        {"mmToInternal", T::Scalar},
        {"Iradius", T::Scalar},
        {"Iradiustexture", T::Scalar},
        {"Ifalloff", T::Scalar},
        {"Ispread", T::Scalar},
        {"Ispreadtexture", T::Scalar},
        {"reserved68", T::Integer},
        {"biasMode", T::Integer},
        {"biasX", T::Scalar},
        {"biasY", T::Scalar},
        {"biasZ", T::Scalar},
        {"Horizontal Extension", T::Scalar},
        {"Up Extension", T::Scalar},
        {"Down Extension", T::Scalar},
        {"Slope Degree Up", T::Scalar},
        {"Slope Degree Down", T::Scalar},
        {"Ignore Object ID", T::Integer},
        {"reserved112", T::Integer},
        {"reserved116", T::Integer},
        {"reserved120", T::Integer},
        {"reserved124", T::Integer},
        {"Surface Offset", T::Scalar},
        {"useFile", T::Integer},
        {"valuesInFile", T::ColorTexture},
        {"3dsmaxGamma", T::Scalar},
        {"Streak Map", T::Shader},
        {"Streak Size", T::Scalar},
        {"Streak Ao Amount", T::Scalar},
        {"Streak Io Amount", T::Scalar},
        {"Streak Rain Amount", T::Scalar},
        {"Streak Ao Len", T::Scalar},
        {"Streak Io Len", T::Scalar},
        {"Streak Rain Len", T::Scalar},
        {"Sill Variation", T::Scalar},
        {"Sill Width", T::Scalar},
        {"Wind Direction", T::Integer},
        {"Sill Spread", T::Scalar},
        {"Sill Length", T::Scalar},
        {"Sill Edge", T::Integer},
        {"Breakthrough", T::Integer},
        {"Wind Map", T::Shader},
        {"Strong", T::Integer},
        {"Wash", T::Scalar},
        {"More Breakthrough W", T::Integer},
        {"More Breakthrough World", T::Integer},
        {"More Breakthrough I", T::Integer},
        {"More Wash W", T::Scalar},
        {"More Wash I", T::Scalar},
        {"Radius Mult W", T::Scalar},
        {"Radius Mult World", T::Scalar},
        {"Radius Mult I", T::Scalar},
        {"More Falloff", T::Scalar},
        {"More Falloff World", T::Scalar},
        {"Max At", T::Scalar},
        {"More Sill", T::Scalar},
    };
    // Appends in table order, so reordering the rows above reorders the declared record too.
    for (const auto& [name, type] : params) d.params.push_back({name, type});
    return d;
}

// Pairs one map block with one shader. A test may call Make again to swap in a shader with another
// declaration; the accessors below read through shader_ each time, so they follow the swap, but a
// block pointer or id taken earlier still belongs to the old shader.
class TranslationTest : public ::testing::Test {
  protected:
    // The system unit is global state and decides the expected mmToInternal, so it is set again
    // before each test instead of relying on what an earlier test left.
    void SetUp() override {
        SetSystemUnitInfo(UNITS_CENTIMETERS, 1.0f);
        Make(Patinova2Declaration());
    }
    // The holder's reference keeps the shader alive; shader_ is only a plain pointer to the same
    // object, so both must change together.
    void Make(const MrShaderDeclaration& decl) {
        shader_ = new imrShader(decl, "Map #1");
        holder_.Set(shader_);
    }
    // Translates at time 0. The validity interval starts as FOREVER and is then dropped, so these
    // tests say nothing about how the translation narrows it.
    void Translate() {
        Interval valid = FOREVER;
        TranslateParameters(map_.block, shader_, 0, valid);
    }
    IParamBlock2* values() { return shader_->GetParametersParamBlock(); }
    IParamBlock2* connections() { return shader_->GetConnectionsParamBlock(); }
    // Id of a value parameter in the current shader. A missing name fails the test but does not
    // stop it, so errors that follow such a failure may only be its consequences.
    ParamID V(const char* name) {
        const int i = values()->GetDesc()->NameToIndex(name);
        EXPECT_GE(i, 0) << name;
        return values()->IndextoID(i);
    }
    // Id of a connection slot. The connections block names its slots after the parameter with
    // ".shader" added, so "Streak Map" is looked up as "Streak Map.shader".
    ParamID C(const std::string& name) {
        const int i = connections()->GetDesc()->NameToIndex((name + ".shader").c_str());
        EXPECT_GE(i, 0) << name;
        return connections()->IndextoID(i);
    }
    // The Flags word is stored XORed with a mask, so option bits can be compared only after
    // unmasking; the last test checks the stored form itself.
    std::uint32_t Unmasked() { return patinova::unmask_flags(values()->GetInt(V("Flags"))); }

    // Members are destroyed in reverse order, so the holder lets go of the shader before the map's
    // block goes away.
    TestBlock map_;
    RefHolder holder_;
    imrShader* shader_ = nullptr;
};

// The map's parameters reach the shader through the settings: units,
// percentages, the bias and flag words, the fixed values.
TEST_F(TranslationTest, TranslatesTheMapsParametersIntoTheShadersUnitsAndFlags) {
    // Only some parameters are set. Expectations such as Sill Width 7, Surface Offset 3 or the
    // near-white Unoccluded Color cover parameters this test leaves alone, so changing the block's
    // start values can break them.
    IParamBlock2* b = map_.block;
    b->SetValue(IdOf("Radius"), 0, 150.0f);
    b->SetValue(IdOf("Samples"), 0, 33);
    b->SetValue(IdOf("Dirt"), 0, AColor(0.1f, 0.2f, 0.3f, 0.4f));
    b->SetValue(IdOf("Spread"), 0, -12.0f);
    b->SetValue(IdOf("FollowUpSlope"), 0, 1);
    b->SetValue(IdOf("IgnoreBump"), 0, 1);
    b->SetValue(IdOf("StreakAoAmount"), 0, 60);
    b->SetValue(IdOf("StreakIoWashLength"), 0, 125.0f);
    b->SetValue(IdOf("RadiusMultWind"), 0, 70);
    b->SetValue(IdOf("BreakthroughObjID"), 0, 10);
    b->SetValue(IdOf("WindDirection"), 0, 50045);
    b->SetValue(IdOf("SillStyle"), 0, 2);
    b->SetValue(IdOf("DryArea"), 0, 1);  // Flags2 bit 1; built-in wind map on by default
    b->SetValue(IdOf("MaxAt"), 0, 1500.0f);
    // Planted directly in the shader: the 0 expected below then proves that the translation writes
    // this parameter, and is not just a default that was never touched.
    values()->SetValue(V("Streak Rain Amount"), 0, 9.0f);
    Translate();

    IParamBlock2* v = values();
    EXPECT_EQ(v->GetAColor(V("Occluded Color")), AColor(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(v->GetAColor(V("Unoccluded Color")), AColor(0.998f, 0.998f, 0.998f, 1));
    EXPECT_EQ(v->GetInt(V("Samples")), 33);
    EXPECT_EQ(v->GetFloat(V("Iradius")), 150.0f);
    EXPECT_EQ(v->GetFloat(V("Iradiustexture")), 1.0f);
    EXPECT_EQ(v->GetFloat(V("Ispread")), -12.0f);
    EXPECT_EQ(v->GetFloat(V("Ispreadtexture")), 1.0f);
    EXPECT_EQ(v->GetInt(V("biasMode")), 5);
    EXPECT_EQ(v->GetFloat(V("Surface Offset")), 3.0f);
    // Percentages become fractions. The product is spelled out because EXPECT_EQ compares floats
    // exactly: 60 * 0.01f rounds to the float just below 0.6f, so a literal 0.6f would not match.
    EXPECT_EQ(v->GetFloat(V("Streak Ao Amount")), 60 * 0.01f);
    EXPECT_EQ(v->GetFloat(V("Streak Io Len")), 125.0f);
    EXPECT_EQ(v->GetFloat(V("Streak Rain Amount")), 0.0f);
    EXPECT_EQ(v->GetFloat(V("Radius Mult W")), 70 * 0.01f);
    EXPECT_EQ(v->GetFloat(V("Radius Mult I")), 1.0f);
    EXPECT_EQ(v->GetInt(V("More Breakthrough I")), 10);
    EXPECT_EQ(v->GetInt(V("Wind Direction")), 50045);
    EXPECT_EQ(v->GetInt(V("Sill Edge")), 2);
    EXPECT_EQ(v->GetFloat(V("Sill Variation")), 0.5f);
    EXPECT_EQ(v->GetFloat(V("Sill Width")), 7.0f);
    EXPECT_EQ(v->GetFloat(V("Max At")), 1500.0f);
    // One millimetre is 0.1 of the centimetre system unit set in SetUp. This is the one comparison
    // here that allows for rounding.
    EXPECT_FLOAT_EQ(v->GetFloat(V("mmToInternal")), 0.1f);
    // Both low bits: DryArea, set above, and the built-in wind map, which is on without being set.
    EXPECT_EQ(v->GetInt(V("Flags2")), 3);
    using namespace patinova::flags;
    // Compares the whole word, so a stray extra bit fails as surely as a missing one.
    EXPECT_EQ(Unmasked(), kInsideOcclusion | kAmbientOcclusion | kReserved1 | kStreakUseBuiltin);
    EXPECT_EQ(v->GetInt(V("useFile")), 0);
}

// Every parameter of the shader's declaration is written from its own field
// of the settings: each field gets a value of its own, so a parameter left
// out keeps its default and two crossed parameters swap values. Flags and
// Flags2 (built from many fields) are the test above's; the reserved slots
// are written by nobody.
TEST_F(TranslationTest, WritesEveryShaderParameterFromItsSettingsField) {
    // Filled by hand and passed straight to the writer, so a failure here points at the writing
    // step and not at how settings are read from the block.
    RenderSettings s;
    // Member pointers let one loop fill the fields and another check them. A new scalar parameter
    // needs a row here, or nothing in this test notices when it is not written.
    const std::pair<const char*, float RenderSettings::*> floats[] = {
        {"Iradius", &RenderSettings::radius},
        {"Ifalloff", &RenderSettings::falloff},
        {"Ispread", &RenderSettings::spread},
        {"biasX", &RenderSettings::biasX},
        {"biasY", &RenderSettings::biasY},
        {"biasZ", &RenderSettings::biasZ},
        {"Horizontal Extension", &RenderSettings::horizontal},
        {"Up Extension", &RenderSettings::upperEdge},
        {"Down Extension", &RenderSettings::lowerEdge},
        {"Slope Degree Up", &RenderSettings::slopeDegreeUp},
        {"Slope Degree Down", &RenderSettings::slopeDegreeDown},
        {"Surface Offset", &RenderSettings::surfaceOffset},
        {"3dsmaxGamma", &RenderSettings::inputGamma},
        {"Streak Size", &RenderSettings::streakBuiltinSize},
        {"Streak Ao Amount", &RenderSettings::streakAoAmount},
        {"Streak Io Amount", &RenderSettings::streakIoAmount},
        {"Streak Ao Len", &RenderSettings::streakAoWashLength},
        {"Streak Io Len", &RenderSettings::streakIoWashLength},
        {"Sill Variation", &RenderSettings::sillVariation},
        {"Sill Width", &RenderSettings::sillWidth},
        {"Sill Spread", &RenderSettings::sillSpread},
        {"Sill Length", &RenderSettings::sillLength},
        {"Wash", &RenderSettings::wash},
        {"More Wash W", &RenderSettings::moreWashWind},
        {"More Wash I", &RenderSettings::moreWashObjId},
        {"Radius Mult W", &RenderSettings::radiusMultWind},
        {"Radius Mult World", &RenderSettings::radiusMultWorld},
        {"Radius Mult I", &RenderSettings::radiusMultObjId},
        {"More Falloff", &RenderSettings::moreFalloff},
        {"More Falloff World", &RenderSettings::moreFalloffWorld},
        {"Max At", &RenderSettings::maxAt},
        {"More Sill", &RenderSettings::moreSill},
        {"mmToInternal", &RenderSettings::unit},
    };
    const std::pair<const char*, std::int32_t RenderSettings::*> ints[] = {
        {"Samples", &RenderSettings::samples},
        {"biasMode", &RenderSettings::biasMode},
        {"Ignore Object ID", &RenderSettings::ignoreObjectId},
        {"useFile", &RenderSettings::reuseMode},
        {"Sill Edge", &RenderSettings::sillStyle},
        {"Wind Direction", &RenderSettings::windDirection},
        {"Breakthrough", &RenderSettings::breakthrough},
        {"Strong", &RenderSettings::strong},
        {"More Breakthrough W", &RenderSettings::moreBreakthroughWind},
        {"More Breakthrough World", &RenderSettings::moreBreakthroughWorld},
        {"More Breakthrough I", &RenderSettings::moreBreakthroughObjId},
    };
    // Gives 0.25 to radius, 1.25 to falloff and so on up to 32.25 for unit. Quarters at this size
    // are exact in a float, so the later exact comparison is sound.
    for (std::size_t i = 0; i < std::size(floats); ++i) s.*floats[i].second = 0.25f + float(i);
    // Runs from 101 for samples to 111 for moreBreakthroughObjId, away from the scalars' values.
    for (std::size_t i = 0; i < std::size(ints); ++i) s.*ints[i].second = 101 + int(i);
    // Must follow the loop, which has just given reuseMode 104; the check below therefore expects
    // 1 for useFile and the running number for the other rows.
    s.reuseMode = 1;  // an image to read: valuesInFile is written too
    s.reuseFileName = "occlusion.exr";
    s.occluded = AColor(0.1f, 0.2f, 0.3f, 0.4f);
    s.unoccluded = AColor(0.5f, 0.6f, 0.7f, 0.8f);
    // Parameters the map sets but the shader must not keep from an earlier write.
    for (const char* fixed :
         {"Iradiustexture", "Ispreadtexture", "Streak Rain Amount", "Streak Rain Len"})
        values()->SetValue(V(fixed), 0, 42.0f);
    WriteShaderParameters(s, shader_);

    IParamBlock2* v = values();
    for (std::size_t i = 0; i < std::size(floats); ++i)
        EXPECT_EQ(v->GetFloat(V(floats[i].first)), 0.25f + float(i)) << floats[i].first;
    for (std::size_t i = 0; i < std::size(ints); ++i)
        EXPECT_EQ(v->GetInt(V(ints[i].first)),
                  ints[i].first == std::string("useFile") ? 1 : 101 + int(i))
            << ints[i].first;
    EXPECT_EQ(v->GetAColor(V("Occluded Color")), s.occluded);
    EXPECT_EQ(v->GetAColor(V("Unoccluded Color")), s.unoccluded);
    EXPECT_STREQ(v->GetStr(V("valuesInFile")), "occlusion.exr");
    EXPECT_EQ(v->GetFloat(V("Iradiustexture")), 1.0f);
    EXPECT_EQ(v->GetFloat(V("Ispreadtexture")), 1.0f);
    EXPECT_EQ(v->GetFloat(V("Streak Rain Amount")), 0.0f);
    EXPECT_EQ(v->GetFloat(V("Streak Rain Len")), 0.0f);

    // Every map slot: the map is connected in place of the value.
    const std::pair<const char*, Texmap * RenderSettings::*> maps[] = {
        {"Occluded Color", &RenderSettings::occludedMap},
        {"Unoccluded Color", &RenderSettings::unoccludedMap},
        {"Iradiustexture", &RenderSettings::radiusMap},
        {"Ifalloff", &RenderSettings::falloffMap},
        {"Ispreadtexture", &RenderSettings::spreadMap},
        {"biasX", &RenderSettings::biasXMap},
        {"biasY", &RenderSettings::biasYMap},
        {"biasZ", &RenderSettings::biasZMap},
        {"Horizontal Extension", &RenderSettings::horizontalMap},
        {"Up Extension", &RenderSettings::upperEdgeMap},
        {"Down Extension", &RenderSettings::lowerEdgeMap},
        {"Streak Map", &RenderSettings::streakMap},
        {"Wind Map", &RenderSettings::windMap},
    };
    // The settings hold bare pointers, so these holders keep the maps alive through the write and
    // the comparisons.
    std::vector<std::unique_ptr<RefHolder>> held;
    // A separate map for each slot lets the address comparison catch two crossed connections.
    for (const auto& m : maps) {
        auto* map = new ConstMap;
        held.push_back(std::make_unique<RefHolder>(map));
        s.*m.second = map;
    }
    // Writes to the same shader again, so the maps must take over parameters that held plain
    // values a moment ago.
    WriteShaderParameters(s, shader_);
    for (const auto& m : maps)
        EXPECT_EQ(connections()->GetTexmap(C(m.first)), s.*m.second) << m.first;
}

TEST_F(TranslationTest, AMapReplacesTheValueAndARemovedMapIsDropped) {
    // Two markers with opposite outcomes: 7 must survive, since a connected map leaves the value
    // unwritten, and 9 must become 1, since Ifalloff has no map and gets its value.
    values()->SetValue(V("Iradiustexture"), 0, 7.0f);
    values()->SetValue(V("Ifalloff"), 0, 9.0f);
    auto* radius_map = new ConstMap;
    auto* clean_map = new ConstMap;
    map_.block->SetValue(IdOf("RdsTexture"), 0, radius_map);
    map_.block->SetValue(IdOf("CleanMap"), 0, clean_map);
    // The same map sits in two slots, so each connection has to be made and later dropped on its
    // own.
    map_.block->SetValue(IdOf("StreakMap"), 0, radius_map);
    Translate();
    EXPECT_EQ(connections()->GetTexmap(C("Iradiustexture")), radius_map);
    EXPECT_EQ(values()->GetFloat(V("Iradiustexture")), 7.0f);
    EXPECT_EQ(connections()->GetTexmap(C("Unoccluded Color")), clean_map);
    EXPECT_EQ(connections()->GetTexmap(C("Streak Map")), radius_map);
    EXPECT_EQ(connections()->GetTexmap(C("Ifalloff")), nullptr);
    EXPECT_EQ(values()->GetFloat(V("Ifalloff")), 1.0f);

    // The cast selects the sub-map overload of SetValue, as text is passed by pointer too. Once
    // both slots are emptied the test holds no reference to radius_map, and it does not use that
    // pointer again.
    map_.block->SetValue(IdOf("RdsTexture"), 0, static_cast<Texmap*>(nullptr));
    map_.block->SetValue(IdOf("StreakMap"), 0, static_cast<Texmap*>(nullptr));
    Translate();
    EXPECT_EQ(connections()->GetTexmap(C("Iradiustexture")), nullptr);
    EXPECT_EQ(values()->GetFloat(V("Iradiustexture")), 1.0f);
    EXPECT_EQ(connections()->GetTexmap(C("Streak Map")), nullptr);
    // A map that was not removed must stay connected through the second translation.
    EXPECT_EQ(connections()->GetTexmap(C("Unoccluded Color")), clean_map);
}

// With the built-in streak source on and no streak map, both bits appear. Switching the built-in
// off leaves no source, and the bits must go even though StreakForAO and StreakForIO are still 1
// in the block.
TEST_F(TranslationTest, MissingStreakSourceClearsStreakBits) {
    map_.block->SetValue(IdOf("StreakForAO"), 0, 1);
    map_.block->SetValue(IdOf("StreakForIO"), 0, 1);
    Translate();
    using namespace patinova::flags;
    EXPECT_EQ(Unmasked() & (kStreakForAO | kStreakForIO), kStreakForAO | kStreakForIO);
    map_.block->SetValue(IdOf("StreakUseBuiltin"), 0, 0);
    Translate();
    EXPECT_EQ(Unmasked() & (kStreakForAO | kStreakForIO | kStreakUseBuiltin), 0u);
}

// The mode is written in every case, but the image name only for mode 1 with a name that is not
// empty; otherwise the shader keeps the name it had.
TEST_F(TranslationTest, ReuseModeAndImageName) {
    struct Case {
        int mode;
        const char* file;
        const char* want_image;
    } cases[] = {
        {1, "", "keep.exr"},
        {2, "/img/values.exr", "keep.exr"},
        {1, "/img/values.exr", "/img/values.exr"},
    };
    for (const Case& c : cases) {
        // Planted anew for each case, so the result does not depend on the order of the table.
        values()->SetValue(V("valuesInFile"), 0, "keep.exr");
        map_.block->SetValue(IdOf("ReuseMode"), 0, c.mode);
        map_.block->SetValue(IdOf("PatinovaFilename"), 0, c.file);
        Translate();
        EXPECT_EQ(values()->GetInt(V("useFile")), c.mode);
        EXPECT_STREQ(values()->GetStr(V("valuesInFile")), c.want_image) << c.mode << c.file;
    }
}

// The declaration has three parameters in unusual case and lacks the rest, so most of what the
// translation writes has nowhere to go and must be passed over quietly.
TEST_F(TranslationTest, NamesMatchWithoutCaseAndMissingNamesAreSkipped) {
    MrShaderDeclaration d;
    d.name = "Patinova2";
    d.params = {{"samples", MrParamType::Integer},
                {"IRADIUS", MrParamType::Scalar},
                {"VALUESINFILE", MrParamType::ColorTexture}};
    // Replaces the full shader made in SetUp; from here V has to be given the spelling of this
    // declaration.
    Make(d);
    map_.block->SetValue(IdOf("Samples"), 0, 21);
    map_.block->SetValue(IdOf("Radius"), 0, 5.0f);
    // Mode 1 with a name is the pair that writes the image in the test above, so the missing
    // useFile parameter is what holds it back here.
    map_.block->SetValue(IdOf("ReuseMode"), 0, 1);
    map_.block->SetValue(IdOf("PatinovaFilename"), 0, "x.exr");
    Translate();
    EXPECT_EQ(values()->GetInt(V("samples")), 21);
    EXPECT_EQ(values()->GetFloat(V("IRADIUS")), 5.0f);
    EXPECT_STREQ(values()->GetStr(V("VALUESINFILE")), "");  // no "useFile": no image either
}

// Needs no fixture: the settings are filled directly, and only the Flags word is read.
TEST(TranslatedFlags, WrittenFlagsUnmaskToTheOptionBits) {
    RenderSettings s;
    s.innerOcclusion = s.ambientOcclusion = s.optimizeThin = s.ignoreSameObject = 1;
    s.useSameObjectOnly = s.useUpVector = s.alphaLinear = s.streakUseBuiltin = 1;
    s.streaksForAO = s.streaksForIO = s.skipCurved = s.mergeObjects = 1;
    s.rotateObjectSpace = s.rainEdge = 7;  // any non-zero value sets the bit
    RefHolder holder;
    auto* shader = new imrShader(Patinova2Declaration(), "all");
    holder.Set(shader);
    WriteShaderParameters(s, shader);
    IParamBlock2* v = shader->GetParametersParamBlock();
    const int flags = v->GetInt(v->IndextoID(v->GetDesc()->NameToIndex("Flags")));
    // Undoes the mask by hand instead of calling unmask_flags, so the stored form is checked
    // independently of that helper. The cast keeps the XOR in unsigned arithmetic.
    EXPECT_EQ(static_cast<std::uint32_t>(flags) ^ patinova::kFlagsMask, patinova::flags::kAll);

    // Reusing the shader that has every bit set shows that the word is rebuilt and not merged with
    // the old one. With no options it is 0 XOR the mask, which is the mask itself.
    const RenderSettings none;  // every option 0
    WriteShaderParameters(none, shader);
    EXPECT_EQ(
        static_cast<std::uint32_t>(v->GetInt(v->IndextoID(v->GetDesc()->NameToIndex("Flags")))),
        patinova::kFlagsMask);
}

}  // namespace
}  // namespace patinova_test
