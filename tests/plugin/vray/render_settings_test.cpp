/*
 * Checks the path from parameter block to shading point. GatherRenderSettings reads the block at
 * one time into a RenderSettings snapshot, DerivePointSettings combines that snapshot with a shade
 * context into PointSettings, and ApplyCurvatureTest then edits those in place by the triangle's
 * vertex normals. Because the snapshot does not follow the block, a test that changes a parameter
 * has to gather again before it looks at the result.
 */
#include "common/wind.h"
#include "plugin/vray/render_settings.h"

#include <gtest/gtest.h>

#include <cmath>

#include "max/gamma_manager.h"
#include "max/shade_context.h"
#include "max/texmap.h"
#include "max/units.h"
#include "const_map.h"
#include "parameters_block.h"

namespace patinova_test {
namespace {

using patinova::ApplyCurvatureTest;
using patinova::DerivePointSettings;
using patinova::GatherRenderSettings;
using patinova::RenderSettings;
using patinova::vray::PointSettings;

// Searches the rows by name. An unknown name is a non-fatal failure, so the test is marked failed
// but carries on with the id -1.
ParamID IdOf(const std::string& name) {
    for (const ParamRow& r : ParameterRows())
        if (name == r.name) return r.id;
    ADD_FAILURE() << "no parameter " << name;
    return -1;
}

// Turns object-space vectors by 90 degrees about z (x -> y), as a rotated
// object would; the world frame is the internal frame.
class RotatedContext : public ShadeContext {
  public:
    // (2, 0, 0) in object space becomes (0, 2, 0), and a vector along z stays as it is. Components
    // are just swapped and negated, so results can be compared exactly.
    Point3 VectorFromNoScale(const Point3& v, RefFrame f) override {
        return f == REF_OBJECT ? Point3(-v.y, v.x, v.z) : v;
    }
};

// gtest builds a new fixture, and so a new block, for each test; values set in one test do not
// reach the next.
class RenderSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // One unit is one centimetre, so a millimetre is 0.1 units. The expected unit and sill
        // width below depend on this.
        SetSystemUnitInfo(UNITS_CENTIMETERS, 1.0f);
        b = map_.block;
    }
    // Reads at time 0 and drops the validity interval; a test about animation has to call
    // GatherRenderSettings itself.
    RenderSettings Gather() {
        RenderSettings s;
        Interval valid = FOREVER;
        GatherRenderSettings(b, 0, valid, &s);
        return s;
    }
    TestBlock map_;
    IParamBlock2* b = nullptr;
};

TEST_F(RenderSettingsTest, GatherConvertsPercentagesUnitsAndBiasMode) {
    b->SetValue(IdOf("Radius"), 0, 150.0f);
    b->SetValue(IdOf("StreakAoAmount"), 0, 60);
    b->SetValue(IdOf("Wash"), 0, 35);
    b->SetValue(IdOf("RadiusMultWind"), 0, 1000);
    b->SetValue(IdOf("MoreSill"), 0, 300);
    b->SetValue(IdOf("SillVariation"), 0, 75);
    b->SetValue(IdOf("FollowUpSlope"), 0, 2);
    b->SetValue(IdOf("IgnoreBump"), 0, 1);
    b->SetValue(IdOf("WindDirection"), 0, 50045);
    b->SetValue(IdOf("PatinovaFilename"), 0, "/tmp/false colour.exr");
    const RenderSettings s = Gather();
    EXPECT_EQ(s.radius, 150.0f);
    // Written as a product because the comparison is exact: 60 * 0.01f may differ from 0.6f in the
    // last bit.
    EXPECT_EQ(s.streakAoAmount, 60 * 0.01f);
    EXPECT_EQ(s.streakIoAmount, 1.0f);
    EXPECT_EQ(s.wash, 35 * 0.01f);
    EXPECT_EQ(s.radiusMultWind, 10.0f);
    EXPECT_EQ(s.moreSill, 3.0f);
    EXPECT_EQ(s.sillVariation, 0.75f);
    EXPECT_EQ(s.radiusMultObjId, 1.0f);
    // FollowUpSlope 2 enters as its own value and IgnoreBump adds 4, giving 6.
    EXPECT_EQ(s.biasMode, 2 | 4);
    // Still the packed number; it is decoded later, in DerivePointSettings.
    EXPECT_EQ(s.windDirection, 50045);
    EXPECT_NEAR(s.unit, 0.1f, 1e-7f);  // one millimetre in centimetre units
    EXPECT_EQ(s.surfaceOffset, 3.0f);  // millimetres, unconverted
    EXPECT_EQ(s.sillWidth, 7.0f);      // centimetres, unconverted
    EXPECT_EQ(s.reuseFileName, "/tmp/false colour.exr");
    EXPECT_EQ(s.unoccluded, AColor(0.998f, 0.998f, 0.998f, 1));
    EXPECT_EQ(s.alphaLinear, 1);
    EXPECT_EQ(s.upZ, 1.0f);
    EXPECT_EQ(s.inputGamma, 1.0f);
    EXPECT_EQ(s.streaksForRain, 0);
}

