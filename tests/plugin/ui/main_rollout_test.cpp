// The main rollout's own behaviour on top of its parameter map: the help
// text of the stored preset when it opens, tooltips, the preset list, the
// slope list and the spread note.
#include <map>

#include "maxhost/rollout_dialog.h"
#include "plugin_fixture.h"

namespace {

// Control ids in the main rollout's dialog. kSpread is the spinner, not the text field beside it.
constexpr int kPresetList = 1070, kSlopeList = 1116, kSpread = 1076, kHelp = 1150;

// Drives the main rollout's dialog directly, without the material editor. Tests call Open
// themselves because some must store values in the block first.
class MainRollout : public test::PluginTest {
  protected:
    void SetUp() override {
        PluginTest::SetUp();
        map_ = NewMap(holder_);
        pb_ = map_->GetParamBlockByID(0);
    }
    void Open() {
        std::string err;
        ASSERT_TRUE(dialog_.Open(test::Desc(), map_, 0, 3, 0, &err)) << err;
    }
    ParamID Id(const char* name) { return test::IdOf(pb_, name); }
    std::map<std::string, std::string> Values() { return test::BlockValues(pb_); }

    // Declared before dialog_ and so destroyed after it, which keeps the map referenced for as
    // long as the dialog exists.
    RefHolder holder_;
    Texmap* map_ = nullptr;
    IParamBlock2* pb_ = nullptr;
    maxhost::RolloutDialog dialog_;
};

TEST_F(MainRollout, OpeningShowsTheStoredPresetAndTooltipsWithoutChangingValues) {
    // Stored before Open, because the help text is chosen while the rollout opens.
    pb_->SetValue(Id("PatinovaPresets"), 0, 5);
    const auto before = Values();
    Open();
    EXPECT_EQ(dialog_.ControlText(kHelp),
              "Use IO so we hit the wall edges from the inside. Use large radius. Since the wall "
              "is thin use spread along the surface, and Optimize Thin.");
    EXPECT_EQ(dialog_.ListSelection(kPresetList), 5);
    EXPECT_EQ(dialog_.ListItems(kSlopeList), (std::vector<std::string>{"Off", "Up", "Down"}));
    EXPECT_EQ(dialog_.ToolTip(1255), "Save Custom Preset to patinova.ini file ");
    EXPECT_EQ(dialog_.ToolTip(1080),
              "Radius determines how far the effect reaches. Uses units (cm/inches etc)");
    // Showing preset 5 on opening must not apply it: values the user changed after picking it
    // would be lost.
    EXPECT_EQ(Values(), before);

    // An index beyond the list shows no help text.
    dialog_.Close();
    // One past the last index, 40. The dialog is closed and opened again because the help text is
    // looked up on opening.
    pb_->SetValue(Id("PatinovaPresets"), 0, 41);
    Open();
    EXPECT_EQ(dialog_.ControlText(kHelp), "");
}

TEST_F(MainRollout, PresetListAppliesTheEntryAndTheSeparatorNothing) {
    Open();
    std::string err;
    ASSERT_TRUE(dialog_.SelectListItem(kPresetList, 4, &err)) << err;
    EXPECT_EQ(dialog_.ControlText(kHelp),
              "Use IO so we hit the wall edges from the inside. Use large radius.");
    // Entry 4 has a radius of 50 cm, which is stored as 50 in this fixture.
    EXPECT_FLOAT_EQ(pb_->GetFloat(Id("Radius"), 0), 50.0f);
    EXPECT_FLOAT_EQ(pb_->GetFloat(Id("SillWidth"), 0), 8.0f);

    auto before = Values();
    ASSERT_TRUE(dialog_.SelectListItem(kPresetList, 31, &err)) << err;
    auto after = Values();
    EXPECT_EQ(dialog_.ControlText(kHelp), "Extreme Presets ! ");
    EXPECT_EQ(pb_->GetInt(Id("PatinovaPresets"), 0), 31);
    // The separator does store its own index, so that one value is left out of the comparison.
    before.erase("PatinovaPresets");
    after.erase("PatinovaPresets");
    EXPECT_EQ(after, before);
    EXPECT_FALSE(dialog_.SelectListItem(kPresetList, 41, &err));
}

TEST_F(MainRollout, SlopeListAndSpreadNote) {
    // Both biases start away from zero, so that keeping them under "Off" and clearing them under
    // "Up" can be told apart.
    pb_->SetValue(Id("X"), 0, 2.0f);
    pb_->SetValue(Id("Z"), 0, -3.0f);
    Open();
    std::string err;
    ASSERT_TRUE(dialog_.SelectListItem(kSlopeList, 0, &err)) << err;
    EXPECT_FLOAT_EQ(pb_->GetFloat(Id("X"), 0), 2.0f);  // "Off" keeps the bias
    ASSERT_TRUE(dialog_.SelectListItem(kSlopeList, 1, &err)) << err;
    EXPECT_EQ(pb_->GetInt(Id("FollowUpSlope"), 0), 1);
    EXPECT_EQ(pb_->GetFloat(Id("X"), 0), 0.0f);
    EXPECT_EQ(pb_->GetFloat(Id("Z"), 0), 0.0f);

    pb_->SetValue(Id("Spread"), 0, -5.0f);
    ASSERT_TRUE(dialog_.SpinnerChanged(kSpread, &err)) << err;
    EXPECT_EQ(dialog_.ControlText(kHelp),
              "Note: negative -Spread- shoots rays along (=flat) the surface. Avoid large Bias.");
    // A spread of 0 is no longer negative, so the note gives way to a single space.
    pb_->SetValue(Id("Spread"), 0, 0.0f);
    ASSERT_TRUE(dialog_.SpinnerChanged(kSpread, &err)) << err;
    EXPECT_EQ(dialog_.ControlText(kHelp), " ");
}

}  // namespace
