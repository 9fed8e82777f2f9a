// The rollout procedures as the host drives them through the material
// editor: presets with picture and help text, the slope list, the ini and web
// buttons, the detail rollouts' tooltips, the object-ID button and the reuse
// file label.
#include <fstream>
#include <map>

#include "max/core_interface.h"
#include "max/cust_image.h"
#include "max/inode.h"
#include "max/maxscript.h"
#include "max/param_map2.h"
#include "maxhost/material_editor.h"
#include "maxhost/rollout_dialog.h"
#include "plugin_fixture.h"
#include "win/win_bitmap.h"
#include "win/win_dialog.h"
#include "win/win_message_box.h"

namespace {

using maxhost::MaterialEditor;
using maxhost::MessageBoxView;
using maxhost::RgbImage;

// Control numbers repeat between rollouts: 1213 is clicked as a button in kMain and has a tooltip
// of its own in kStyle. The tests therefore pass one of these map IDs along with the control
// number.
constexpr MapID kMain = 3, kStreaks = 9, kStyle = 10, kSill = 11, kReuse = 8;

// The top-left w x h part of a bitmap resource of the plug-in as RGB; black
// when the plug-in has no such picture.
RgbImage Picture(int id, int w, int h) {
    RgbImage img;
    img.width = w;
    img.height = h;
    // The image gets its full requested size in black first. Pixels beyond the bitmap's edge stay
    // black, and a missing resource still gives an image of the right size to compare with.
    img.rgb.assign(static_cast<std::size_t>(w) * h * 3, 0);
    HBITMAP b = LoadBitmapA(test::Library().Module(), static_cast<UINT>(id));
    if (b == nullptr) return img;
    BITMAPINFO bmi;
    // With no buffer and no lines asked for, this call just fills the header with the bitmap's
    // size, which the buffer below needs.
    GetDIBits(nullptr, b, 0, 0, nullptr, &bmi, DIB_RGB_COLORS);
    const int bw = bmi.bmiHeader.biWidth, bh = bmi.bmiHeader.biHeight;
    bmi.bmiHeader.biBitCount = 24;
    // A negative height asks for rows from the top down, so row 0 of the buffer is the top row, as
    // in the RGB image.
    bmi.bmiHeader.biHeight = -bh;
    // Rows of a 24-bit DIB are padded to a multiple of four bytes: 277 pixels take 832 bytes, not
    // 831. The RGB image has no padding, hence the two different row offsets in the loop.
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(DibStride(bw, 24)) * bh);
    GetDIBits(nullptr, b, 0, static_cast<UINT>(bh), rows.data(), &bmi, DIB_RGB_COLORS);
    // The loop stops at the smaller of the two sizes, which cuts a larger bitmap to its top-left
    // part. A DIB stores blue, green, red, so 2 - c swaps the order: c = 0 reads the third byte,
    // red.
    for (int y = 0; y < h && y < bh; ++y)
        for (int x = 0; x < w && x < bw; ++x)
            for (int c = 0; c < 3; ++c)
                img.rgb[(static_cast<std::size_t>(y) * w + x) * 3 + c] =
                    rows[static_cast<std::size_t>(y) * DibStride(bw, 24) + x * 3 + 2 - c];
    DeleteObject(b);
    return img;
}

