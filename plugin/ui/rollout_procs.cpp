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

MainRolloutProc g_MainRolloutProc;
StreaksRolloutProc g_StreaksRolloutProc;
StreakStyleRolloutProc g_StreakStyleRolloutProc;
SillRolloutProc g_SillRolloutProc;
ReuseRolloutProc g_ReuseRolloutProc;

namespace {

using patinova::ControlTip;
namespace streak_ids = patinova::wire::streaks_rollout;
namespace style_ids = patinova::wire::streak_style_rollout;
namespace sill_ids = patinova::wire::sill_rollout;
namespace reuse_ids = patinova::wire::reuse_rollout;

constexpr ControlTip kStreakTips[] = {{streak_ids::kStreakAoAmount.spin, 241},
                                      {streak_ids::kStreakIoAmount.spin, 241},
                                      {streak_ids::kStreakAoWashLength.spin, 242},
                                      {streak_ids::kStreakIoWashLength.spin, 242}};
constexpr ControlTip kSillTips[] = {{sill_ids::kSillWidth.spin, 256},
                                    {sill_ids::kWindDirection.spin, 258},
                                    {sill_ids::kSillVariation.spin, 254},
                                    {sill_ids::kSillLength.spin, 312},
                                    {sill_ids::kSillSpread.spin, 313}};
constexpr ControlTip kStreakStyleTips[] = {
    {style_ids::kBreakthrough.spin, 275},
    {style_ids::kStrong.spin, 276},
    {style_ids::kWash.spin, 280},
    {style_ids::kBreakthroughWind.spin, 287},
    {style_ids::kBreakthroughObjID.spin, 289},
    {style_ids::kWashWind.spin, 291},
    {style_ids::kWashObjID.spin, 293},
    {style_ids::kRadiusMultWind.spin, 295},
    {style_ids::kRadiusMultObjID.spin, 297},
    {style_ids::kMoreFalloff.spin, 299},
    {style_ids::kMaxAt.spin, 303},
    {style_ids::kMoreSill.spin, 305},
    {style_ids::kSillStyle, 314},
    {style_ids::kMoreFalloffWorld.spin, 316},
    {style_ids::kBreakthroughWorld.spin, 317},
    {style_ids::kRadiusMultWorld.spin, 318},
};

// Asks first; on OK gives the objects their IDs and reports success.
void ObjectIdButton() {
    const std::string caption = patinova::GetStringCopy(patinova::kIdsObjectIdCaption);
    const std::string question = patinova::GetStringCopy(patinova::kIdsObjectIdConfirm);
    if (MessageBoxA(nullptr, question.c_str(), caption.c_str(), MB_OKCANCEL) == IDCANCEL) return;
    patinova::AddObjectIDs();
    const std::string done = patinova::GetStringCopy(patinova::kIdsObjectIdDone);
    MessageBoxA(nullptr, done.c_str(), caption.c_str(), MB_OK);
}

// The label shows the bare name of the reuse file (name and extension).
void ShowFileLabel(IParamMap2* map, HWND w, TimeValue t) {
    IParamBlock2* pb = map != nullptr ? map->GetParamBlock() : nullptr;
    if (pb == nullptr) return;
    MSTR file, ext;
    SplitFilename(pb->GetStr(patinova::pid::kPatinovaFilename, t), nullptr, &file, &ext);
    SetDlgItemTextA(w, reuse_ids::kFileLabel, (file + ext).c_str());
}

}  // namespace

INT_PTR StreaksRolloutProc::DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM, LPARAM) {
    if (msg == WM_INITDIALOG) patinova::RolloutTooltips(hWnd, kStreakTips);
    return FALSE;
}

INT_PTR StreakStyleRolloutProc::DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam,
                                        LPARAM) {
    if (msg == WM_INITDIALOG) patinova::RolloutTooltips(hWnd, kStreakStyleTips);
    if (msg == WM_COMMAND && LOWORD(wParam) == style_ids::kAddObjectIDs) ObjectIdButton();
    return FALSE;
}

INT_PTR SillRolloutProc::DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM, LPARAM) {
    if (msg == WM_INITDIALOG) patinova::RolloutTooltips(hWnd, kSillTips);
    return FALSE;
}

INT_PTR ReuseRolloutProc::DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                                  LPARAM) {
    if (msg == WM_INITDIALOG || (msg == WM_COMMAND && LOWORD(wParam) == reuse_ids::kFileButton))
        ShowFileLabel(map, hWnd, t);
    return FALSE;
}
