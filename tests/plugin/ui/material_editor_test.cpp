// The material editor's model of the map's six rollouts: what a front end
// reads (rollouts, controls as the dialog templates and the parameter map
// make them) and what it may send (the user's actions, refused when they
// name no control or a value out of range).
#include <OpenImageIO/imageio.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "max/param_block_desc2.h"
#include "maxhost/material_editor.h"
#include "maxhost/rollout_dialog.h"
#include "plugin_fixture.h"
#include "win/win_dialog.h"
#include "win/win_message_box.h"

namespace {

using maxhost::ControlKind;
using maxhost::ControlView;
using maxhost::MaterialEditor;
using maxhost::RolloutView;

// Opens the editor on a new map for each test. Tests then act through editor_ and check the
// outcome on both sides: the parameter block in pb_ and the views the editor returns.
class Editor : public test::PluginTest {
  protected:
    void SetUp() override {
        PluginTest::SetUp();
        map_ = NewMap(holder_);
        pb_ = map_->GetParamBlockByID(0);
        std::string err;
        ASSERT_TRUE(editor_.Open(test::Desc(), map_, &test::Classes(), 0, &err)) << err;
    }
    ParamID Id(const char* name) { return test::IdOf(pb_, name); }
    // Returns a copy of the control's state at the time of the call, so tests ask again after each
    // action. A missing control fails the test but lets it continue with a default view.
    ControlView View(MapID r, int c) {
        ControlView v;
        std::string err;
        EXPECT_TRUE(editor_.Control(r, c, &v, &err)) << err;
        return v;
    }
    // Every value of the block as text, sub-maps included.
    std::map<std::string, std::string> Values() { return test::BlockValues(pb_, true); }