// The fixture makes one map with its parameter block but leaves the editor closed, so a test can
// store values first and then call Open to see what the rollouts make of them.
class Procedures : public test::PluginTest {
  protected:
    void SetUp() override {
        PluginTest::SetUp();
        map_ = NewMap(holder_);
        pb_ = map_->GetParamBlockByID(0);
        // Message boxes are answered from answers_, front first. Once the queue is empty the
        // answer is IDOK, so tests that queue nothing confirm whatever is asked.
        editor_.SetMessageBoxAnswerer([this](const MessageBoxView& box) {
            if (answers_.empty()) return IDOK;
            const int a = answers_.front();
            answers_.erase(answers_.begin());
            (void)box;
            return a;
        });
    }
    void TearDown() override {
        // The editor closes while the map still exists. The scene belongs to the shared core
        // interface, so its nodes must go too, or the object-ID test would count leftovers from
        // another test.
        editor_.Close();
        GetCOREInterface()->DeleteAllSceneNodes();
        PluginTest::TearDown();
    }
    // A failed ASSERT in a helper leaves just the helper, so the calling test carries on after the
    // failure is recorded. The same holds for Select and Click.
    void Open() {
        std::string err;
        ASSERT_TRUE(editor_.Open(test::Desc(), map_, &test::Classes(), 0, &err)) << err;
    }
    ParamID Id(const char* name) { return test::IdOf(pb_, name); }
    // ASSERT needs a void function, so this uses EXPECT. After a failure the caller gets a
    // default-made view.
    maxhost::ControlView View(MapID r, int c) {
        maxhost::ControlView v;
        std::string err;
        EXPECT_TRUE(editor_.Control(r, c, &v, &err)) << err;
        return v;
    }
    std::map<std::string, std::string> Values(IParamBlock2* pb) { return test::BlockValues(pb); }
    void Select(MapID r, int list, int entry) {
        std::string err;
        ASSERT_TRUE(editor_.SelectListItem(r, list, entry, &err)) << err;
    }
    void Click(MapID r, int button) {
        std::string err;
        ASSERT_TRUE(editor_.ClickButton(r, button, &err)) << err;
    }

    RefHolder holder_;
    Texmap* map_ = nullptr;
    IParamBlock2* pb_ = nullptr;
    MaterialEditor editor_;
    std::vector<int> answers_;
};

TEST_F(Procedures, EntryZeroAppliesTheResetValuesWithItsOwnHelpText) {
    Open();
    Select(kMain, 1070, 1);
    // Entry 1 serves as the reference for the reset values. The stored index differs by design (1
    // against 0), so it is erased from both copies before they are compared.
    auto reset = Values(pb_);
    Select(kMain, 1070, 0);
    auto zero = Values(pb_);
    EXPECT_EQ(View(kMain, 1150).text, "Enjoy the best presets");
    EXPECT_EQ(pb_->GetInt(Id("PatinovaPresets")), 0);
    reset.erase("PatinovaPresets");
    zero.erase("PatinovaPresets");
    EXPECT_EQ(zero, reset);
}

TEST_F(Procedures, SlopeListZeroesTheBiasOnlyWhenFollowingTheSlope) {
    struct Case {
        int entry;
        float bias;  // X, Y and Z afterwards
    };
    const Case cases[] = {{0, 2.5f}, {1, 0.0f}, {2, 0.0f}};
    Open();
    for (const Case& c : cases) {
        // The bias is set again for each case. Otherwise the zeros left by entry 1 would let entry
        // 2 pass without doing anything.
        for (const char* b : {"X", "Y", "Z"}) pb_->SetValue(Id(b), 0, 2.5f);
        Select(kMain, 1116, c.entry);
        EXPECT_EQ(pb_->GetInt(Id("FollowUpSlope")), c.entry);
        for (const char* b : {"X", "Y", "Z"})
            EXPECT_FLOAT_EQ(pb_->GetFloat(Id(b)), c.bias) << "entry " << c.entry << " " << b;
    }
}

