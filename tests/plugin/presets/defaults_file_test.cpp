/*
 * Checks the functions that move settings between a parameter block and INI text. A test usually
 * puts a file into the fixture's temporary directory and reads a section into a block, or writes a
 * block out and compares the bytes. Values planted beforehand make an untouched parameter
 * distinguishable from one that was set. Locale and log sink are process-wide state, so the tests
 * that change them also put them back.
 */
#include "plugin/presets/defaults_file.h"

#include <clocale>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "max/log_sys.h"

#include "presets_fixture.h"

namespace patinova_test {
namespace {

using patinova::IgnoreAllDefaults;
using patinova::ReadMainSection;
using patinova::ReadTopDefaults;
using patinova::SetIgnoreAllDefaults;
using patinova::WriteMainSection;
using patinova::WriteTopDefaults;

// IdOf reports a test failure for an unknown name and returns -1, but the getter is still called
// with that id.
float F(IParamBlock2* b, const char* name) {
    return b->GetFloat(IdOf(name));
}
int I(IParamBlock2* b, const char* name) {
    return b->GetInt(IdOf(name));
}

// Sets a user locale with a decimal comma for the scope; skips the test when
// the machine has none.
class CommaLocale {
  public:
    CommaLocale() {
        // A null locale only queries the current one. The returned text may be overwritten by the
        // next setlocale call, hence the copy into a string.
        const char* prev = std::setlocale(LC_ALL, nullptr);
        previous_ = prev != nullptr ? prev : "C";
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"}) {
            // A successful setlocale takes effect at once, so localeconv then describes the
            // candidate itself. A name that is not installed leaves the locale unchanged.
            if (std::setlocale(LC_ALL, name) != nullptr &&
                std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
                ok_ = true;
                return;
            }
        }
        // A candidate may have been installed and then rejected for using a point, so the old
        // locale is put back.
        std::setlocale(LC_ALL, previous_.c_str());
    }
    // Runs on every way out of the scope, including the early return of a skipped test or a failed
    // ASSERT.
    ~CommaLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    bool ok() const { return ok_; }