    // Destroyed after editor_, as members go in reverse order of declaration, so the map outlives
    // the editor that shows it.
    RefHolder holder_;
    Texmap* map_ = nullptr;
    IParamBlock2* pb_ = nullptr;
    MaterialEditor editor_;
};

TEST_F(Editor, OpensTheSixRolloutsInTheHostsOrderFromTheirTemplates) {
    struct Expected {
        MapID id;
        int dialog;
        const char* title;
        bool open;
    };
    // Rows are compared by position, and the order is not that of the ids: rollout 8 comes last.
    const Expected expected[] = {
        {3, 115, "Patinova Main ", true},
        {5, 111, "Object Exclusion + Inclusion ", false},
        {9, 117, "Streaks", true},
        {10, 118, "Streak Style", true},
        {11, 119, "Sill Edge Details", false},
        {8, 116, "Reuse + Store ", false},
    };
    const std::vector<RolloutView> rollouts = editor_.Rollouts();
    // Stops the test on a wrong count, since the loop below indexes six elements.
    ASSERT_EQ(rollouts.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(expected[i].title);
        EXPECT_EQ(rollouts[i].id, expected[i].id);
        EXPECT_EQ(rollouts[i].dialog, expected[i].dialog);
        EXPECT_EQ(rollouts[i].title, expected[i].title);
        EXPECT_EQ(rollouts[i].open, expected[i].open);
        EXPECT_EQ(rollouts[i].width, 220);
        EXPECT_EQ(rollouts[i].font, "Microsoft Sans Serif");
        EXPECT_EQ(rollouts[i].pointSize, 8);
    }
    EXPECT_EQ(rollouts[0].height, 407);

    // The main rollout's controls as the front end draws them.
    const ControlView image = View(3, 1149);
    EXPECT_EQ(image.kind, ControlKind::CustomImage);
    EXPECT_EQ(image.rect.w, 184);
    EXPECT_EQ(image.rect.h, 80);
    const ControlView help = View(3, 1150);
    EXPECT_EQ(help.kind, ControlKind::Label);
    EXPECT_EQ(help.rect.w, 184);
    EXPECT_EQ(help.rect.h, 34);
    // One parameter has two controls: the spinner 1080 and its partner, the text field 1072. The
    // flag named length marks a value that is shown and typed with a unit.
    const ControlView radius = View(3, 1080);
    EXPECT_EQ(radius.kind, ControlKind::Spinner);
    EXPECT_EQ(radius.paramName, "Radius");
    EXPECT_TRUE(radius.length);
    EXPECT_EQ(radius.partner, 1072);
    EXPECT_DOUBLE_EQ(radius.maximum, 10000000.0);
    EXPECT_EQ(View(3, 1072).kind, ControlKind::Edit);
    EXPECT_EQ(View(3, 1111).kind, ControlKind::ColorSwatch);
    EXPECT_EQ(View(3, 1112).kind, ControlKind::MapButton);
    // With no sub-map assigned, the button reads "None".
    EXPECT_EQ(View(3, 1112).text, "None");
    EXPECT_EQ(View(8, 1154).kind, ControlKind::FileButton);
    EXPECT_EQ(View(8, 1157).text, "");  // the reuse procedure's label rule
    const ControlView slope = View(3, 1116);
    EXPECT_EQ(slope.kind, ControlKind::DropDownList);
    EXPECT_EQ(slope.items, (std::vector<std::string>{"Off", "Up", "Down"}));
    EXPECT_EQ(slope.selection, 0);
    // Each radio button of a group stores its own value; this one stands for 2. The group goes by
    // the id 1153, itself one of the buttons and the one checked at the start.
    const ControlView mode = View(8, 1151);
    EXPECT_EQ(mode.kind, ControlKind::RadioButton);
    EXPECT_EQ(mode.radioGroup, 1153);
    EXPECT_EQ(mode.radioValue, 2);
    EXPECT_TRUE(View(8, 1153).checked);

    // The streak style grid: headings and the cells without a control.
    RolloutView style;
    // The error text is optional, so null is passed where the message is of no interest.
    ASSERT_TRUE(editor_.Rollout(10, &style, nullptr));
    int dashes = 0;
    std::vector<std::string> labels;
    for (const ControlView& c : style.controls) {
        if (c.kind != ControlKind::Label || !c.visible) continue;
        labels.push_back(c.text);
        // The comparison adds 1 for each matching label, so dashes counts the visible cells that
        // hold no control.
        dashes += c.text == "- - -";
    }
    EXPECT_EQ(dashes, 4);
    for (const char* heading : {"Wind", "Object ID", "World"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), heading), labels.end()) << heading;
    for (const ControlView& c : style.controls) {
        // Every control of this rollout is enabled.
        if (c.id != IDC_STATIC) {
            EXPECT_TRUE(c.enabled) << c.id;
        }
    }
}