TEST_F(Procedures, OnlyTheSpreadSpinnerIsAnsweredAsHandled) {
    maxhost::RolloutDialog main;
    std::string err;
    // The dialog is opened directly here because the test needs the procedure's own return value
    // for a message, which SendToProcedure hands back.
    ASSERT_TRUE(main.Open(test::Desc(), map_, 0, kMain, 0, &err)) << err;
    EXPECT_EQ(main.SendToProcedure(CC_SPINNER_CHANGE, MAKEWPARAM(1076, 0), 0), TRUE);
    for (int spinner : {1080, 1078, 1114, 1083})
        EXPECT_EQ(main.SendToProcedure(CC_SPINNER_CHANGE, MAKEWPARAM(spinner, 0), 0), FALSE)
            << spinner;
    EXPECT_EQ(main.SendToProcedure(WM_COMMAND, MAKEWPARAM(1111, BN_CLICKED), 0), TRUE);
    // The detail procedures leave every message to the parameter map.
    maxhost::RolloutDialog style;
    ASSERT_TRUE(style.Open(test::Desc(), map_, 0, kStyle, 0, &err)) << err;
    EXPECT_EQ(style.SendToProcedure(WM_COMMAND, MAKEWPARAM(1224, BN_CLICKED), 0), FALSE);
}

TEST_F(Procedures, ResetDefaultsThenANewMapGetsTheBuiltInStartValues) {
    RefHolder plainHolder;
    // These values are read before anything is saved, so they can serve as the reference after the
    // reset.
    const auto builtIn = Values(NewMap(plainHolder)->GetParamBlockByID(0));
    Open();
    std::string err;
    ASSERT_TRUE(editor_.SetSpinnerText(kMain, 1072, "40cm", &err)) << err;
    Click(kMain, 1212);  // "Save Defaults"
    RefHolder savedHolder;
    IParamBlock2* saved = NewMap(savedHolder)->GetParamBlockByID(0);
    // The typed "40cm" arrives as 40.0 in a map created after the save, which shows that new maps
    // start from the saved defaults.
    EXPECT_FLOAT_EQ(saved->GetFloat(Id("Radius")), 40.0f);
    Click(kMain, 1213);  // "Reset Defaults"
    RefHolder afterHolder;
    EXPECT_EQ(Values(NewMap(afterHolder)->GetParamBlockByID(0)), builtIn);

    const auto boxes = editor_.TakeMessages();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Successfully saved defaults to patinova.ini");
    // The comparison is exact, so the space at the end of this text counts.
    EXPECT_EQ(boxes[1].text, "Successfully reset defaults in patinova.ini ");
    for (const MessageBoxView& b : boxes) EXPECT_EQ(b.caption, "Defaults - patinova.ini");
}

TEST_F(Procedures, WebButtonsOpenTheConfiguredAddressesOnly) {
    Open();
    // No address has been configured yet, so these two clicks must open the built-in ones.
    Click(kMain, 1182);
    Click(kMain, 1184);
    const std::string ini =
        std::string(GetCOREInterface()->GetDir(APP_PLUGCFG_DIR)) + "/patinova.ini";
    {
        // The inner block closes the stream, so the text is in the file before the next click. The
        // rollout is already open by then, so the addresses have to be looked up at the click.
        std::ofstream f(ini);
        f << "[WEB]\nDocumentationURL=https://docs.example.org/patinova\n"
             "TutorialsURL=file:///etc/passwd\n";
    }
    Click(kMain, 1182);
    Click(kMain, 1184);  // not a web address: refused, nothing opened
    // Four clicks give three addresses: two built-in ones and the configured documentation page.
    // The refused tutorials entry does not fall back to its built-in address.
    EXPECT_EQ(editor_.OpenedAddresses(),
              (std::vector<std::string>{"https://patinova.example/documentation",
                                        "https://patinova.example/tutorials",
                                        "https://docs.example.org/patinova"}));
    EXPECT_TRUE(editor_.Messages().empty());  // a failure to open is not reported
}