  private:
    std::string previous_;
    bool ok_ = false;
};

TEST_F(PresetsTest, ReadMainSectionParsesLikeAtoiAndAtofAndSkipsEmptyKeys) {
    // Planted values: 7 must survive the empty aoradius key, and 3 must survive the falloff key
    // that stands in another section.
    block()->SetValue(IdOf("Radius"), 0, 7.0f);
    block()->SetValue(IdOf("Falloff"), 0, 3.0f);
    Put("patinova.ini",
        "[mainpreset]\r\n"
        "aoradius=\r\n"                  // empty: Radius stays
        "aospread=1,5\r\n"               // decimal comma: atof stops at the comma
        "ambientocclusion=1.000000\r\n"  // int key written as float
        "insideocclusion=0\r\n"
        "BIASX=-5.000000\r\n"  // key case does not matter
        "biasy=  2.25xyz\r\n"
        "slope=abc\r\n"            // not a number: 0
        "RadiusMultWind=1000\r\n"  // out of the range 10 to 100: clamped
        "aofadout=12.5\r\n"
        "WindDirection=50045\r\n"
        "[OTHER]\r\nfalloff=9\r\n");
    // Start values that differ from the expected results, so that slope=abc is seen to store 0 and
    // ambientocclusion=1.000000 to store 1.
    block()->SetValue(IdOf("FollowUpSlope"), 0, 2);
    block()->SetValue(IdOf("AmbientOcclusion"), 0, 0);
    // The file spells the section in lower case and the call in upper case, so section names must
    // match without regard to case.
    ReadMainSection(PathOf("patinova.ini"), "MAINPRESET", block(), 0);
    EXPECT_EQ(F(block(), "Radius"), 7.0f);
    EXPECT_EQ(F(block(), "Spread"), 1.0f);
    EXPECT_EQ(I(block(), "AmbientOcclusion"), 1);
    EXPECT_EQ(I(block(), "InsideOcclusion"), 0);
    EXPECT_EQ(F(block(), "X"), -5.0f);
    EXPECT_EQ(F(block(), "Y"), 2.25f);
    EXPECT_EQ(I(block(), "FollowUpSlope"), 0);
    EXPECT_EQ(I(block(), "RadiusMultWind"), 100);
    EXPECT_EQ(F(block(), "StreakAoWashLength"), 12.5f);
    EXPECT_EQ(I(block(), "WindDirection"), 50045);
    EXPECT_EQ(F(block(), "Falloff"), 3.0f);  // other section untouched
    EXPECT_EQ(F(block(), "Z"), 0.0f);        // missing key: default stays

    // A missing file changes nothing.
    ReadMainSection(PathOf("none.ini"), "MAINPRESET", block(), 0);
    EXPECT_EQ(F(block(), "Spread"), 1.0f);
}

// Values no control could set: each is brought into the parameter's declared
// range, so nothing downstream sees a huge or non-finite setting.
TEST_F(PresetsTest, ValuesOutsideTheDeclaredRangeOrNotFiniteAreClamped) {
    struct Case {
        const char* key;
        const char* text;
        const char* param;
        double expected;  // NAN: the parameter keeps its previous value
    };
    // The first text, -3.5e38, already lies beyond the float range of about 3.4e38, so it takes
    // the same path as an infinity and ends at the lower limit, -30.
    const Case cases[] = {
        {"aospread", "-3.5e38", "Spread", -30},
        {"aospread", "-inf", "Spread", -30},
        {"aospread", "1e39", "Spread", 90},  // beyond float: infinity, then clamped
        {"biasz", "nan", "Z", NAN},
        {"biasz", "-nan", "Z", NAN},
        {"falloff", "0", "Falloff", 0.05},
        {"SillSpread", "inf", "SillSpread", 30},
        {"aoradius", "-5", "Radius", 0},
        {"RadiusMultWind", "-2147483648", "RadiusMultWind", 10},
        {"RadiusMultWind", "99999999999999999999", "RadiusMultWind", 100},  // beyond int
        {"WindDirection", "-1", "WindDirection", 0},
        {"ambientocclusion", "7", "AmbientOcclusion", 1},  // a switch is 0 or 1
    };
    // Static storage lets the sink's lambda use the vector without a capture.
    static std::vector<std::string> logged;
    SetLogSink([](DWORD, const std::string&, const std::string& text) { logged.push_back(text); });
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.text);
        logged.clear();
        // A new block for each case keeps a value stored by an earlier case from satisfying a
        // later one.
        TestBlock fresh;
        IParamBlock2* b = fresh.block;
        // 12 is the previous value that the two nan cases must leave in Z. The switch starts at 0
        // so that clamping 7 to 1 is a visible change.
        b->SetValue(IdOf("Z"), 0, 12.0f);
        b->SetValue(IdOf("AmbientOcclusion"), 0, 0);
        Put("patinova-preset-06.ini", std::string("[MAINPRESET]\n") + c.key + "=" + c.text + "\n");
        ReadMainSection(PathOf("patinova-preset-06.ini"), "MAINPRESET", b, 0);
        const ParamDef* d = b->GetParamDefByID(IdOf(c.param));
        ASSERT_NE(d, nullptr);
        // The declared type picks the getter; double then holds both float and int results
        // exactly.
        const double got = d->type == TYPE_FLOAT ? double(F(b, c.param)) : double(I(b, c.param));
        // NAN never equals itself, so the marker has to be found with isnan.
        if (std::isnan(c.expected)) {
            EXPECT_EQ(got, 12.0);
        } else {
            // Both sides are narrowed to float because 0.05 as a double differs from the nearest
            // float that the block can hold.
            EXPECT_FLOAT_EQ(float(got), float(c.expected));
        }
        // Every repair is logged once, naming the file, the section and the key.
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_NE(logged[0].find("patinova-preset-06.ini: [MAINPRESET] " + std::string(c.key) +
                                 "=" + c.text),
                  std::string::npos)
            << logged[0];
    }
    // Drops the message of the last case, which would otherwise raise the count of three below to
    // four.
    logged.clear();

    // Colours have no range: a channel that is not finite reads as 0.
    Put("patinova.ini",
        "[TOPDEFAULTS]\nclean-red=inf\nclean-green=nan\nclean-blue=0.5\n"
        "clean-alpha=1e39\n");
    ReadTopDefaults(PathOf("patinova.ini"), "TOPDEFAULTS", block(), 0);
    AColor clean;
    Interval valid = FOREVER;
    block()->GetValue(IdOf("Clean"), 0, clean, valid);
    EXPECT_EQ(clean.r, 0.0f);
    EXPECT_EQ(clean.g, 0.0f);
    EXPECT_EQ(clean.b, 0.5f);
    EXPECT_EQ(clean.a, 0.0f);
    EXPECT_EQ(logged.size(), 3u);  // red, green and alpha
    SetLogSink(nullptr);
}

