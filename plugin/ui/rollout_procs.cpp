// The detail rollouts' procedures: tooltips when their rollout opens, the
// object-ID button of the streak style rollout, and the reuse file's label.
#include "plugin/ui/rollout_procs.h"

#include <string>

#include "max/param_block2.h"
#include "max/split_filename.h"
#include "plugin/params/param_ids.h"
#include "plugin/params/plugin_module.h"
#include "plugin/params/wire_ids.h"
#include "plugin/resources/string_table.h"
#include "plugin/ui/object_ids.h"
#include "plugin/ui/rollout_tooltips.h"
#include "win/win_dialog.h"
#include "win/win_message_box.h"

namespace {

using patinova::ControlTip;
using namespace patinova::wire;

// Each entry pairs a control ID with a string-table ID. The Ao and Io spinners of one setting
// share a text, so 241 and 242 each occur twice.
constexpr ControlTip kStreakTips[] = {{streaks_ui::kStreakAoAmount.spin, 241},
                                      {streaks_ui::kStreakIoAmount.spin, 241},
                                      {streaks_ui::kStreakAoWashLength.spin, 242},
                                      {streaks_ui::kStreakIoWashLength.spin, 242}};
constexpr ControlTip kSillTips[] = {{sill_ui::kSillWidth.spin, 256},
                                    {sill_ui::kWindDirection.spin, 258},
                                    {sill_ui::kSillVariation.spin, 254},
                                    {sill_ui::kSillLength.spin, 312},
                                    {sill_ui::kSillSpread.spin, 313}};
// kSillStyle is itself a control ID, whereas the other entries take the spin member of a control
// group.
constexpr ControlTip kStreakStyleTips[] = {
    {style_ui::kBreakthrough.spin, 275},
    {style_ui::kStrong.spin, 276},
    {style_ui::kWash.spin, 280},
    {style_ui::kBreakthroughWind.spin, 287},
    {style_ui::kBreakthroughObjID.spin, 289},
    {style_ui::kWashWind.spin, 291},
    {style_ui::kWashObjID.spin, 293},
    {style_ui::kRadiusMultWind.spin, 295},
    {style_ui::kRadiusMultObjID.spin, 297},
    {style_ui::kMoreFalloff.spin, 299},
    {style_ui::kMaxAt.spin, 303},
    {style_ui::kMoreSill.spin, 305},
    {style_ui::kSillStyle, 314},
    {style_ui::kMoreFalloffWorld.spin, 316},
    {style_ui::kBreakthroughWorld.spin, 317},
    {style_ui::kRadiusMultWorld.spin, 318},
};

// Asks first; on OK gives the objects their IDs and reports success.
void ObjectIdButton() {
    // The caption is held in a std::string because both message boxes use it, the second one after
    // another string has been fetched.
    const std::string caption = patinova::GetStringCopy(patinova::kIdsObjectIdCaption);
    const std::string question = patinova::GetStringCopy(patinova::kIdsObjectIdConfirm);
    // Esc and the close button also return IDCANCEL, so they too end here before any ID is given.
    if (MessageBoxA(nullptr, question.c_str(), caption.c_str(), MB_OKCANCEL) == IDCANCEL) return;
    patinova::AddObjectIDs();
    const std::string done = patinova::GetStringCopy(patinova::kIdsObjectIdDone);
    MessageBoxA(nullptr, done.c_str(), caption.c_str(), MB_OK);
}

// The label shows the bare name of the reuse file (name and extension).
void ShowFileLabel(IParamMap2* map, HWND w, TimeValue t) {
    // The name is read from the parameter block at time t, not from the display name kept by
    // g_ReuseRolloutProc, so the label does not depend on the accessor having run first.
    IParamBlock2* pb = map != nullptr ? map->GetParamBlock() : nullptr;
    if (pb == nullptr) return;
    MSTR file, ext;
    SplitFilename(pb->GetStr(patinova::pid::kPatinovaFilename, t), nullptr, &file, &ext);
    SetDlgItemTextA(w, reuse_ui::kFileLabel, (file + ext).c_str());
}

// The tips are made on WM_INITDIALOG because the controls exist by then and the message comes once
// per window; RolloutTooltips() creates a further tooltip window at every call.
INT_PTR StreaksAnswer(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM) {
    if (msg == WM_INITDIALOG) patinova::RolloutTooltips(hWnd, kStreakTips);
    return FALSE;
}

// The low word of wParam is the control ID in WM_COMMAND only, so the message is tested before the
// ID.
INT_PTR StreakStyleAnswer(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam) {
    if (msg == WM_INITDIALOG) patinova::RolloutTooltips(hWnd, kStreakStyleTips);
    if (msg == WM_COMMAND && LOWORD(wParam) == style_ui::kAddObjectIDs) ObjectIdButton();
    return FALSE;
}

INT_PTR SillAnswer(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM) {
    if (msg == WM_INITDIALOG) patinova::RolloutTooltips(hWnd, kSillTips);
    return FALSE;
}

// The label is refreshed at opening and again on a command from the file button. Without a map or
// its block, ShowFileLabel() leaves the old text standing.
INT_PTR ReuseAnswer(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam) {
    if (msg == WM_INITDIALOG || (msg == WM_COMMAND && LOWORD(wParam) == reuse_ui::kFileButton))
        ShowFileLabel(map, hWnd, t);
    return FALSE;
}

}  // namespace

// Defined here and not in the header because ReuseAnswer has internal linkage and cannot be named
// outside this source.
ReuseRolloutProc::ReuseRolloutProc() : DetailRolloutProc(ReuseAnswer) {}

MainRolloutProc g_MainRolloutProc;
// These three differ only in the answer function they are given; the reuse procedure has its own
// class because it also stores the display name.
DetailRolloutProc g_StreaksRolloutProc(StreaksAnswer);
DetailRolloutProc g_StreakStyleRolloutProc(StreakStyleAnswer);
DetailRolloutProc g_SillRolloutProc(SillAnswer);
ReuseRolloutProc g_ReuseRolloutProc;