TEST_F(Procedures, DetailRolloutsAddTheirTooltipsWhenTheyOpen) {
    struct Case {
        MapID rollout;
        int control;
        const char* starts;
    };
    const Case cases[] = {
        {kStreaks, 1163, "Amount of streaks - wash away strength."},
        {kStreaks, 1168, "Amount of streaks - wash away strength."},
        {kStreaks, 1177, "Length of wash away effect."},
        {kSill, 1179, "Width (in centimeter) of sill edges."},
        {kSill, 1164, "Use flatcone (spread -12 deg)."},
        {kSill, 1199, "Length of Sill Edge."},
        {kStyle, 1192, "Percentage of breakthrough (empty) streaks."},
        {kStyle, 1213, "Washes more dirt away"},
        {kStyle, 1109, "Sill Edges can be"},
        {kStyle, 1231, "Add radius (percentage)."},
        {kMain, 1114, "Number of samples (=> rays shot)."},
        {kMain, 1255, "Save Custom Preset to patinova.ini file "},
    };
    Open();
    // rfind with start position 0 can match just at the beginning, so a result of 0 means the
    // tooltip starts with the given text. What follows it is not checked.
    for (const Case& c : cases)
        EXPECT_EQ(View(c.rollout, c.control).tooltip.rfind(c.starts, 0), 0u)
            << c.rollout << "/" << c.control << ": " << View(c.rollout, c.control).tooltip;
}

TEST_F(Procedures, ObjectIdsGoToObjectsWithoutOneAfterConfirmation) {
    Interface* core = GetCOREInterface();
    for (ULONG id : {0u, 5u, 0u}) core->CreateSceneNode("box", id);
    // The IDs are read afresh from the scene at each call, in the order of the root's children.
    auto ids = [&] {
        std::vector<ULONG> out;
        INode* root = core->GetRootNode();
        for (int i = 0; i < root->NumberOfChildren(); ++i)
            out.push_back(root->GetChildNode(i)->GetGBufID());
        return out;
    };
    Open();
    // Cancelling must stop the action at its first box: the IDs stay as they were and no success
    // message follows.
    answers_ = {IDCANCEL};
    Click(kStyle, 1195);
    EXPECT_EQ(ids(), (std::vector<ULONG>{0, 5, 0}));
    auto boxes = editor_.TakeMessages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Setting Object ID");
    EXPECT_EQ(boxes[0].buttons, maxhost::MessageBoxButtons::OkCancel);
    EXPECT_EQ(boxes[0].text,
              "Set the G-Buffer Object ID 1,2,3,4,... etc to Objects that have an empty (=0) ID. "
              "This can take 10-100 seconds on larger scenes.");

    // Two answers are queued because a confirmed run shows two boxes, the question and the final
    // message.
    answers_ = {IDOK, IDOK};
    Click(kStyle, 1195);
    // An object gets its position counted from 1, not the next free number. The first becomes 1,
    // the second keeps its 5, and the third becomes 3.
    EXPECT_EQ(ids(), (std::vector<ULONG>{1, 5, 3}));
    boxes = editor_.TakeMessages();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].caption, "Setting Object ID");
    EXPECT_EQ(boxes[1].text, "Success - Finished ");
    EXPECT_EQ(boxes[1].buttons, maxhost::MessageBoxButtons::Ok);
}

// The script engine is set as a plain function pointer, which cannot carry test state, so the
// recorded scripts live in a global that the test clears first.
std::vector<std::string> g_scripts;
BOOL RecordScript(const char* script, BOOL quiet) {
    g_scripts.push_back(script);
    EXPECT_FALSE(quiet);
    return FALSE;  // a failing script is not reported
}

TEST_F(Procedures, WithAScriptEngineTheScriptIsHandedOverAsItStands) {
    GetCOREInterface()->CreateSceneNode("box", 0);
    ScriptEngine previous = SetScriptEngine(&RecordScript);
    g_scripts.clear();
    Open();
    Click(kStyle, 1195);
    // The earlier engine is put back before the assertions, since a failing ASSERT would leave the
    // test with the recorder still installed.
    SetScriptEngine(previous);
    ASSERT_EQ(g_scripts.size(), 1u);
    EXPECT_EQ(g_scripts[0],
              "setWaitCursor() \n"
              " for u = 1 to objects.count do ( if (objects[u].gbufferchannel == 0) do ( "
              "objects[u].gbufferchannel = u ) ) \n"
              " setArrowCursor() ");
    // The recorder does not run the script, so an ID of 0 shows that the plug-in did not number
    // the objects itself as well.
    EXPECT_EQ(GetCOREInterface()->GetRootNode()->GetChildNode(0)->GetGBufID(), 0u);
    const auto boxes = editor_.TakeMessages();
    // The success message appears although the recorder returned FALSE.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, "Success - Finished ");
}