// Checks label, the template's own text, as opposed to text, which follows the current state.
// Control 1157 has the label "none" while its text is empty as long as no file is set.
TEST_F(Editor, ControlsCarryTheTextsOfTheirTemplates) {
    struct Case {
        MapID rollout;
        int control;
        ControlKind kind;
        const char* label;
        bool visible;
    };
    // Rows with false name controls that exist in the template but are not shown; the editor still
    // reports them.
    const Case cases[] = {
        {3, 1255, ControlKind::Button, "S", true},
        {3, 1212, ControlKind::Button, "S", true},
        {3, 1213, ControlKind::Button, "R", true},
        {3, 1182, ControlKind::Button, "Documentation (web)", true},
        {3, 1184, ControlKind::Button, "Tutorials (web)", true},
        {3, 1150, ControlKind::Label, " ", true},
        {3, 1118, ControlKind::CheckBox, "Ambient Occlusion", true},
        {3, 1117, ControlKind::CheckBox, "Inner Occlusion", true},
        {3, 1185, ControlKind::CheckBox, "Optimize Thin", true},
        {3, 1107, ControlKind::CheckBox, "Skip Curved", false},
        {3, 1106, ControlKind::CheckBox, "Ignore Bump", true},
        {3, 1108, ControlKind::CheckBox, "Merge Objects", true},
        {3, 1115, ControlKind::CheckBox, "Rotate w Obj Space", true},
        {5, 1137, ControlKind::CheckBox, "Ignore Same Object", true},
        {5, 1138, ControlKind::CheckBox, "Use Same Object Only", true},
        {9, 1180, ControlKind::CheckBox, "Use Builtin Noise Instead Of Streak Map", true},
        {9, 1042, ControlKind::CheckBox, "For IO", true},
        {9, 1041, ControlKind::CheckBox, "For AO", true},
        {9, 1044, ControlKind::CheckBox, "Dummy", false},
        {10, 1224, ControlKind::CheckBox, "Rain Edge", true},
        {10, 1209, ControlKind::CheckBox, "Drier Areas - Less Breakthrough", true},
        {10, 1195, ControlKind::Button, "Add Object IDs Now", true},
        {10, 1211, ControlKind::CheckBox, "Builtin Wind", true},
        {10, 1210, ControlKind::MapButton, "None", false},
        {10, 1110, ControlKind::DropDownList, "", false},
        {8, 1153, ControlKind::RadioButton, "Regular:      ignore image file, shoot rays", true},
        {8, 1152, ControlKind::RadioButton, "Load From Image File (do not compute rays)", true},
        {8, 1151, ControlKind::RadioButton, "Create False Colors (R=AO, G= IO)", true},
        {8, 1155, ControlKind::RadioButton, "V-Ray:         write to vrayextratex render element",
         true},
        {8, 1161, ControlKind::RadioButton,
         "V-Ray:         write false color to vrayextratex  rnd el", true},
        {8, 1154, ControlKind::FileButton, "...", true},
        {8, 1157, ControlKind::Label, "none", true},
        {8, 1159, ControlKind::CheckBox, "Add Frame Numbers To Filename (Animation)", false},
    };
    for (const Case& c : cases) {
        const ControlView v = View(c.rollout, c.control);
        EXPECT_EQ(v.kind, c.kind) << c.control;
        EXPECT_EQ(v.label, c.label) << c.control;
        EXPECT_EQ(v.visible, c.visible) << c.control;
    }
    EXPECT_EQ(View(10, 1109).items, (std::vector<std::string>{"Off", "Add ", "Clean"}));
    EXPECT_EQ(View(10, 1110).items,
              (std::vector<std::string>{"Object Id", "Multi Sub", "Both (M + O)"}));
    // One item for each catalogue index from 0 to 40, separator included.
    EXPECT_EQ(View(3, 1070).items.size(), 41u);

    // The labels beside the controls, and which of them are greyed notes.
    struct Labels {
        MapID rollout;
        std::vector<std::string> shown;
        std::vector<std::string> greyed;
    };
    // The bytes C2 B0 are the degree sign in UTF-8, the encoding in which the editor hands out its
    // texts.
    const Labels labels[] = {
        {3,
         {"Preset", "Clean :", "Dirt :", "Samples:", "Spread (deg):", "*", "Radius:", "*",
          "Falloff:", "Bias X:   ", "Bias Y:", "Bias Z:", "Horizontal:", "Upper Edge:",
          "Lower Edge:", "Slope:", "\xC2\xB0 Up", "\xC2\xB0 Dwn"},
         {}},
        {5, {"Ignore Object ID:", "Surface Offset:", "(offset units in mm)"}, {}},
        {9,
         {"Streak Map:", "Builtin Size:", "Amount :", "Wash Len:", "Amount :", "Wash Len:"},
         {"(Size and Length in cm)"}},
        {10,
         {"Breakthrough:", "Strong:", "Wash:", "Sill Edge:", "Obj ID:", "Max At :", "Wind",
          "Object ID", "World", "Falloff +-:", "- - -", "More Breakthrough:", "More Wash:", "- - -",
          "Radius Basis:", "More Sill:", "- - -", "- - -"},
         {"(+Length via Wash Len)"}},
        {11, {"Width (in cm):", "Variation :", "Wind Dirctn:", "Spread (deg):", "Length:"}, {}},
    };
    for (const Labels& l : labels) {
        RolloutView r;
        ASSERT_TRUE(editor_.Rollout(l.rollout, &r, nullptr));
        std::vector<std::string> shown, greyed;
        for (const ControlView& c : r.controls) {
            // Only labels with the shared static id are collected. Labels with an id of their own,
            // such as the help text 1150, change at run time and are checked elsewhere.
            if (c.id != IDC_STATIC || c.kind != ControlKind::Label || !c.visible) continue;
            (c.enabled ? shown : greyed).push_back(c.text);
        }
        EXPECT_EQ(shown, l.shown) << r.title;
        EXPECT_EQ(greyed, l.greyed) << r.title;
    }
}

