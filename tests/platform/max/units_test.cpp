// Length texts in system units, and the scoped "C" locale.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "max/locale_handler.h"
#include "max/units.h"

namespace {

// Checks how length texts are turned into system units and that the numeric locale does not
// disturb this. Units and locale are global to the process, so tests that change the units hold a
// UnitScope, which saves the settings when made and restores them when it ends. The last test
// checks the similar scope object for the locale.
struct UnitScope {
    int type;
    float scale;
    int display, metric;
    UnitScope() {
        GetSystemUnitInfo(&type, &scale);
        display = GetUnitDisplayType();
        metric = GetMetricDisp();
    }
    // Being a destructor, this also runs when a failed ASSERT or a skip leaves the test early.
    ~UnitScope() {
        SetSystemUnitInfo(type, scale);
        SetUnitDisplayType(display);
        SetMetricDisp(metric);
    }
};

TEST(DecodeUniverseValue, LengthTextsBecomeSystemUnits) {
    UnitScope keep;
    ASSERT_TRUE(SetSystemUnitInfo(UNITS_CENTIMETERS, 1.0f));
    SetUnitDisplayType(UNITDISP_METRIC);
    SetMetricDisp(UNIT_METRIC_DISP_CM);
    struct Case {
        const char* text;
        float cm;
    } cases[] = {
        {"1mm", 0.1f},      {"50cm", 50.0f}, {"2m", 200.0f},  {"0.001km", 100.0f},
        {"20in", 50.8f},    {"20\"", 50.8f}, {"1ft", 30.48f}, {"6'4\"", 193.04f},
        {" 3 mm ", 0.3f},   {"-5cm", -5.0f}, {"12", 12.0f},  // bare number: the display unit (cm)
        {"1.5e2mm", 15.0f}, {"2M", 200.0f},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected answer, so a call that never writes it is
        // noticed.
        BOOL ok = FALSE;
        // For example 6'4" is 6 x 12 + 4 = 76 inches, and 76 x 2.54 = 193.04 cm.
        EXPECT_NEAR(DecodeUniverseValue(c.text, &ok), c.cm, 1e-4f) << c.text;
        EXPECT_TRUE(ok) << c.text;
    }
}

TEST(DecodeUniverseValue, FollowsTheSystemUnitAndDisplay) {
    UnitScope keep;
    SetSystemUnitInfo(UNITS_METERS, 1.0f);
    EXPECT_NEAR(DecodeUniverseValue("1mm"), 0.001f, 1e-9f);
    SetSystemUnitInfo(UNITS_INCHES, 1.0f);
    EXPECT_NEAR(DecodeUniverseValue("20\""), 20.0f, 1e-5f);
    // 50 / 2.54 = 19.685039 inches.
    EXPECT_NEAR(DecodeUniverseValue("50cm"), 19.685039f, 1e-4f);
    SetUnitDisplayType(UNITDISP_GENERIC);
    EXPECT_NEAR(DecodeUniverseValue("7"), 7.0f, 1e-6f);  // generic: system units
    SetUnitDisplayType(UNITDISP_US);
    SetSystemUnitInfo(UNITS_CENTIMETERS, 1.0f);
    EXPECT_NEAR(DecodeUniverseValue("1"), 2.54f, 1e-5f);  // US display: inches
    // A scale of zero and an unknown unit type are both refused.
    EXPECT_FALSE(SetSystemUnitInfo(UNITS_METERS, 0.0f));
    EXPECT_FALSE(SetSystemUnitInfo(42, 1.0f));
}

TEST(DecodeUniverseValue, NonLengthsAreReported) {
    for (const char* bad : {"", "abc", "5 parsecs", "cm", "1e400mm", "3 cm x", "6'x", "1..2"}) {
        BOOL ok = TRUE;
        EXPECT_EQ(DecodeUniverseValue(bad, &ok), 0.0f) << bad;
        EXPECT_FALSE(ok) << bad;
    }
    // The success flag is optional, and a null text also gives 0.
    EXPECT_EQ(DecodeUniverseValue(nullptr), 0.0f);
}

TEST(DecodeUniverseValue, IgnoresTheUserLocale) {
    UnitScope keep;
    SetSystemUnitInfo(UNITS_CENTIMETERS, 1.0f);
    // German writes the decimal point as a comma, so a parser that followed the locale would stop
    // after the 2 of "2.5cm".
    const char* de = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    if (de == nullptr) GTEST_SKIP() << "no German locale installed";
    BOOL ok = FALSE;
    EXPECT_NEAR(DecodeUniverseValue("2.5cm", &ok), 2.5f, 1e-6f);
    EXPECT_TRUE(ok);
    std::setlocale(LC_NUMERIC, "C");
}

TEST(MaxLocaleHandler, SwitchesForItsScopeAndRestores) {
    // Copied into a string, because a later setlocale call may overwrite the text it returned.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    {
        MaxLocaleHandler c(LC_ALL, "C");
        EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    }
    EXPECT_EQ(before, std::setlocale(LC_ALL, nullptr));
}

}  // namespace
