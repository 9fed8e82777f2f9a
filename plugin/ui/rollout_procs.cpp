// The detail rollouts' procedures: tooltips when their rollout opens, the
// object-ID button of the streak style rollout, and the reuse file's label.
#include "plugin/ui/rollout_procs.h"

#include <string>

#include "max/param_block2.h"
#include "max/split_filename.h"
#include "plugin/params/param_ids.h"
#include "plugin/params/plugin_module.h"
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

constexpr ControlTip kStreakTips[] = {{1163, 241}, {1168, 241}, {1175, 242}, {1177, 242}};
constexpr ControlTip kSillTips[] = {
    {1179, 256}, {1183, 258}, {1164, 254}, {1199, 312}, {1197, 313}};
constexpr ControlTip kStreakStyleTips[] = {
    {1192, 275}, {1197, 276}, {1213, 280}, {1200, 287}, {1203, 289}, {1205, 291},
    {1207, 293}, {1215, 295}, {1217, 297}, {1219, 299}, {1221, 303}, {1223, 305},
    {1109, 314}, {1226, 316}, {1227, 317}, {1231, 318},
};

constexpr int kObjectIdButton = 1195;
constexpr int kReuseFileButton = 1154;
constexpr int kReuseFileLabel = 1157;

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
    SetDlgItemTextA(w, kReuseFileLabel, (file + ext).c_str());
}

}  // namespace

INT_PTR StreaksRolloutProc::DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM, LPARAM) {
    if (msg == WM_INITDIALOG) patinova::RolloutTooltips(hWnd, kStreakTips);
    return FALSE;
}

INT_PTR StreakStyleRolloutProc::DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam,
                                        LPARAM) {
    if (msg == WM_INITDIALOG) patinova::RolloutTooltips(hWnd, kStreakStyleTips);
    if (msg == WM_COMMAND && LOWORD(wParam) == kObjectIdButton) ObjectIdButton();
    return FALSE;
}

INT_PTR SillRolloutProc::DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM, LPARAM) {
    if (msg == WM_INITDIALOG) patinova::RolloutTooltips(hWnd, kSillTips);
    return FALSE;
}

INT_PTR ReuseRolloutProc::DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                                  LPARAM) {
    if (msg == WM_INITDIALOG || (msg == WM_COMMAND && LOWORD(wParam) == kReuseFileButton))
        ShowFileLabel(map, hWnd, t);
    return FALSE;
}