// Opens each rollout the descriptor declares in a dialog of its own and holds the parameter
// definitions against the template, so a control id missing from the template shows up here.
TEST_F(Editor, EveryBoundControlExistsAndHiddenParametersStayHidden) {
    for (const ParamRollout& r : pb_->GetDesc()->rollouts) {
        maxhost::RolloutDialog dialog;
        dialog.SetCaptureMessages(true);
        std::string err;
        ASSERT_TRUE(dialog.Open(test::Desc(), map_, 0, r.id, 0, &err)) << err;
        EXPECT_EQ(dialog.MissingControls(), std::vector<std::string>()) << "rollout " << r.id;
        for (const ParamDef& d : pb_->GetDesc()->paramdefs) {
            // Parameters of other rollouts, or without a control, have nothing to look for in this
            // dialog.
            if (d.rollout != r.id || d.ctrl_type == TYPE_NO_CONTROL) continue;
            // A parameter may own several controls, such as a field and its spinner; they must all
            // be shown or hidden together.
            for (int c : d.ctrl_ids)
                EXPECT_EQ(dialog.ControlVisible(c), !d.Hidden()) << d.int_name << " " << c;
        }
        // A control the template does not hold does not exist.
        EXPECT_FALSE(dialog.ControlExists(4242));
        EXPECT_EQ(GetDlgItem(dialog.Window(), 4242), nullptr);
    }
}

TEST_F(Editor, VisibleControlsLieInsideTheirRolloutWithoutOverlapping) {
    for (const RolloutView& r : editor_.Rollouts()) {
        std::vector<ControlView> shown;
        // Group boxes are left out because they are drawn around other controls and would count as
        // overlapping them.
        for (const ControlView& c : r.controls)
            if (c.visible && c.kind != ControlKind::GroupBox) shown.push_back(c);
        // A drop-down list covers its closed height only.
        auto h = [](const ControlView& c) {
            // The rectangle of a drop-down list includes the opened list, so a closed height of 12
            // is used for it instead.
            return c.kind == ControlKind::DropDownList ? 12 : c.rect.h;
        };
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const auto& a = shown[i].rect;
            // Edges may coincide: a control with x 10 and width 210 ends at 220 and still fits a
            // rollout 220 wide.
            EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.w <= r.width &&
                        a.y + h(shown[i]) <= r.height)
                << r.title << ": " << shown[i].id << " \"" << shown[i].label << "\"";
            // Starting at i + 1 visits each pair once and never compares a control with itself.
            for (std::size_t j = i + 1; j < shown.size(); ++j) {
                const auto& b = shown[j].rect;
                // The strict comparisons let neighbours touch. A control from 10 to 30 and one
                // starting at 30 do not overlap, since 30 < 30 is false.
                const bool overlap = a.x < b.x + b.w && b.x < a.x + a.w &&
                                     a.y < b.y + h(shown[j]) && b.y < a.y + h(shown[i]);
                EXPECT_FALSE(overlap)
                    << r.title << ": " << shown[i].id << " \"" << shown[i].label << "\" and "
                    << shown[j].id << " \"" << shown[j].label << "\"";
            }
        }
    }
}