TEST_F(RenderSettingsTest, InputGammaFollowsTheHostGammaCorrection) {
    // The gamma manager is shared by the whole process, so its state is put back at the end. The
    // checks in between are EXPECT, which continue after a failure, so the restoring line is still
    // reached.
    const GammaMgr saved = gammaMgr;
    gammaMgr.Enable(false);
    gammaMgr.SetFileInGamma(2.2f);
    EXPECT_EQ(Gather().inputGamma, 1.0f);  // correction off: values as stored
    gammaMgr.Enable(true);
    EXPECT_EQ(Gather().inputGamma, 2.2f);
    EXPECT_FALSE(gammaMgr.SetFileInGamma(0.0f));  // refused, 2.2 stays
    EXPECT_EQ(Gather().inputGamma, 2.2f);
    gammaMgr = saved;
}

// A switch that is on in the block is gathered as 0 unless the built-in noise is on or a streak
// map is set.
TEST_F(RenderSettingsTest, StreakSwitchesNeedAStreakSource) {
    b->SetValue(IdOf("StreakForAO"), 0, 1);
    b->SetValue(IdOf("StreakForIO"), 0, 1);
    EXPECT_EQ(Gather().streaksForAO, 1);  // built-in noise on by default

    b->SetValue(IdOf("StreakUseBuiltin"), 0, 0);
    RenderSettings s = Gather();
    EXPECT_EQ(s.streaksForAO, 0);
    EXPECT_EQ(s.streaksForIO, 0);

    auto* streaks = new ConstMap(AColor(1, 1, 1, 1), 0.5f);
    b->SetValue(IdOf("StreakMap"), 0, streaks);
    s = Gather();
    EXPECT_EQ(s.streaksForAO, 1);
    EXPECT_EQ(s.streaksForIO, 1);
    EXPECT_EQ(s.streakMap, streaks);
}

TEST_F(RenderSettingsTest, GatherNarrowsValidityToAnimatedValues) {
    // Halfway between the keys the radius is 10 + (20 - 10) * 50 / 100 = 15. It holds for that
    // time alone, so the interval shrinks from FOREVER to 50..50.
    b->SetKey(IdOf("Radius"), 0, PB2Value::Float(10.0f));
    b->SetKey(IdOf("Radius"), 100, PB2Value::Float(20.0f));
    RenderSettings s;
    Interval valid = FOREVER;
    GatherRenderSettings(b, 50, valid, &s);
    EXPECT_EQ(valid, Interval(50, 50));
    EXPECT_EQ(s.radius, 15.0f);
}