TEST_F(Procedures, ReuseLabelShowsTheBareFileName) {
    struct Case {
        const char* stored;
        const char* label;
    };
    // Both kinds of slash end the folder part, and dots in the name are kept: "renders/a.b.tif"
    // gives "a.b.tif".
    const Case cases[] = {
        {"", ""},  // no file yet: the initial "none" goes
        {"C:\\maps\\facade_dirt.exr", "facade_dirt.exr"},
        {"/data/bake/facade_dirt", "facade_dirt"},
        {"renders/a.b.tif", "a.b.tif"},
    };
    for (const Case& c : cases) {
        // The path is stored while the rollouts are closed, because the label is filled on
        // opening. Hence the close and reopen for each case.
        pb_->SetValue(Id("PatinovaFilename"), 0, c.stored);
        Open();
        EXPECT_EQ(View(kReuse, 1157).text, c.label) << c.stored;
        editor_.Close();
    }
}

TEST_F(Procedures, FileNameAccessorUpdatesTheOpenReuseRolloutOnly) {
    pb_->SetValue(Id("PatinovaFilename"), 0, "C:\\maps\\old.exr");  // rollouts closed
    EXPECT_STREQ(pb_->GetStr(Id("PatinovaFilename")), "C:\\maps\\old.exr");
    Open();
    pb_->SetValue(Id("PatinovaFilename"), 0, "D:\\bake\\facade_dirt.exr");
    // The stored value stays the full path; the button shows it in full.
    EXPECT_STREQ(pb_->GetStr(Id("PatinovaFilename")), "D:\\bake\\facade_dirt.exr");
    EXPECT_EQ(View(kReuse, 1154).text, "D:\\bake\\facade_dirt.exr");
    // Any other parameter leaves the reuse rollout alone.
    pb_->SetValue(Id("Falloff"), 0, 2.0f);
    // The label still has the name from the moment of opening. The new path reached button 1154
    // but not this label.
    EXPECT_EQ(View(kReuse, 1157).text, "old.exr");
}

// What control 1149 was given to draw, in order.
struct Drawn {
    HWND control;
    RgbImage image;
};
std::vector<Drawn> g_drawn;
// The picture is copied out of the list at the time of the call, so later drawing into the same
// list cannot change an earlier record.
void RecordDrawing(HWND control, HIMAGELIST list, int index, int w, int h) {
    g_drawn.push_back({control, maxhost::ImageListPicture(list, index, w, h)});
}

TEST_F(Procedures, OpeningShowsPicture141FirstThenTheStoredEntry) {
    pb_->SetValue(Id("PatinovaPresets"), 0, 5);
    g_drawn.clear();
    CustImageObserver previous = SetCustImageObserver(&RecordDrawing);
    Open();
    SetCustImageObserver(previous);
    // The control's handle is not known until the rollout is open, so the recorder keeps the
    // drawings of other controls too and they are filtered out here.
    HWND preview = GetDlgItem(editor_.RolloutWindow(kMain), 1149);
    std::vector<RgbImage> shown;
    for (const Drawn& d : g_drawn)
        if (d.control == preview) shown.push_back(d.image);
    ASSERT_EQ(shown.size(), 2u);
    // The size comes from the second picture because the first may have width 0. The numbers fit
    // dialog base units of 6 x 13 pixels: 184 * 6 / 4 = 276 and 80 * 13 / 8 = 130.
    const int w = shown[1].width, h = shown[1].height;
    EXPECT_EQ(w, 276);  // 184 x 80 dialog units
    EXPECT_EQ(h, 130);
    HBITMAP first = LoadBitmapA(test::Library().Module(), 141);
    // The bitmap is loaded here just to learn whether the plug-in has it; Picture loads it again
    // for the comparison.
    if (first == nullptr) {
        EXPECT_EQ(shown[0].width, 0);  // the slot's list is there, without its picture
    } else {
        DeleteObject(first);
        EXPECT_EQ(shown[0].rgb, Picture(141, w, h).rgb);
    }
    EXPECT_EQ(shown[1].rgb, Picture(144, w, h).rgb);  // entry 5's picture
    EXPECT_EQ(View(kMain, 1149).image.rgb, shown[1].rgb);
}