// Every action in the table must return false with a message that contains the given words, and
// the whole table must leave the block as it was.
TEST_F(Editor, RefusesActionsOnMissingControlsWrongKindsAndValuesOutOfRange) {
    const std::string text =
        (std::filesystem::path(GetCOREInterface()->GetDir(APP_PLUGCFG_DIR)) / "notes.exr").string();
    // An existing file with an image extension but plain text inside, so the refusal has to come
    // from reading it. The temporary stream closes at the end of the statement, before any case
    // uses the file.
    std::ofstream(text) << "not an image\n";
    struct Case {
        const char* what;
        // Run later by the loop; the lambdas capture by reference, which holds because they are
        // called within this function.
        std::function<bool(std::string*)> act;
        const char* says;
    };
    // Controls are looked up by rollout and id together, so 1163 is unknown in rollout 3.
    // SetSpinner refuses values beyond the range, whereas SetSpinnerText, tested below, moves them
    // to its end.
    const Case cases[] = {
        {"unknown rollout", [&](std::string* e) { return editor_.SetSpinner(4, 1080, 1, e); },
         "no rollout 4"},
        {"unknown control", [&](std::string* e) { return editor_.SetSpinner(3, 4242, 1, e); },
         "no control 4242"},
        {"control of another rollout",
         [&](std::string* e) { return editor_.SetSpinner(3, 1163, 1, e); }, "no control 1163"},
        {"above the range", [&](std::string* e) { return editor_.SetSpinner(3, 1078, 50, e); },
         "Falloff: 50 is outside the range 0.05 to 20"},
        {"below the range", [&](std::string* e) { return editor_.SetSpinner(3, 1076, -31, e); },
         "outside the range -30 to 90"},
        {"a length below the range",
         [&](std::string* e) { return editor_.SetSpinner(3, 1072, -5, e); },
         "Radius: -5cm is outside the range 0cm to 1e+07cm"},
        {"not a whole number", [&](std::string* e) { return editor_.SetSpinner(3, 1114, 2.5, e); },
         "not a whole number"},
        {"not a number", [&](std::string* e) { return editor_.SetSpinnerText(3, 1072, "far", e); },
         "Radius"},
        {"spinner as check box", [&](std::string* e) { return editor_.SetCheck(3, 1080, true, e); },
         "is not a check box"},
        {"hidden control", [&](std::string* e) { return editor_.SetCheck(3, 1107, true, e); },
         "is hidden"},
        {"list entry outside",
         [&](std::string* e) { return editor_.SelectListItem(3, 1116, 3, e); }, "has no entry 3"},
        {"button that is a list", [&](std::string* e) { return editor_.ClickButton(3, 1070, e); },
         "is not a push button"},
        {"colour above 1",
         [&](std::string* e) { return editor_.PickColor(3, 1111, AColor(2, 0, 0, 1), e); },
         "from 0 to 1"},
        {"unknown map kind",
         [&](std::string* e) { return editor_.SetSubMap(3, 1112, "Marble", {}, e); },
         "unknown map kind"},
        {"bad map parameter",
         [&](std::string* e) {
             // The kind is valid and only the parameter's value is not. The action must fail as a
             // whole, leaving no new sub-map behind, which the comparison of Values() at the end
             // would show.
             return editor_.SetSubMap(3, 1112, "Noise", {{"Size", "big"}}, e);
         },
         "Size"},
        {"missing image file",
         [&](std::string* e) { return editor_.SetFileName(8, 1154, "/no/such/file.exr", e); },
         "is not a readable image"},
        {"a directory", [&](std::string* e) { return editor_.SetFileName(8, 1154, "/tmp", e); },
         "is not a readable image"},
        {"a device", [&](std::string* e) { return editor_.SetFileName(8, 1154, "/dev/zero", e); },
         "is not a readable image"},
        {"not an image", [&](std::string* e) { return editor_.SetFileName(8, 1154, text, e); },
         "is not a readable image"},
    };
    const auto before = Values();
    // The counter must stand still as well, so a refused action does not look like a change.
    const auto changes = editor_.ChangeCount();
    for (const Case& c : cases) {
        // A new string for each case, so a message from an earlier refusal cannot satisfy a later
        // one.
        std::string err;
        EXPECT_FALSE(c.act(&err)) << c.what;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.what << ": " << err;
    }
    EXPECT_EQ(Values(), before);
    EXPECT_EQ(editor_.ChangeCount(), changes);
}