TEST_F(PresetsTest, MainSectionRoundTripsAll51KeysInTheFileFormat) {
    // The values go into a separate block, so the fixture's block can receive them only through
    // the file.
    TestBlock source;
    IParamBlock2* b = source.block;
    b->SetValue(IdOf("Radius"), 0, 20.0f);
    b->SetValue(IdOf("Spread"), 0, -5.0f);
    b->SetValue(IdOf("Wash"), 0, 35);
    b->SetValue(IdOf("SillStyle"), 0, 2);
    b->SetValue(IdOf("SlopeDegreeUp"), 0, 12.5f);
    b->SetValue(IdOf("SillLength"), 0, 0.1f);
    ASSERT_TRUE(WriteMainSection(PathOf("patinova.ini"), "MAINDEFAULTS", b, 0));

    const std::string text = Contents("patinova.ini");
    int lines = 0;
    // Counting line feeds gives 52 only if the last key's line is terminated too.
    for (char c : text) lines += c == '\n';
    EXPECT_EQ(lines, 52);  // header and 51 keys
    // Position 0 means that nothing precedes the header, and the text fixes the order of the first
    // four keys.
    EXPECT_EQ(text.find("[MAINDEFAULTS]\r\nambientocclusion=1\r\ninsideocclusion=1\r\n"
                        "aospread=-5.000000\r\naoradius=20.000000\r\n"),
              0u);
    EXPECT_NE(text.find("\r\naofadout=30.000000\r\nBreakthrough=0\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nWash=35\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nSillLength=0.100000\r\nSillSpread=5.000000\r\n"), std::string::npos);

    ReadMainSection(PathOf("patinova.ini"), "MAINDEFAULTS", block(), 0);
    // Radius, Spread and SlopeDegreeUp were set above; SillWidth and Falloff were not, so the
    // values left alone are compared as well.
    for (const char* name : {"Radius", "Spread", "SlopeDegreeUp", "SillWidth", "Falloff"}) {
        EXPECT_EQ(F(block(), name), F(b, name)) << name;
    }
    for (const char* name : {"Wash", "SillStyle", "WindDirection", "StreakIoAmount"}) {
        EXPECT_EQ(I(block(), name), I(b, name)) << name;
    }
}

TEST_F(PresetsTest, ValuesUseThePointUnderAUserLocaleWithDecimalComma) {
    // Has to be in place before the first write, since the locale in force decides how plain C
    // formatting prints a decimal.
    CommaLocale comma;
    if (!comma.ok()) GTEST_SKIP() << "no locale with a decimal comma installed";
    block()->SetValue(IdOf("Falloff"), 0, 0.5f);
    ASSERT_TRUE(WriteMainSection(PathOf("patinova.ini"), "MAINPRESET", block(), 0));
    EXPECT_NE(Contents("patinova.ini").find("\r\nfalloff=0.500000\r\n"), std::string::npos);
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");  // the user's locale is back

    // Parsing by the user's locale would turn these into 1 and 2.5; parsing with the point gives
    // 1.5 and 2.
    Put("patinova.ini", "[MAINPRESET]\r\nfalloff=1.5\r\naospread=2,5\r\n");
    ReadMainSection(PathOf("patinova.ini"), "MAINPRESET", block(), 0);
    EXPECT_EQ(F(block(), "Falloff"), 1.5f);
    EXPECT_EQ(F(block(), "Spread"), 2.0f);
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
}