TEST_F(Procedures, StoredIndicesOutsideTheListShowEntryZerosPicture) {
    struct Case {
        int stored;
        const char* help;
    };
    // All three indices show picture 246, but the help text differs: indices past the end leave it
    // empty, while -1 gets entry zero's text.
    const Case cases[] = {{41, ""}, {99, ""}, {-1, "Enjoy the best presets"}};
    for (const Case& c : cases) {
        pb_->SetValue(Id("PatinovaPresets"), 0, c.stored);
        // Opening must not correct the stored index or touch another value, so the block is
        // compared before and after.
        const auto before = Values(pb_);
        Open();
        EXPECT_EQ(View(kMain, 1150).text, c.help) << c.stored;
        const RgbImage img = View(kMain, 1149).image;
        EXPECT_EQ(img.rgb, Picture(246, img.width, img.height).rgb) << c.stored;
        EXPECT_EQ(Values(pb_), before);
        editor_.Close();
    }
}

TEST_F(Procedures, ChoosingAnEntryShowsItsPictureAndTheSeparatorsToo) {
    Open();
    struct Case {
        int entry;
        int picture;
        const char* help;
    };
    // A null help text means that just the picture is checked for that entry.
    const Case cases[] = {{31, 247, "Extreme Presets ! "}, {6, 161, nullptr}, {40, 244, nullptr}};
    for (const Case& c : cases) {
        Select(kMain, 1070, c.entry);
        const RgbImage img = View(kMain, 1149).image;
        // Without this check an empty image would pass, because Picture at size 0 x 0 is empty as
        // well.
        ASSERT_EQ(img.width, 276);
        EXPECT_EQ(img.rgb, Picture(c.picture, img.width, img.height).rgb) << c.entry;
        if (c.help != nullptr) {
            EXPECT_EQ(View(kMain, 1150).text, c.help);
        }
    }
}

TEST_F(Procedures, TwoMainRolloutsKeepTheirOwnPreview) {
    Open();
    RefHolder otherHolder;
    Texmap* other = NewMap(otherHolder);
    {
        // The inner block destroys the second dialog before the first is used again. Selecting
        // entry 4 afterwards then shows that closing one rollout did not free the other's preview.
        maxhost::RolloutDialog second;
        std::string err;
        ASSERT_TRUE(second.Open(test::Desc(), other, 0, kMain, 0, &err)) << err;
        ASSERT_TRUE(second.SelectListItem(1070, 8, &err)) << err;
        EXPECT_EQ(second.ControlText(1150).rfind("Use IO and AO for concave", 0), 0u);
    }  // the second closes; the first keeps its buffer and slots
    Select(kMain, 1070, 4);
    EXPECT_EQ(View(kMain, 1150).text,
              "Use IO so we hit the wall edges from the inside. Use large radius.");
    const RgbImage img = View(kMain, 1149).image;
    ASSERT_EQ(img.width, 276);
    EXPECT_EQ(img.rgb, Picture(143, img.width, img.height).rgb);
}

}  // namespace