// Typed into a spinner's field, as the host's spinners take it: whole-number
// fields round, values beyond the range become its end with a note.
TEST_F(Editor, TypedSpinnerTextIsRoundedAndClampedWithANote) {
    struct Case {
        // These are the text fields, not the spinners beside them: Falloff is 1073 here and 1078
        // in the refusal test.
        int control;
        const char* param;
        const char* text;
        double stored;
        const char* note;  // "" for none
    };
    // The cases run in turn on one open editor. "12.6" rounds to 13 for the whole-number parameter
    // Samples, while Falloff keeps 2.5; "5000" ends at 1024 and "-45" at -30.
    const Case cases[] = {
        {1113, "Samples", "50.0", 50, ""},
        {1113, "Samples", "12.6", 13, ""},
        {1113, "Samples", "5000", 1024, "Samples: 5000 is above the range 1 to 1024; set to 1024"},
        {1073, "Falloff", "999", 20, "Falloff: 999 is above the range 0.05 to 20; set to 20"},
        {1074, "Spread", "-45", -30, "Spread: -45 is below the range -30 to 90; set to -30"},
        {1072, "Radius", "-2cm", 0, "Radius: -2cm is below the range 0cm to 1e+07cm; set to 0cm"},
        {1073, "Falloff", "2.5", 2.5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The note starts with a leftover text, so the empty cases prove that the editor clears it
        // when there is nothing to report.
        std::string err, note = "stale";
        ASSERT_TRUE(editor_.SetSpinnerText(3, c.control, c.text, &err, &note)) << err;
        const ParamID id = Id(c.param);
        // Samples is an integer parameter and the others are floats, so the getter has to match.
        const double v = std::string(c.param) == "Samples" ? pb_->GetInt(id) : pb_->GetFloat(id);
        EXPECT_NEAR(v, c.stored, 1e-6);
        // A non-empty note is compared by its beginning only: rfind with position 0 can match
        // nowhere but at the start.
        if (*c.note == '\0')
            EXPECT_EQ(note, "");
        else
            EXPECT_EQ(note.rfind(c.note, 0), 0u) << note;
    }
    std::string err;
    // Text that is no number cannot be clamped, so it is refused and the message quotes it.
    EXPECT_FALSE(editor_.SetSpinnerText(3, 1113, "many", &err));
    EXPECT_NE(err.find("Samples: \"many\" is not a number"), std::string::npos) << err;
}

TEST_F(Editor, ActionsReachTheBlockAndTheProcedures) {
    std::string err;
    auto changes = editor_.ChangeCount();
    ASSERT_TRUE(editor_.SetSpinner(3, 1076, -5.0, &err)) << err;
    EXPECT_FLOAT_EQ(pb_->GetFloat(Id("Spread")), -5.0f);
    // The value was set through the spinner 1076, and the partner field 1074 shows it.
    EXPECT_EQ(View(3, 1074).text, "-5");
    // The spinner's change reached the main rollout's procedure.
    EXPECT_EQ(View(3, 1150).text,
              "Note: negative -Spread- shoots rays along (=flat) the surface. Avoid large Bias.");
    EXPECT_GT(editor_.ChangeCount(), changes);

    // The unit is part of the typed text; 40cm is stored as 40 because this fixture works in
    // centimetres.
    ASSERT_TRUE(editor_.SetSpinnerText(3, 1072, "40cm", &err)) << err;
    EXPECT_FLOAT_EQ(pb_->GetFloat(Id("Radius")), 40.0f);
    ASSERT_TRUE(editor_.SetCheck(3, 1185, true, &err)) << err;
    EXPECT_EQ(pb_->GetInt(Id("OptimizeThin")), 1);
    EXPECT_TRUE(View(3, 1185).checked);
    ASSERT_TRUE(editor_.PickRadio(8, 1155, &err)) << err;
    // The stored number belongs to the button and is not its place in the list: 1155 is fourth
    // among the five and stores 3, while 1151 is third and stores 2.
    EXPECT_EQ(pb_->GetInt(Id("ReuseMode")), 3);
    EXPECT_TRUE(View(8, 1155).checked);
    EXPECT_FALSE(View(8, 1153).checked);
    // Id 1109 is a colour swatch in rollout 3 and the sill style list in rollout 10, which is why
    // every action names the rollout as well.
    ASSERT_TRUE(editor_.PickColor(3, 1109, AColor(0.25f, 0.5f, 0.75f, 1.0f), &err)) << err;
    EXPECT_FLOAT_EQ(View(3, 1109).color[1], 0.5f);
    ASSERT_TRUE(editor_.SelectListItem(10, 1109, 2, &err)) << err;
    EXPECT_EQ(pb_->GetInt(Id("SillStyle")), 2);

    // Creates a map of the named kind, sets its parameters from text and assigns it to the
    // button's parameter. The size reads back below in the form it was given, unit included.
    ASSERT_TRUE(editor_.SetSubMap(9, 1181, "Noise", {{"Size", "20cm"}}, &err)) << err;
    const ControlView button = View(9, 1181);
    EXPECT_EQ(button.subMapClass, "Noise");
    // Guards the access to the first element on the next lines.
    ASSERT_FALSE(button.subMapParams.empty());
    EXPECT_EQ(button.subMapParams[0].first, "Size");
    EXPECT_EQ(button.subMapParams[0].second, "20cm");
    EXPECT_NE(std::find(button.subMapKinds.begin(), button.subMapKinds.end(), "Bitmap"),
              button.subMapKinds.end());
    ASSERT_NE(pb_->GetTexmap(Id("StreakMap")), nullptr);
    // The kind "none" takes the sub-map away: the parameter becomes null and the button reads
    // "None" again.
    ASSERT_TRUE(editor_.SetSubMap(9, 1181, "none", {}, &err)) << err;
    EXPECT_EQ(pb_->GetTexmap(Id("StreakMap")), nullptr);
    EXPECT_EQ(View(9, 1181).text, "None");

    // The file button takes a readable image only.
    const std::string file =
        (std::filesystem::path(GetCOREInterface()->GetDir(APP_PLUGCFG_DIR)) / "facade_dirt.png")
            .string();
    {
        // OpenImageIO picks the format from the file's extension, so the name must end in .png.
        // The enclosing block releases the writer before the editor opens the file.
        auto out = OIIO::ImageOutput::create(file);
        ASSERT_TRUE(out);
        // Two by two pixels with three channels of one byte each make the 12 bytes of px below.
        OIIO::ImageSpec image_desc(2, 2, 3, OIIO::TypeDesc::UINT8);
        ASSERT_TRUE(out->open(file, image_desc));
        const unsigned char px[12] = {};
        ASSERT_TRUE(out->write_image(OIIO::TypeDesc::UINT8, px));
        out->close();
    }
    ASSERT_TRUE(editor_.SetFileName(8, 1154, file, &err)) << err;
    EXPECT_EQ(std::string(pb_->GetStr(Id("PatinovaFilename"))), file);
    EXPECT_EQ(View(8, 1154).fileName, file);
    EXPECT_EQ(View(8, 1154).fileCaption, "Calvoro Image File (False Color)");
    EXPECT_EQ(View(8, 1154).fileFilter.rfind("Formats with rgba|*.exr;", 0), 0u);
    // The label shows the bare file name, while the button carries the whole path.
    EXPECT_EQ(View(8, 1157).text, "facade_dirt.png");
    EXPECT_EQ(View(8, 1154).text, file);
    // Written straight to the block, not through the editor: the view must follow the parameter
    // and not a copy kept from the last action.
    pb_->SetValue(Id("PatinovaFilename"), 0, "");
    EXPECT_EQ(View(8, 1154).text, "...");  // no file: the button's own caption again
}

TEST_F(Editor, BlockTooltipsAndEnablingAreShown) {
    EXPECT_EQ(View(3, 1111).tooltip, "Unoccluded Color - used  where no occlusion is found.");
    EXPECT_EQ(View(5, 1066).tooltip, "Fix surface acne / self intersection / curved objects.");
    EXPECT_EQ(View(3, 1113).tooltip, "");  // Samples declares none; its spinner has the procedure's
    EXPECT_NE(View(3, 1114).tooltip, "");
    // Reserved7 ("Use Up Vector") drives the controls of the up vector.
    EXPECT_FALSE(View(5, 1058).enabled);
    // Set on the block itself, so the views have to pick up the new enabled state without an
    // action of the editor. More than one control depends on this switch.
    pb_->SetValue(Id("Reserved7"), 0, 1);
    EXPECT_TRUE(View(5, 1058).enabled);
    EXPECT_TRUE(View(5, 1139).enabled);
    pb_->SetValue(Id("Reserved7"), 0, 0);
    EXPECT_FALSE(View(5, 1062).enabled);
}

TEST_F(Editor, MessageBoxesWaitForTheAnswerAndActionsWaitWithThem) {
    std::vector<maxhost::MessageBoxView> asked;
    std::string during;
    // Called while ClickButton below is still running; the value it returns becomes the box's
    // answer. The lambda fills asked and during, which are checked once the click has returned.
    editor_.SetMessageBoxAnswerer([&](const maxhost::MessageBoxView& box) {
        asked.push_back(box);
        maxhost::MessageBoxView pending;
        EXPECT_TRUE(editor_.PendingMessageBox(&pending));
        // The serial number shows that the pending box is the very one handed to the answerer.
        EXPECT_EQ(pending.serial, box.serial);
        // While the box waits, the front end may read but not act.
        EXPECT_FALSE(editor_.SetSpinner(3, 1080, 10, &during));
        return IDOK;
    });
    std::string err;
    ASSERT_TRUE(editor_.ClickButton(3, 1213, &err)) << err;  // "Reset Defaults"
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption, "Defaults - patinova.ini");
    EXPECT_EQ(asked[0].buttons, maxhost::MessageBoxButtons::Ok);
    EXPECT_NE(during.find("waiting for its answer"), std::string::npos) << during;
    // Once answered, the box is no longer pending. Null is accepted when only the yes or no
    // matters.
    EXPECT_FALSE(editor_.PendingMessageBox(nullptr));
    // The finished box is also kept with its answer until the messages are taken.
    const auto shown = editor_.TakeMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].answer, IDOK);
    EXPECT_EQ(shown[0].text, "Successfully reset defaults in patinova.ini ");
}