TEST_F(PresetsTest, TopDefaultsWriteNineKeysAndReadColoursWithZeroForMissing) {
    // The four channels of each colour differ, so a swapped channel would show in the text.
    block()->SetValue(IdOf("Clean"), 0, AColor(0.25f, 0.5f, 0.75f, 1.0f));
    block()->SetValue(IdOf("Dirt"), 0, AColor(0.1f, 0.2f, 0.3f, 0.4f));
    block()->SetValue(IdOf("Samples"), 0, 33);
    ASSERT_TRUE(WriteTopDefaults(PathOf("patinova.ini"), "TOPDEFAULTS", block(), 0));
    EXPECT_EQ(Contents("patinova.ini"),
              "[TOPDEFAULTS]\r\nclean-red=0.250000\r\nclean-green=0.500000\r\n"
              "clean-blue=0.750000\r\nclean-alpha=1.000000\r\ndirt-red=0.100000\r\n"
              "dirt-green=0.200000\r\ndirt-blue=0.300000\r\ndirt-alpha=0.400000\r\n"
              "samples=33\r\n");

    TestBlock other;
    ReadTopDefaults(PathOf("patinova.ini"), "TOPDEFAULTS", other.block, 0);
    EXPECT_EQ(other.block->GetAColor(IdOf("Clean")), AColor(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(other.block->GetAColor(IdOf("Dirt")), AColor(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(other.block->GetInt(IdOf("Samples")), 8);  // "samples" is not read here

    // The block still holds the colours read above. Zeros in the result therefore show that
    // missing and empty channels are overwritten, whereas ReadMainSection leaves such parameters
    // alone.
    Put("patinova.ini", "[TOPDEFAULTS]\r\nclean-green=0.5\r\ndirt-alpha=\r\n");
    ReadTopDefaults(PathOf("patinova.ini"), "TOPDEFAULTS", other.block, 0);
    EXPECT_EQ(other.block->GetAColor(IdOf("Clean")), AColor(0, 0.5f, 0, 0));
    EXPECT_EQ(other.block->GetAColor(IdOf("Dirt")), AColor(0, 0, 0, 0));
}

TEST_F(PresetsTest, IgnoreSwitchCountsMissingOrEmptyAsOne) {
    const std::string path = PathOf("patinova.ini");
    // No file exists yet, which counts like a missing key.
    EXPECT_EQ(IgnoreAllDefaults(path), 1);
    struct Case {
        const char* value;
        int want;
    } cases[] = {{"", 1}, {"0", 0}, {"1", 1}, {"abc", 0}, {" 0", 0}, {"2", 2}};
    // Text without a number reads as 0 while an empty value gives 1, and 2 comes back as 2, so the
    // result is not reduced to 0 or 1.
    for (const Case& c : cases) {
        Put("patinova.ini", std::string("[IgnoreAllDefaultValues]\r\ndummy=") + c.value + "\r\n");
        EXPECT_EQ(IgnoreAllDefaults(path), c.want) << '"' << c.value << '"';
    }
    // The file still holds dummy=2 from the last case. The line must be replaced, with the key in
    // the writer's own spelling, and not joined by a second one.
    ASSERT_TRUE(SetIgnoreAllDefaults(path, 0));
    EXPECT_EQ(Contents("patinova.ini"), "[IgnoreAllDefaultValues]\r\nDummy=0\r\n");
}

}  // namespace
}  // namespace patinova_test