TEST_F(RenderSettingsTest, PointSettingsEvaluateMapsAndNeutraliseUnusedFeatures) {
    b->SetValue(IdOf("Radius"), 0, 40.0f);
    b->SetValue(IdOf("Falloff"), 0, 5.0f);
    b->SetValue(IdOf("RdsTexture"), 0, new ConstMap(AColor(), 0.5f));
    b->SetValue(IdOf("FalloffMap"), 0, new ConstMap(AColor(), 0.3f));
    b->SetValue(IdOf("CleanMap"), 0, new ConstMap(AColor(-1, 0.5f, 2, 0.25f), 0));
    b->SetValue(IdOf("Z"), 0, -50.0f);
    b->SetValue(IdOf("XMap"), 0, new ConstMap(AColor(), 0.7f));
    b->SetValue(IdOf("Breakthrough"), 0, 9);
    b->SetValue(IdOf("SlopeDegreeUp"), 0, 30.0f);
    b->SetValue(IdOf("IgnoreObjectID"), 0, 4);
    ShadeContext sc;
    PointSettings ps;
    DerivePointSettings(Gather(), sc, &ps);
    // The two maps act differently: the radius is scaled, 40 * 0.5 = 20, while the falloff comes
    // out as the map's 0.3 and not as 5 * 0.3 = 1.5.
    EXPECT_FLOAT_EQ(ps.radius.radius, 20.0f);
    EXPECT_FLOAT_EQ(ps.radius.falloff, 0.3f);
    // The negative red is raised to 0, but the blue of 2 is not cut to 1.
    EXPECT_EQ(ps.color.unoccluded, Color(0, 0.5f, 2));
    EXPECT_EQ(ps.color.occluded, Color(0, 0, 0));
    EXPECT_FLOAT_EQ(ps.bias.bias.x, 0.7f);
    EXPECT_EQ(ps.bias.bias.z, -50.0f);
    // No sine reaches 1.001, so the 30 degrees set above have no effect while FollowUpSlope is
    // off.
    EXPECT_EQ(ps.bias.sin_slope_up, 1.001f);  // FollowUpSlope off
    EXPECT_EQ(ps.bias.sin_slope_down, 1.001f);
    // Streaks off: streak-style values neutral, wind not decoded.
    EXPECT_EQ(ps.streak.breakthrough, 0);
    EXPECT_EQ(ps.streak.radius_mult_w, 1.0f);
    EXPECT_EQ(ps.streak.radius_mult_i, 1.0f);
    EXPECT_EQ(ps.streak.max_at, 2000.0f);
    EXPECT_EQ(ps.streak.streak_size, 1.0f);
    EXPECT_EQ(ps.streak.builtin_streak, 0);
    EXPECT_EQ(ps.streak.wind_strength, 0.0f);
    EXPECT_EQ(ps.filter.enabled, 1);
    EXPECT_EQ(ps.up, Point3(0, 0, 1));
    // 7 cm are 70 mm, at 0.1 units each 7 units.
    EXPECT_NEAR(ps.streak.sill_width, 7.0f * 0.1f * 10.0f, 1e-5f);
    EXPECT_EQ(ps.color.samples, 8);

    b->SetValue(IdOf("FollowUpSlope"), 0, 1);
    b->SetValue(IdOf("StreakForAO"), 0, 1);
    b->SetValue(IdOf("StreakBuiltinSize"), 0, 4.0f);
    b->SetValue(IdOf("MaxAt"), 0, 1500.0f);
    b->SetValue(IdOf("WindDirection"), 0, 50045);
    // Writes into the same ps as before, so the checks below also show that the neutral values are
    // replaced.
    DerivePointSettings(Gather(), sc, &ps);
    EXPECT_NEAR(ps.bias.sin_slope_up, 0.5f, 1e-6f);
    EXPECT_EQ(ps.bias.sin_slope_down, 0.0f);
    EXPECT_EQ(ps.streak.breakthrough, 9);
    EXPECT_EQ(ps.streak.max_at, 1500.0f);
    EXPECT_EQ(ps.streak.streak_size, 4.0f);
    EXPECT_EQ(ps.streak.builtin_streak, 1);
    // 50045 splits into 50 thousands, a strength of 0.5, and 45 degrees, whose x component is
    // sqrt(0.5).
    EXPECT_FLOAT_EQ(ps.streak.wind_strength, 0.5f);
    EXPECT_NEAR(ps.streak.wind.x, std::sqrt(0.5f), 1e-6f);
    // The shader library decodes with the same function: same bits.
    const patinova::Wind w = patinova::decode_wind(50045);
    EXPECT_EQ(ps.streak.wind.x, w.dir[0]);
    EXPECT_EQ(ps.streak.wind.y, w.dir[1]);
    EXPECT_EQ(ps.streak.wind.z, 0.0f);
}