TEST_F(Editor, ClosingWhileABoxWaitsClosesAfterTheProcedureReturns) {
    // Starts as true, so the test also fails if no box appears and the answerer never runs.
    bool closedDuring = true;
    editor_.SetMessageBoxAnswerer([&](const maxhost::MessageBoxView&) {
        // Close is called from inside the button's own procedure, so the editor has to put it off:
        // it still reports itself open here and is closed once ClickButton has returned.
        editor_.Close();  // e.g. the front end shuts down while the user is asked
        closedDuring = !editor_.IsOpen();
        return IDOK;
    });
    GetCOREInterface()->CreateSceneNode("box", 0);
    std::string err;
    EXPECT_TRUE(editor_.ClickButton(10, 1195, &err)) << err;
    EXPECT_FALSE(closedDuring);
    EXPECT_FALSE(editor_.IsOpen());
    // The node belongs to the host's scene and not to the fixture's map, so it is removed by hand.
    GetCOREInterface()->DeleteAllSceneNodes();
}

TEST_F(Editor, ClosingLeavesNoWindowsAndTheEditorCanReopen) {
    // The handle is taken while the editor is open, since IsWindow needs it afterwards to show
    // that the window is gone.
    HWND main = editor_.RolloutWindow(3);
    ASSERT_TRUE(IsWindow(main));
    editor_.Close();
    EXPECT_FALSE(IsWindow(main));
    EXPECT_FALSE(editor_.IsOpen());
    std::string err;
    // A closed editor refuses actions by returning false.
    EXPECT_FALSE(editor_.SetSpinner(3, 1080, 1, &err));
    // Opened again on the same object and the same map, so Close must leave nothing that blocks a
    // second Open.
    ASSERT_TRUE(editor_.Open(test::Desc(), map_, &test::Classes(), 0, &err)) << err;
    EXPECT_EQ(editor_.Rollouts().size(), 6u);
}

}  // namespace
