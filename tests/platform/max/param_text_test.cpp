// Parameters set from user texts: units, ranges, lists, errors.
#include <gtest/gtest.h>

#include "max/param_block2.h"
#include "max/units.h"
#include "maxhost/param_text.h"

namespace {

// Checks that texts typed by a user become parameter values, or are refused with a message that
// names the parameter. One descriptor is built on first use and shared by the tests; its
// parameters cover a length, a plain number, a whole number, a switch, a colour and a list. The
// fixture makes a new block from it for each test, with the system unit fixed to centimetres.
// Tests then pass a name and a text to SetParamFromText and read the result back by parameter id.
ParamBlockDesc2& Desc() {
    static ParamBlockDesc2 desc(0, "Parameters", 0, nullptr, P_VERSION, 1, 0);
    // A static initializer runs once, on the first call, so later calls do not add the same ids to
    // the shared descriptor again.
    static bool once = [] {
        ParamDef len;
        len.id = 1;
        len.int_name = "Radius";
        len.type = TYPE_FLOAT;
        // This spin type makes the text a length, so units such as "20in" are understood; Spread
        // has no such type and takes bare numbers.
        len.spin_type = EDITTYPE_POS_UNIVERSE;
        len.has_range = true;
        len.range_low.f = 0.0f;
        len.range_high.f = 1000.0f;
        desc.AddParam(len);
        ParamDef spread;
        spread.id = 2;
        spread.int_name = "Spread";
        spread.type = TYPE_FLOAT;
        spread.has_range = true;
        spread.range_low.f = -30.0f;
        spread.range_high.f = 90.0f;
        desc.AddParam(spread);
        ParamDef samples;
        samples.id = 3;
        samples.int_name = "Samples";
        samples.type = TYPE_INT;
        samples.has_range = true;
        samples.range_low.i = 1;
        samples.range_high.i = 1024;
        desc.AddParam(samples);
        ParamDef sw;
        sw.id = 4;
        sw.int_name = "DryArea";
        sw.type = TYPE_BOOL;
        desc.AddParam(sw);
        ParamDef col;
        col.id = 5;
        col.int_name = "Clean";
        col.type = TYPE_FRGBA;
        desc.AddParam(col);
        ParamDef list;
        list.id = 6;
        list.int_name = "SillStyle";
        list.type = TYPE_INT;
        list.ctrl_type = TYPE_INTLISTBOX;
        // The value is the position in this list, not one of these ids: three items accept 0 to 2,
        // with no range given.
        list.list_items = {306, 307, 308};
        desc.AddParam(list);
        return true;
    }();
    (void)once;
    return desc;
}

class ParamText : public ::testing::Test {
  protected:
    // The units are global state, so they are read before being changed. The expected values rely
    // on one system unit being 1 cm.
    void SetUp() override {
        GetSystemUnitInfo(&type_, &scale_);
        display_ = GetUnitDisplayType();
        SetSystemUnitInfo(UNITS_CENTIMETERS, 1.0f);
        SetUnitDisplayType(UNITDISP_METRIC);
        holder_.Set(CreateParameterBlock2(&Desc(), nullptr));
    }
    void TearDown() override {
        // The block is let go first, then the saved units go back for the tests that follow.
        holder_.Set(nullptr);
        SetSystemUnitInfo(type_, scale_);
        SetUnitDisplayType(display_);
    }
    // The cast holds because SetUp puts nothing but a parameter block in the holder.
    IParamBlock2* pb() { return static_cast<IParamBlock2*>(holder_.Get()); }
    RefHolder holder_;
    int type_ = 0, display_ = 0;
    float scale_ = 1.0f;
};

TEST_F(ParamText, AcceptedTextsSetTheValue) {
    std::string err;
    EXPECT_TRUE(maxhost::SetParamFromText(pb(), "Radius", "50cm", 0, &err)) << err;
    EXPECT_FLOAT_EQ(pb()->GetFloat(1), 50.0f);
    EXPECT_TRUE(maxhost::SetParamFromText(pb(), "Radius", "20in", 0, &err)) << err;
    // 20 x 2.54 = 50.8 system units.
    EXPECT_FLOAT_EQ(pb()->GetFloat(1), 50.8f);
    EXPECT_TRUE(maxhost::SetParamFromText(pb(), "spread", "-12.5", 0, &err))
        << err;  // name case ignored
    EXPECT_FLOAT_EQ(pb()->GetFloat(2), -12.5f);
    EXPECT_TRUE(maxhost::SetParamFromText(pb(), "Samples", "64", 0, &err)) << err;
    EXPECT_EQ(pb()->GetInt(3), 64);
    EXPECT_TRUE(maxhost::SetParamFromText(pb(), "DryArea", "on", 0, &err)) << err;
    EXPECT_EQ(pb()->GetInt(4), 1);
    EXPECT_TRUE(maxhost::SetParamFromText(pb(), "Clean", "0.5, 0.25, 1", 0, &err)) << err;
    // Three components leave alpha at 1.
    EXPECT_EQ(pb()->GetAColor(5), AColor(0.5f, 0.25f, 1.0f, 1.0f));
    EXPECT_TRUE(maxhost::SetParamFromText(pb(), "SillStyle", "2", 0, &err)) << err;
    EXPECT_EQ(pb()->GetInt(6), 2);
}

TEST_F(ParamText, RefusedTextsNameTheParameterAndChangeNothing) {
    // Known values inside the ranges: a refused text that still wrote something would show in the
    // checks after the loop.
    pb()->SetValue(1, 0, 10.0f);
    pb()->SetValue(3, 0, 8);
    // "20m" is 2000 system units, over the limit of 1000. DryArea and SillStyle declare no range;
    // their limits come from the type and the list length.
    struct Case {
        const char* name;
        const char* text;
        const char* expect;  // part of the message
    } cases[] = {
        {"Radius", "20m", "Radius: 2000cm is outside the range 0cm to 1000cm"},
        {"Radius", "fifty", "Radius: \"fifty\" is not a length"},
        {"Spread", "91", "Spread: 91 is outside the range -30 to 90"},
        {"Spread", "1,5", "Spread: \"1,5\" is not a number"},
        {"Samples", "0", "Samples: 0 is outside the range 1 to 1024"},
        {"Samples", "8.5", "Samples: \"8.5\" is not a whole number"},
        {"DryArea", "2", "DryArea: 2 is outside the range 0 to 1"},
        {"SillStyle", "3", "SillStyle: 3 is outside the range 0 to 2"},
        {"Clean", "1 2", "Clean: \"1 2\" is not a colour"},
        {"Radiuss", "1", "unknown parameter \"Radiuss\""},
    };
    for (const Case& c : cases) {
        // A new string per case, so an earlier message cannot satisfy the search.
        std::string err;
        EXPECT_FALSE(maxhost::SetParamFromText(pb(), c.name, c.text, 0, &err))
            << c.name << " " << c.text;
        EXPECT_NE(err.find(c.expect), std::string::npos) << err;
    }
    EXPECT_FLOAT_EQ(pb()->GetFloat(1), 10.0f);
    EXPECT_EQ(pb()->GetInt(3), 8);
}

TEST_F(ParamText, CodeWritesAreNotRangeChecked) {
    // 5000 is above the declared 1024, yet SetValue stores it: the limit applies to texts, not to
    // writes from code.
    EXPECT_TRUE(pb()->SetValue(3, 0, 5000));
    EXPECT_EQ(pb()->GetInt(3), 5000);
}

}  // namespace
