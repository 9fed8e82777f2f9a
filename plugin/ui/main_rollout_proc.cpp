// The main rollout's own behaviour on top of its parameter map: tooltips,
// the preview picture and help text of the preset list, the slope list, the
// spread note, the three ini buttons with their confirmations and the two
// web buttons.
#include <string>

#include "max/param_block2.h"
#include "plugin/params/param_ids.h"
#include "plugin/params/plugin_module.h"
#include "plugin/params/wire_ids.h"
#include "plugin/presets/ini_buttons.h"
#include "plugin/presets/preset_catalogue.h"
#include "plugin/resources/string_table.h"
#include "plugin/ui/image_slots.h"
#include "plugin/ui/preset_info.h"
#include "plugin/ui/preset_preview.h"
#include "plugin/ui/rollout_procs.h"
#include "plugin/ui/rollout_tooltips.h"
#include "plugin/ui/web_pages.h"
#include "win/win_dialog.h"
#include "win/win_message_box.h"
#include "win/win_shell.h"

namespace patinova {
namespace {

using namespace wire;

// The tips the procedure adds when the rollout opens, in this order.
constexpr ControlTip kMainTips[] = {
    {main_ui::kSamples.spin, 217},
    {main_ui::kFalloff.spin, 220},
    {main_ui::kRadius.spin, 219},
    {main_ui::kSpread.spin, 218},
    {main_ui::kX.spin, 221},
    {main_ui::kY.spin, 222},
    {main_ui::kZ.spin, 223},
    {main_ui::kHorizontal.spin, 229},
    {main_ui::kUpperEdge.spin, 230},
    {main_ui::kLowerEdge.spin, 231},
    {main_ui::kSlopeDegreeUp.spin, 226},
    {main_ui::kSlopeDegreeDown.spin, 227},
    {main_ui::kFollowUpSlope, 224},
    {main_ui::kSaveDefaults, 342},
    {main_ui::kResetDefaults, 343},
    {main_ui::kSaveCustomPreset, 341},
};

// The answer of an ini button in a message box: the confirmation when the
// file was saved, otherwise what went wrong.
void Confirm(const IniButtonResult& r) {
    const std::string caption = GetStringCopy(r.caption);
    if (r.ok) {
        const std::string message = GetStringCopy(r.message);
        MessageBoxA(nullptr, message.c_str(), caption.c_str(), MB_OK);
    } else {
        MessageBoxA(nullptr, r.error.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
    }
}

int Selection(HWND w, int list) {
    const LRESULT s = SendDlgItemMessageA(w, list, CB_GETCURSEL, 0, 0);
    return s == CB_ERR ? -1 : static_cast<int>(s);
}

// Opens a web page in the default browser; a failure is not reported.
void OpenPage(const std::string& address) {
    ShellExecuteA(nullptr, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void OnCommand(HWND w, IParamBlock2* pb, TimeValue t, int control, WORD code) {
    switch (control) {
        case main_ui::kPresetList: {
            const int entry = Selection(w, main_ui::kPresetList);
            if (code != CBN_SELCHANGE || entry < 0) return;
            ShowPresetInfo(w, entry);
            ApplyMainPreset(entry, pb, t);
            return;
        }
        case main_ui::kFollowUpSlope: {
            const int entry = Selection(w, main_ui::kFollowUpSlope);
            if (code != CBN_SELCHANGE || entry < 0) return;
            pb->SetValue(pid::kFollowUpSlope, t, entry);
            // Following the slope ignores the bias.
            if (entry == 1 || entry == 2) {
                pb->SetValue(pid::kX, t, 0.0f);
                pb->SetValue(pid::kY, t, 0.0f);
                pb->SetValue(pid::kZ, t, 0.0f);
            }
            return;
        }
        case main_ui::kSaveCustomPreset:
            Confirm(OnSaveCustomPreset(pb, t));
            return;
        case main_ui::kSaveDefaults:
            Confirm(OnSaveDefaults(pb, t));
            return;
        case main_ui::kResetDefaults:
            Confirm(OnResetDefaults());
            return;
        case main_ui::kDocumentation:
            OpenPage(DocumentationAddress());
            return;
        case main_ui::kTutorials:
            OpenPage(TutorialsAddress());
            return;
        default:
            return;
    }
}

}  // namespace
}  // namespace patinova

struct MainRolloutProc::Open {
    patinova::ImageSlots slots;
    PresetPreview preview;
};

MainRolloutProc::MainRolloutProc() = default;

MainRolloutProc::~MainRolloutProc() = default;

PresetPreview* MainRolloutProc::Preview(HWND rollout) const {
    auto it = open_.find(rollout);
    return it != open_.end() ? &it->second->preview : nullptr;
}

ICustImage* MainRolloutProc::SlotImage(HWND rollout, int control) const {
    auto it = open_.find(rollout);
    return it != open_.end() ? it->second->slots.ImageOf(control) : nullptr;
}

INT_PTR MainRolloutProc::DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                                 LPARAM) {
    using namespace patinova;
    IParamBlock2* pb = map != nullptr ? map->GetParamBlock() : nullptr;
    switch (msg) {
        case WM_INITDIALOG: {
            RolloutTooltips(hWnd, kMainTips);
            // A new, empty composition buffer (replacing one left from an
            // earlier opening of this window) and the fixed image slots: the
            // preview shows picture 141 first.
            auto& state = open_[hWnd];
            state = std::make_unique<Open>();
            state->slots.SetUp(hWnd);
            RECT r;
            if (GetWindowRect(GetDlgItem(hWnd, main_ui::kPresetPicture), &r) && !pictures_.Made())
                pictures_.Make(r.right - r.left, r.bottom - r.top);
            if (pb != nullptr) ShowPresetInfo(hWnd, pb->GetInt(pid::kPatinovaPresets, t));
            return TRUE;
        }
        case WM_COMMAND:
            if (pb != nullptr) OnCommand(hWnd, pb, t, LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        case CC_SPINNER_CHANGE:
            if (LOWORD(wParam) != main_ui::kSpread.spin) return FALSE;
            if (pb != nullptr) {
                const std::string note = pb->GetFloat(pid::kSpread, t) < 0.0f
                                             ? GetStringCopy(kIdsNegativeSpreadNote)
                                             : " ";
                SetDlgItemTextA(hWnd, main_ui::kPresetHelpText, note.c_str());
            }
            return TRUE;
        case WM_DESTROY:
            open_.erase(hWnd);  // slots released, buffer freed
            return FALSE;
        default:
            return FALSE;
    }
}