TEST_F(RenderSettingsTest, ObjectSpaceRotationTurnsUpBiasAndSillWind) {
    b->SetValue(IdOf("RotateWObjectSpace"), 0, 1);
    b->SetValue(IdOf("Reserved7"), 0, 1);  // use up vector
    b->SetValue(IdOf("Reserved8"), 0, 1.0f);
    b->SetValue(IdOf("Reserved10"), 0, 0.0f);
    b->SetValue(IdOf("X"), 0, 2.0f);
    // No streak switch is on here; the sill style is what gets the wind decoded.
    b->SetValue(IdOf("SillStyle"), 0, 1);
    b->SetValue(IdOf("WindDirection"), 0, 90);  // (1, 0, 0)
    RotatedContext sc;
    PointSettings ps;
    DerivePointSettings(Gather(), sc, &ps);
    // Up was (1, 0, 0) before the turn. Up and bias compare exactly, whereas the wind comes from
    // an angle and needs a tolerance.
    EXPECT_EQ(ps.up, Point3(0, 1, 0));
    EXPECT_EQ(ps.bias.bias, Point3(0, 2, 0));
    EXPECT_NEAR(ps.streak.wind.x, 0.0f, 1e-5f);
    EXPECT_NEAR(ps.streak.wind.y, 1.0f, 1e-5f);
}

TEST_F(RenderSettingsTest, CurvedPointsLoseSlopeStreaksAndSillEdges) {
    b->SetValue(IdOf("SkipCurved"), 0, 1);
    b->SetValue(IdOf("FollowUpSlope"), 0, 1);
    b->SetValue(IdOf("IgnoreBump"), 0, 1);
    b->SetValue(IdOf("StreakForAO"), 0, 1);
    b->SetValue(IdOf("SillStyle"), 0, 2);
    b->SetValue(IdOf("MergeObjects"), 0, 1);
    b->SetValue(IdOf("Z"), 0, -50.0f);
    b->SetValue(IdOf("Y"), 0, 0.5f);
    ShadeContext sc;
    PointSettings flat, curved;
    const RenderSettings rs = Gather();
    const bool skip = rs.skipCurved != 0;
    DerivePointSettings(rs, sc, &flat);
    // Both start from the same derived settings, so a difference at the end can only come from the
    // curvature test.
    curved = flat;
    // Judged by the triangle's vertex normals: the sums of their differences
    // 0.008 (flat), none at all (a mesh without normals) and 0.012 (curved).
    const Point3 almostFlat[3] = {Point3(0, 0, 1), Point3(0.008f, 0, 1), Point3(0, 0, 1)};
    // An x offset of 0.008 passes as flat and 0.012 below counts as curved, so the limit lies
    // between them. Both calls work on the same flat settings, and neither may change them.
    ApplyCurvatureTest(skip, almostFlat, &flat);
    ApplyCurvatureTest(skip, nullptr, &flat);
    EXPECT_EQ(flat.streak.sill_style, 2);
    EXPECT_EQ(flat.streak.streak_ao, 1);
    const Point3 smoothed[3] = {Point3(0, 0, 1), Point3(0.012f, 0, 1), Point3(0, 0, 1)};
    ApplyCurvatureTest(skip, smoothed, &curved);
    // The mode was 1 | 4; the slope part is gone and the IgnoreBump part stays.
    EXPECT_EQ(curved.bias.mode, 4);
    EXPECT_EQ(curved.streak.streak_ao, 0);
    EXPECT_EQ(curved.streak.sill_style, 0);
    EXPECT_EQ(curved.filter.merge, 0);
    // z is cut from -50 to -1, while y at 0.5 is left alone.
    EXPECT_EQ(curved.bias.bias, Point3(0, 0.5f, -1));
}

}  // namespace
}  // namespace patinova_test
