/*
 * Opens a plug-in's dialog template as a window, binds one rollout's parameters to its controls
 * and lets a caller act on them as a user would. Open creates the window and a HostParamMap, then
 * sends WM_INITDIALOG to the plug-in's procedure; Close unwinds this. A typical action checks the
 * control, stores the value in the parameter block, redraws the control from it and notifies the
 * procedure, after which everything is redrawn because the procedure may have changed other
 * values. The block holds the values and the controls mirror them, while ControlViewOf joins
 * window, template and block into one description.
 */
#include "maxhost/rollout_dialog.h"

#include "pv/image_file.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>

#include "max/cust_image.h"
#include "max/param_block_desc2.h"
#include "max/param_map2.h"
#include "max/reference.h"
#include "max/texmap.h"
#include "max/units.h"
#include "maxhost/class_directory.h"
#include "maxhost/param_text.h"
#include "win/win_dialog.h"
#include "win/win_message_box.h"
#include "win/win_resource.h"
#include "win/win_tooltip.h"

namespace maxhost {

const char* ControlKindName(ControlKind kind) {
    // There is no default case, so a compiler can point out a kind that is added later. The line
    // after the switch still covers values outside the enumeration.
    switch (kind) {
        case ControlKind::Label:
            return "label";
        case ControlKind::GroupBox:
            return "group";
        case ControlKind::Button:
            return "button";
        case ControlKind::CheckBox:
            return "check";
        case ControlKind::RadioButton:
            return "radio";
        case ControlKind::DropDownList:
            return "list";
        case ControlKind::Edit:
            return "edit";
        case ControlKind::Spinner:
            return "spinner";
        case ControlKind::ColorSwatch:
            return "color";
        case ControlKind::MapButton:
            return "map";
        case ControlKind::FileButton:
            return "file";
        case ControlKind::CustomImage:
            return "image";
        case ControlKind::Other:
            break;
    }
    return "other";
}

namespace {

// Message boxes go to the stand-alone dialog opened last while it is open.
std::vector<MessageBoxRecord>* g_capture = nullptr;

// Nothing is shown and nothing waits: the box is recorded and the plug-in is told OK at once. Null
// strings are recorded as empty ones.
int CaptureMessageBox(const char* text, const char* caption, UINT type) {
    if (g_capture != nullptr)
        g_capture->push_back({text ? text : "", caption ? caption : "", type});
    return IDOK;
}

bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

std::string WindowText(HWND w) {
    const int n = GetWindowTextLengthA(w);
    // GetWindowTextA also writes a terminating zero, so the buffer is one longer than the text and
    // is cut back afterwards: "Map" needs 4 bytes and ends with size 3.
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    GetWindowTextA(w, &text[0], n + 1);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

std::string ClassOf(HWND w) {
    char cls[64];
    GetClassNameA(w, cls, sizeof cls);
    return cls;
}

bool SameClass(const std::string& a, const char* b) {
    // Win32 window class names do not depend on case, so neither does the comparison.
    return strcasecmp(a.c_str(), b) == 0;
}

std::string ItemText(HWND list, int index) {
    const LRESULT n = SendMessageA(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    // CB_ERR means that the list has no such entry.
    if (n == CB_ERR) return std::string();
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    SendMessageA(list, CB_GETLBTEXT, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&text[0]));
    text.resize(static_cast<std::size_t>(n));
    return text;
}

std::string Num(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

bool IsIntParam(const ParamDef& d) {
    return KindOf(d.type) == ValueKind::Int;
}

// The limits are widened to double so that callers can treat whole-number and float parameters
// alike.
double RangeLow(const ParamDef& d) {
    return IsIntParam(d) ? d.range_low.i : d.range_low.f;
}
double RangeHigh(const ParamDef& d) {
    return IsIntParam(d) ? d.range_high.i : d.range_high.f;
}

// The tooltip windows the dialog owns, in creation order.
std::vector<HWND> TooltipWindows(HWND dialog) {
    std::vector<HWND> out;
    // The callback is a plain function without captures, so the result vector travels through the
    // LPARAM. Returning TRUE keeps the enumeration going.
    EnumOwnedWindows(
        dialog,
        [](HWND w, LPARAM p) -> BOOL {
            if (SameClass(ClassOf(w), TOOLTIPS_CLASSA))
                reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&out));
    return out;
}

}  // namespace

// The parameter map of the open rollout: the block's parameters of this
// rollout bound to their controls in the dialog window.
class HostParamMap : public IParamMap2 {
  public:
    // The window, block and strings are borrowed. RolloutDialog::Impl holds the block's owner for
    // as long as the map exists. No control is touched until Build runs.
    HostParamMap(HWND w, IParamBlock2* block, MapID id, HINSTANCE strings, TimeValue t)
        : window_(w), block_(block), id_(id), strings_(strings), time_(t) {}

    HWND GetHWnd() override { return window_; }
    IParamBlock2* GetParamBlock() override { return block_; }
    MapID GetMapID() override { return id_; }
    void SetText(ParamID id, const MCHAR* text, int) override {
        const ParamDef* d = Bound(id);
        // Only the first control takes the text; a parameter without a control in this rollout is
        // ignored.
        if (d != nullptr) SetWindowTextA(GetDlgItem(window_, d->ctrl_ids[0]), text);
    }
    void Enable(ParamID id, BOOL onOff, int) override {
        const ParamDef* d = Bound(id);
        if (d == nullptr) return;
        // A parameter can own several controls, such as an edit field with its spinner or a row of
        // radio buttons, and they must change together.
        for (int c : d->ctrl_ids) EnableWindow(GetDlgItem(window_, c), onOff);
    }
    void Invalidate(ParamID id, int) override {
        // An id of -1 stands for every parameter. Those of other rollouts are skipped by Bound,
        // because their controls are not in this window.
        for (const ParamDef& d : block_->GetDesc()->paramdefs)
            if ((id == -1 || d.id == id) && Bound(d.id) != nullptr) Show(d);
        // The enabling is worked out again for every switch, whichever parameter changed. As this
        // also runs after the plug-in's procedure, a switch has the last word over controls the
        // procedure enabled or disabled itself.
        ApplyEnabling();
    }

    // Fills the lists with their items, adds the declared tooltips and shows
    // every value.
    void Build() {
        // One tooltip window serves the whole rollout and is created only when the first parameter
        // with a tooltip turns up.
        HWND tips = nullptr;
        for (const ParamDef& d : block_->GetDesc()->paramdefs) {
            if (Bound(d.id) == nullptr) continue;
            if (d.ctrl_type == TYPE_INTLISTBOX) {
                HWND list = GetDlgItem(window_, d.ctrl_ids[0]);
                // The list is emptied first so that the entries start at 0. Positions must equal
                // parameter values, since Show selects by value and SelectListItem stores the
                // position.
                SendMessageA(list, CB_RESETCONTENT, 0, 0);
                for (StringResID item : d.list_items)
                    SendMessageA(list, CB_ADDSTRING, 0,
                                 reinterpret_cast<LPARAM>(Text(item).c_str()));
            }
            if (d.tooltip != 0) {
                if (tips == nullptr)
                    tips = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr,
                                           WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_,
                                           nullptr, nullptr, nullptr);
                std::string text = Text(d.tooltip);
                for (int c : d.ctrl_ids) {
                    HWND control = GetDlgItem(window_, c);
                    // A control that the template lacks gets no tooltip; Missing reports it.
                    if (control == nullptr) continue;
                    TOOLINFOA ti;
                    // TTF_IDISHWND says that uId is the control's window handle, and TTF_SUBCLASS
                    // lets the tooltip watch the control's mouse messages itself.
                    // RolloutDialog::ToolTip finds the entry again by the same pair of hwnd and
                    // uId.
                    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
                    ti.hwnd = window_;
                    ti.uId = reinterpret_cast<UINT_PTR>(control);
                    ti.lpszText = &text[0];
                    SendMessageA(tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
                }
            }
        }
        // The first showing. It runs before the procedure gets WM_INITDIALOG, so Show can still
        // save the file buttons' template captions.
        Invalidate(-1, -1);
    }

    // The parameter bound to control in this rollout; null when none.
    const ParamDef* ParamOfControl(int control) const {
        for (const ParamDef& d : block_->GetDesc()->paramdefs) {
            // The search is limited to this rollout because another rollout's dialog may use the
            // same control id.
            if (d.rollout != id_ || d.ctrl_type == TYPE_NO_CONTROL) continue;
            if (std::find(d.ctrl_ids.begin(), d.ctrl_ids.end(), control) != d.ctrl_ids.end())
                return &d;
        }
        return nullptr;
    }

    // Lists the controls that parameters of this rollout declare but the window lacks, in the form
    // "parameter size: control 1001".
    std::vector<std::string> Missing() const {
        std::vector<std::string> out;
        for (const ParamDef& d : block_->GetDesc()->paramdefs) {
            if (d.rollout != id_ || d.ctrl_type == TYPE_NO_CONTROL) continue;
            for (int c : d.ctrl_ids)
                if (GetDlgItem(window_, c) == nullptr)
                    out.push_back("parameter " + d.int_name + ": control " + std::to_string(c));
        }
        return out;
    }

    TimeValue Time() const { return time_; }

  private:
    std::string Text(StringResID id) const {
        char text[256];
        LoadStringA(strings_, static_cast<UINT>(id), text, sizeof text);
        return text;
    }
    // The parameter's definition when it has a control in this rollout.
    const ParamDef* Bound(ParamID id) const {
        const ParamDef* d = block_->GetDesc()->GetParamDefByID(id);
        // A non-null result guarantees at least one control id, which Build, SetText and Show rely
        // on when they read ctrl_ids[0].
        if (d == nullptr || d->rollout != id_ || d->ctrl_type == TYPE_NO_CONTROL ||
            d->ctrl_ids.empty())
            return nullptr;
        return d;
    }
    // Copies one value from the block to its controls. The direction is never reversed here, so
    // text put into a bound control without storing it in the block is lost at the next showing.
    void Show(const ParamDef& d) {
        HWND first = GetDlgItem(window_, d.ctrl_ids[0]);
        switch (d.ctrl_type) {
            case TYPE_INTLISTBOX:
                SendMessageA(first, CB_SETCURSEL, static_cast<WPARAM>(block_->GetInt(d.id, time_)),
                             0);
                return;
            case TYPE_SPINNER:
                // The first id is the edit field, which carries the number; a second id is the
                // spinner itself, as SpinnerStored expects.
                SetWindowTextA(first, ParamValueText(block_, d.id, time_).c_str());
                return;
            case TYPE_SINGLECHEKBOX:
                SendMessageA(first, BM_SETCHECK,
                             block_->GetInt(d.id, time_) != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
                return;
            case TYPE_RADIO: {
                const int v = block_->GetInt(d.id, time_);
                // The value is a position in ctrl_ids: with ids 101, 102, 103 and value 1, button
                // 102 is checked and the others are cleared. A value outside the list clears them
                // all.
                for (std::size_t i = 0; i < d.ctrl_ids.size(); ++i)
                    SendMessageA(GetDlgItem(window_, d.ctrl_ids[i]), BM_SETCHECK,
                                 static_cast<int>(i) == v ? BST_CHECKED : BST_UNCHECKED, 0);
                return;
            }
            case TYPE_TEXMAPBUTTON:
                SetWindowTextA(first, ParamValueText(block_, d.id, time_).c_str());
                return;
            case TYPE_FILEOPENBUTTON: {
                // The file's name, or the template's caption while there is none.
                auto caption = captions_.find(d.id);
                // The caption is saved at the first showing, before a file name can replace it.
                // Reading the window later could return a file name instead.
                if (caption == captions_.end())
                    caption = captions_.emplace(d.id, WindowText(first)).first;
                const std::string file = block_->GetStr(d.id, time_);
                SetWindowTextA(first, file.empty() ? caption->second.c_str() : file.c_str());
                return;
            }
            // Other control types, colour swatches among them, get nothing written to their
            // window; ControlViewOf reads a swatch's colour from the block.
            default:
                return;
        }
    }
    // Switches enable the controls of the parameters they drive.
    void ApplyEnabling() {
        for (const ParamDef& d : block_->GetDesc()->paramdefs) {
            if (d.enables.empty()) continue;
            const BOOL on = block_->GetInt(d.id, time_) != 0 ? TRUE : FALSE;
            // Enable ignores targets without a control in this rollout. When two switches drive
            // the same target, the one defined later decides.
            for (ParamID target : d.enables) Enable(target, on, 0);
        }
    }

    HWND window_;
    IParamBlock2* block_;
    MapID id_;
    HINSTANCE strings_;
    TimeValue time_;
    std::map<ParamID, std::string> captions_;  // file buttons' template captions
};

struct RolloutDialog::Impl {
    // Keeps the object, and with it the block, in place while the window is open.
    RefHolder owner;
    IParamBlock2* block = nullptr;
    // May be null for a rollout without a procedure; Send then answers FALSE.
    ParamMap2UserDlgProc* proc = nullptr;
    HWND window = nullptr;
    const PvDialogResource* dialog = nullptr;
    HINSTANCE strings = nullptr;
    std::string title;
    std::unique_ptr<HostParamMap> map;
    MapID rollout = 0;
    TimeValue time = 0;
    // Read by Open, so it has to be set before that. MaterialEditor turns it off because it
    // handles message boxes itself.
    bool capture = true;
    const ClassDirectory* classes = nullptr;
    std::vector<MessageBoxRecord> messages;
    MessageBoxHandler previous = nullptr;

    // False with a text when the dialog is not open.
    bool Require(std::string* error) const {
        if (window != nullptr) return true;
        return Fail(error, "the rollout is not open");
    }
    INT_PTR Send(UINT msg, WPARAM wParam, LPARAM lParam) {
        if (proc == nullptr) return FALSE;
        return proc->DlgProc(time, map.get(), window, msg, wParam, lParam);
    }
    std::string Name() const { return "rollout \"" + title + "\""; }

    // The control, when it exists and takes a user's action.
    HWND Usable(int control, std::string* error) const {
        // Missing, hidden and disabled controls are refused separately so that the error names the
        // actual obstacle. A user could not operate such a control either.
        if (!Require(error)) return nullptr;
        HWND c = GetDlgItem(window, control);
        if (c == nullptr) {
            Fail(error, Name() + " has no control " + std::to_string(control));
            return nullptr;
        }
        if (!IsWindowVisible(c)) {
            Fail(error, "control " + std::to_string(control) + " of " + Name() + " is hidden");
            return nullptr;
        }
        if (!IsWindowEnabled(c)) {
            Fail(error, "control " + std::to_string(control) + " of " + Name() + " is disabled");
            return nullptr;
        }
        return c;
    }
    // The control's parameter when it is bound with kind type.
    const ParamDef* BoundAs(int control, ControlType2 type, const char* what,
                            std::string* error) const {
        if (Usable(control, error) == nullptr) return nullptr;
        // The test goes by the bound parameter, not by the window class, so a spinner can be
        // addressed by the id of its edit field as well as by its own.
        const ParamDef* d = map->ParamOfControl(control);
        if (d == nullptr || d->ctrl_type != type) {
            Fail(error, "control " + std::to_string(control) + " of " + Name() + " is not " + what);
            return nullptr;
        }
        return d;
    }
    ControlKind KindOf(HWND c, const ParamDef* d) const;
    void Notify(UINT msg, int control, WORD code) {
        // Packed as WM_COMMAND expects, with the control id in the low word and the code in the
        // high word: control 1001 with CBN_SELCHANGE (1) gives 0x000103E9. The lParam stays 0, so
        // the procedure gets no control handle from it.
        Send(msg, MAKEWPARAM(static_cast<WORD>(control), code), 0);
        // The procedure may have stored other parameters while handling the message, so everything
        // is shown again.
        if (map) map->Invalidate(-1, -1);
    }
    bool SpinnerStored(const ParamDef& d) {
        // The field must show the new number before the procedure runs, since the procedure may
        // read it from the window.
        map->Invalidate(d.id, -1);
        // The message names the spinner even when the caller addressed its edit field: with ids
        // 1001 and 1002 it comes from 1002. A parameter with a single control uses that one.
        const int spinner = d.ctrl_ids.size() > 1 ? d.ctrl_ids[1] : d.ctrl_ids[0];
        Notify(CC_SPINNER_CHANGE, spinner, 0);
        return true;
    }
};

// Classifies a control by its window class, and buttons also by style. The parameter is needed
// only for custom buttons, which share one class: with a null d, map and file buttons count as
// plain buttons.
ControlKind RolloutDialog::Impl::KindOf(HWND c, const ParamDef* d) const {
    const std::string cls = ClassOf(c);
    const DWORD style = static_cast<DWORD>(GetWindowLongA(c, GWL_STYLE));
    if (SameClass(cls, "STATIC")) return ControlKind::Label;
    if (SameClass(cls, "BUTTON")) {
        // The button type shares the style word with unrelated flags, so it is masked out before
        // the comparison.
        switch (style & BS_TYPEMASK) {
            case BS_GROUPBOX:
                return ControlKind::GroupBox;
            case BS_AUTOCHECKBOX:
                return ControlKind::CheckBox;
            case BS_AUTORADIOBUTTON:
                return ControlKind::RadioButton;
            default:
                return ControlKind::Button;
        }
    }
    if (SameClass(cls, "COMBOBOX")) return ControlKind::DropDownList;
    if (SameClass(cls, "EDIT") || SameClass(cls, "CustEdit")) return ControlKind::Edit;
    if (SameClass(cls, "SpinnerControl")) return ControlKind::Spinner;
    if (SameClass(cls, "ColorSwatch")) return ControlKind::ColorSwatch;
    if (SameClass(cls, CUSTIMAGE_WINDOWCLASS)) return ControlKind::CustomImage;
    if (SameClass(cls, "CustButton")) {
        if (d != nullptr && d->ctrl_type == TYPE_TEXMAPBUTTON) return ControlKind::MapButton;
        if (d != nullptr && d->ctrl_type == TYPE_FILEOPENBUTTON) return ControlKind::FileButton;
        return ControlKind::Button;
    }
    return ControlKind::Other;
}

RolloutDialog::RolloutDialog() : impl_(std::make_unique<Impl>()) {}

RolloutDialog::~RolloutDialog() {
    Close();
}

void RolloutDialog::SetCaptureMessages(bool capture) {
    impl_->capture = capture;
}

void RolloutDialog::SetClassDirectory(const ClassDirectory* classes) {
    impl_->classes = classes;
}

// Every lookup that can refuse comes before Impl is filled, so a refused call leaves the dialog
// closed with nothing half set up. A rollout that was open before is closed in any case.
bool RolloutDialog::Open(ClassDesc2* cd, ReferenceTarget* owner, BlockID block, MapID rollout,
                         TimeValue t, std::string* error) {
    Close();
    if (cd == nullptr || owner == nullptr) return Fail(error, "no object to edit");
    ParamBlockDesc2* desc = cd->GetParamBlockDescByID(block);
    if (desc == nullptr)
        return Fail(error, "class \"" + std::string(cd->ClassName()) +
                               "\" has no parameter block " + std::to_string(block));
    const ParamRollout* r = desc->GetRollout(rollout);
    if (r == nullptr)
        return Fail(error, "parameter block \"" + desc->int_name + "\" has no rollout " +
                               std::to_string(rollout));
    IParamBlock2* pb = owner->GetParamBlockByID(block);
    if (pb == nullptr)
        return Fail(error, "the object holds no parameter block \"" + desc->int_name + "\"");
    const PvDialogResource* tpl =
        FindDialogResource(cd->HInstance(), static_cast<UINT>(r->dialogTemplate));
    if (tpl == nullptr)
        return Fail(error, "the plug-in has no dialog template " +
                               std::to_string(r->dialogTemplate) + " for rollout " +
                               std::to_string(rollout));

    Impl& d = *impl_;
    char title[256];
    LoadStringA(cd->HInstance(), static_cast<UINT>(r->title), title, sizeof title);
    d.title = title;
    // The owner is held before the pointers taken from it are kept.
    d.owner.Set(owner);
    d.block = pb;
    d.proc = r->dlgProc;
    d.rollout = rollout;
    d.time = t;
    d.dialog = tpl;
    d.strings = cd->HInstance();
    // The plug-in's procedure is not attached to the window here; it gets its messages through
    // Send, with the time and the map added.
    d.window = CreateDialogIndirectA(cd->HInstance(), tpl, nullptr);
    d.map = std::make_unique<HostParamMap>(d.window, pb, rollout, cd->HInstance(), t);
    // The block gets its map before the procedure runs, so code called during WM_INITDIALOG can
    // already use it.
    pb->SetMap(rollout, d.map.get());
    d.map->Build();
    if (d.capture) {
        // Installed before WM_INITDIALOG so that boxes raised during initialisation are recorded
        // too. The replaced handler is kept for Close.
        d.previous = SetMessageBoxHandler(&CaptureMessageBox);
        g_capture = &d.messages;
    }
    // The procedure must know its object before WM_INITDIALOG, where it may already read from it.
    if (d.proc != nullptr) d.proc->SetThing(owner);
    d.Send(WM_INITDIALOG, 0, 0);
    // Shows whatever the procedure stored during initialisation and applies the switches after it.
    d.map->Invalidate(-1, -1);
    return true;
}

void RolloutDialog::Close() {
    Impl& d = *impl_;
    // A null window marks the closed state, so closing twice or before any Open does nothing.
    if (d.window == nullptr) return;
    // The procedure is told first, while the window, map and block it may use still exist.
    d.Send(WM_DESTROY, 0, 0);
    // The block has to forget the map before the map is destroyed below.
    if (d.block != nullptr) d.block->SetMap(d.rollout, nullptr);
    // Only the dialog that still receives the boxes removes the handler. If one opened later has
    // taken over, its list and handler stay in place.
    if (g_capture == &d.messages) {
        g_capture = nullptr;
        SetMessageBoxHandler(d.previous);
    }
    DestroyWindow(d.window);
    d.window = nullptr;
    d.dialog = nullptr;
    d.map.reset();
    d.proc = nullptr;
    d.block = nullptr;
    // Released last, since the block and the map depend on the object.
    d.owner.Set(nullptr);
}

bool RolloutDialog::IsOpen() const {
    return impl_->window != nullptr;
}

HWND RolloutDialog::Window() const {
    return impl_->window;
}

IParamBlock2* RolloutDialog::Block() const {
    return impl_->block;
}

MapID RolloutDialog::RolloutID() const {
    return impl_->rollout;
}

void RolloutDialog::Refresh() {
    // Does nothing while the rollout is closed, as there is no map then.
    if (impl_->map) impl_->map->Invalidate(-1, -1);
}

bool RolloutDialog::View(RolloutView* out) const {
    const Impl& d = *impl_;
    if (out == nullptr || d.window == nullptr) return false;
    RolloutView v;
    v.id = d.rollout;
    v.dialog = static_cast<int>(d.dialog->id);
    v.title = d.title;
    v.width = d.dialog->cx;
    v.height = d.dialog->cy;
    v.font = d.dialog->font != nullptr ? d.dialog->font : "";
    v.pointSize = d.dialog->pointSize;
    // The child windows in template order, for the labels below.
    std::vector<HWND> children;
    EnumChildWindows(
        d.window,
        [](HWND w, LPARAM p) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    // The controls come out in template order. Those with an id of their own are described by
    // ControlViewOf, while labels sharing IDC_STATIC cannot be found by id and are described here.
    for (int i = 0; i < d.dialog->numItems; ++i) {
        ControlView c;
        const int id = d.dialog->items[i].id;
        if (id == IDC_STATIC) {
            // Labels share one id; describe them from the template and the
            // i-th child window.
            HWND found =
                static_cast<std::size_t>(i) < children.size() ? children[std::size_t(i)] : nullptr;
            const PvDialogItem& it = d.dialog->items[i];
            c.id = IDC_STATIC;
            c.windowClass = it.cls != nullptr ? it.cls : "STATIC";
            c.kind = d.KindOf(found, nullptr);
            c.label = it.text != nullptr ? it.text : "";
            // Without a matching child window the template text stands in, and the label counts as
            // neither visible nor enabled.
            c.text = found != nullptr ? WindowText(found) : c.label;
            c.rect = {it.x, it.y, it.cx, it.cy};
            c.visible = found != nullptr && IsWindowVisible(found);
            c.enabled = found != nullptr && IsWindowEnabled(found);
        } else if (!ControlViewOf(id, &c, nullptr)) {
            // A template item whose window is gone is left out, not listed as an empty entry.
            continue;
        }
        v.controls.push_back(std::move(c));
    }
    *out = std::move(v);
    return true;
}

// Joins three sources: the window gives class, current text and state, the template gives the
// original label and the rectangle in dialog units, and the block gives the parameter's value. It
// only reads, so hidden and disabled controls are described too. On failure out is left untouched.
bool RolloutDialog::ControlViewOf(int control, ControlView* out, std::string* error) const {
    const Impl& d = *impl_;
    if (!d.Require(error)) return false;
    HWND w = GetDlgItem(d.window, control);
    if (w == nullptr) return Fail(error, d.Name() + " has no control " + std::to_string(control));
    const PvDialogItem* it = nullptr;
    for (int i = 0; i < d.dialog->numItems; ++i)
        if (d.dialog->items[i].id == control) it = &d.dialog->items[i];
    ControlView c;
    c.id = control;
    c.windowClass = ClassOf(w);
    const ParamDef* p = d.map->ParamOfControl(control);
    c.kind = d.KindOf(w, p);
    // The label stays the template's text while c.text follows the window. For a file button these
    // are the original caption and, once a file is set, its name.
    c.label = it != nullptr && it->text != nullptr ? it->text : "";
    c.text = WindowText(w);
    if (it != nullptr) c.rect = {it->x, it->y, it->cx, it->cy};
    c.visible = IsWindowVisible(w) != FALSE;
    c.enabled = IsWindowEnabled(w) != FALSE;
    c.tooltip = ToolTip(control);
    // A control without a parameter skips this part and keeps ControlView's initial values for it.
    if (p != nullptr) {
        c.param = p->id;
        c.paramName = p->int_name;
        const TimeValue t = d.time;
        switch (p->ctrl_type) {
            case TYPE_SPINNER: {
                c.integer = IsIntParam(*p);
                c.length = IsLengthParam(*p);
                c.value = c.integer ? d.block->GetInt(p->id, t) : d.block->GetFloat(p->id, t);
                // The text may carry a unit for a length, while c.value is the number as the block
                // holds it.
                c.valueText = ParamValueText(d.block, p->id, t);
                c.hasRange = p->has_range;
                if (p->has_range) {
                    c.minimum = RangeLow(*p);
                    c.maximum = RangeHigh(*p);
                }
                // SPIN_AUTOSCALE is a marker and not a distance, so it is passed on as 0, meaning
                // no fixed step.
                c.step = p->spin_step == SPIN_AUTOSCALE ? 0.0 : p->spin_step;
                // Names the other half of the pair: with ids 1001 and 1002, asking for 1002 gives
                // 1001 and the reverse.
                if (p->ctrl_ids.size() > 1)
                    c.partner = p->ctrl_ids[0] == control ? p->ctrl_ids[1] : p->ctrl_ids[0];
                break;
            }
            case TYPE_SINGLECHEKBOX:
                c.checked = SendMessageA(w, BM_GETCHECK, 0, 0) == BST_CHECKED;
                break;
            case TYPE_RADIO:
                c.checked = SendMessageA(w, BM_GETCHECK, 0, 0) == BST_CHECKED;
                // The first button's id names the group, so all buttons of one parameter report
                // the same radioGroup. The radioValue is the number PickRadio would store for this
                // button.
                c.radioGroup = p->ctrl_ids[0];
                c.radioValue =
                    static_cast<int>(std::find(p->ctrl_ids.begin(), p->ctrl_ids.end(), control) -
                                     p->ctrl_ids.begin());
                break;
            case TYPE_COLORSWATCH: {
                const AColor col = d.block->GetAColor(p->id, t);
                c.color[0] = col.r;
                c.color[1] = col.g;
                c.color[2] = col.b;
                c.color[3] = col.a;
                break;
            }
            case TYPE_TEXMAPBUTTON: {
                if (Texmap* m = d.block->GetTexmap(p->id, t)) {
                    MSTR name;
                    m->GetClassName(name);
                    c.subMapClass = name;
                    // Lists the sub-map's own parameters as the name and text pairs that SetSubMap
                    // takes. Map parameters are left out because SetParamFromText cannot set them
                    // from text.
                    if (IParamBlock2* mb = m->GetParamBlockByID(0))
                        for (const ParamDef& sp : mb->GetDesc()->paramdefs)
                            if (sp.type != TYPE_TEXMAP)
                                c.subMapParams.emplace_back(sp.int_name,
                                                            ParamValueText(mb, sp.id, t));
                }
                // Offers the same kinds that SetSubMap accepts: texture maps other than the class
                // of the edited object. Without a class directory the list stays empty.
                if (d.classes != nullptr)
                    for (ClassDesc* cd : d.classes->Classes())
                        if (cd->SuperClassID() == TEXMAP_CLASS_ID &&
                            cd->ClassID() != d.owner.Get()->ClassID())
                            c.subMapKinds.push_back(cd->InternalName() != nullptr
                                                        ? cd->InternalName()
                                                        : cd->ClassName());
                break;
            }
            case TYPE_FILEOPENBUTTON: {
                c.fileName = d.block->GetStr(p->id, t);
                char text[256];
                LoadStringA(d.strings, static_cast<UINT>(p->caption), text, sizeof text);
                c.fileCaption = text;
                LoadStringA(d.strings, static_cast<UINT>(p->filter), text, sizeof text);
                c.fileFilter = text;
                break;
            }
            default:
                break;
        }
    }
    // Decided by the kind of control and not by a parameter, so a list that the procedure fills
    // and manages alone is covered as well.
    if (c.kind == ControlKind::DropDownList) {
        c.items = ListItems(control);
        c.selection = ListSelection(control);
    }
    if (c.kind == ControlKind::CustomImage) c.image = ControlImage(control);
    if (out) *out = std::move(c);
    return true;
}

// Works on any drop-down list, bound or not. For an unbound one nothing is stored, and the
// procedure finds the new selection in the window.
bool RolloutDialog::SelectListItem(int control, int index, std::string* error) {
    Impl& d = *impl_;
    HWND list = d.Usable(control, error);
    if (list == nullptr) return false;
    if (d.KindOf(list, nullptr) != ControlKind::DropDownList)
        return Fail(error, "control " + std::to_string(control) + " of " + d.Name() +
                               " is not a drop-down list");
    const LRESULT count = SendMessageA(list, CB_GETCOUNT, 0, 0);
    // A list of three entries takes 0 to 2, and an empty list refuses every index.
    if (index < 0 || index >= count)
        return Fail(error, "list " + std::to_string(control) + " has no entry " +
                               std::to_string(index) + " (entries 0 to " +
                               std::to_string(count - 1) + ")");
    // Setting the selection by message makes a combo box send no CBN_SELCHANGE of its own, which
    // is why Notify sends it below.
    SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // The parameter map stores the entry's value before the procedure sees
    // the change; item values are the 0-based positions.
    const ParamDef* p = d.map->ParamOfControl(control);
    if (p != nullptr && p->ctrl_type == TYPE_INTLISTBOX) d.block->SetValue(p->id, d.time, index);
    d.Notify(WM_COMMAND, control, CBN_SELCHANGE);
    return true;
}

bool RolloutDialog::ClickButton(int control, std::string* error) {
    Impl& d = *impl_;
    HWND b = d.Usable(control, error);
    if (b == nullptr) return false;
    // The parameter is passed along so that map and file buttons are recognised and refused here;
    // they are operated through SetSubMap and SetFileName.
    if (d.KindOf(b, d.map->ParamOfControl(control)) != ControlKind::Button)
        return Fail(error, "control " + std::to_string(control) + " of " + d.Name() +
                               " is not a push button");
    // Nothing is stored for a push button: the whole effect lies in what the procedure does with
    // the message.
    d.Notify(WM_COMMAND, control, BN_CLICKED);
    return true;
}

// The strict counterpart of SetSpinnerText: 2.5 for a whole-number field or a value beyond the
// range is refused and the block stays unchanged.
bool RolloutDialog::SetSpinner(int control, double value, std::string* error) {
    Impl& d = *impl_;
    const ParamDef* p = d.BoundAs(control, TYPE_SPINNER, "a spinner or its edit field", error);
    if (p == nullptr) return false;
    const std::string what = p->int_name + ": " + Num(value);
    // This has to come before the range test, because a NaN compares false with both limits and
    // would pass it.
    if (!std::isfinite(value)) return Fail(error, p->int_name + ": the value is not a number");
    if (IsIntParam(*p) && value != std::floor(value))
        return Fail(error, what + " is not a whole number");
    if (p->has_range && (value < RangeLow(*p) || value > RangeHigh(*p)))
        return Fail(error, OutsideRangeText(*p, p->int_name, value));
    // The type of the argument selects the SetValue overload, so the cast has to match the
    // parameter's kind.
    if (IsIntParam(*p))
        d.block->SetValue(p->id, d.time, static_cast<int>(value));
    else
        d.block->SetValue(p->id, d.time, static_cast<float>(value));
    return d.SpinnerStored(*p);
}

bool RolloutDialog::SetSpinnerText(int control, const std::string& text, std::string* error,
                                   std::string* note) {
    Impl& d = *impl_;
    // Cleared at the start, so a non-empty note afterwards means that the typed value was moved to
    // an end of the range.
    if (note) note->clear();
    const ParamDef* p = d.BoundAs(control, TYPE_SPINNER, "a spinner or its edit field", error);
    if (p == nullptr) return false;
    // As the host's spinners take a typed number: whole-number fields round
    // it ("50.0" is 50), and a value beyond the range becomes its end.
    double v = 0.0;
    if (!ParseParamNumber(*p, text, &v, error)) return false;
    // Rounded before the range test, halves away from zero: "2.5" becomes 3. With an upper limit
    // of 10, "10.4" becomes 10 and needs no note.
    if (IsIntParam(*p)) v = std::round(v);
    // With a range of 0 to 100, a typed 150 is stored as 100, and the note says that 150 is above
    // the range and was set to 100. The call still succeeds.
    if (p->has_range && (v < RangeLow(*p) || v > RangeHigh(*p))) {
        const bool below = v < RangeLow(*p);
        const double end = below ? RangeLow(*p) : RangeHigh(*p);
        if (note)
            *note = p->int_name + ": " + ShownNumber(*p, v) + " is " +
                    (below ? "below" : "above") + " the range " + RangeText(*p) + "; set to " +
                    ShownNumber(*p, end);
        v = end;
    }
    if (IsIntParam(*p))
        d.block->SetValue(p->id, d.time, static_cast<int>(v));
    else
        d.block->SetValue(p->id, d.time, static_cast<float>(v));
    return d.SpinnerStored(*p);
}

bool RolloutDialog::SetCheck(int control, bool on, std::string* error) {
    Impl& d = *impl_;
    const ParamDef* p = d.BoundAs(control, TYPE_SINGLECHEKBOX, "a check box", error);
    if (p == nullptr) return false;
    // Stored before the message goes out, so a procedure that reads the block on BN_CLICKED finds
    // the new state.
    d.block->SetValue(p->id, d.time, on ? 1 : 0);
    // An automatic check box has already changed its mark when BN_CLICKED arrives, so the mark is
    // updated first here too.
    d.map->Invalidate(p->id, -1);
    d.Notify(WM_COMMAND, control, BN_CLICKED);
    return true;
}

bool RolloutDialog::PickRadio(int control, std::string* error) {
    Impl& d = *impl_;
    const ParamDef* p = d.BoundAs(control, TYPE_RADIO, "a radio button", error);
    if (p == nullptr) return false;
    // The stored value is the button's position among the parameter's controls, so the third
    // button gives 2. BoundAs has made sure that the id is in the list.
    const int value = static_cast<int>(std::find(p->ctrl_ids.begin(), p->ctrl_ids.end(), control) -
                                       p->ctrl_ids.begin());
    d.block->SetValue(p->id, d.time, value);
    d.map->Invalidate(p->id, -1);
    d.Notify(WM_COMMAND, control, BN_CLICKED);
    return true;
}

bool RolloutDialog::PickColor(int control, const AColor& color, std::string* error) {
    Impl& d = *impl_;
    const ParamDef* p = d.BoundAs(control, TYPE_COLORSWATCH, "a colour swatch", error);
    if (p == nullptr) return false;
    // All four components are checked before anything is stored. The finite test is separate
    // because a NaN would slip through both comparisons.
    for (float x : {color.r, color.g, color.b, color.a})
        if (!std::isfinite(x) || x < 0.0f || x > 1.0f)
            return Fail(error, p->int_name + ": colour components run from 0 to 1");
    d.block->SetValue(p->id, d.time, color);
    d.map->Invalidate(-1, -1);
    return true;
}

// Checks the name, then the file, then the image header, and stores the path only when all three
// pass. A refused file leaves the earlier one in the block.
bool RolloutDialog::SetFileName(int control, const std::string& path, std::string* error) {
    Impl& d = *impl_;
    const ParamDef* p = d.BoundAs(control, TYPE_FILEOPENBUTTON, "a file button", error);
    if (p == nullptr) return false;
    if (path.empty()) return Fail(error, p->int_name + ": no file name given");
    // The path is handed on as a C string below, so an embedded zero would silently cut it short.
    if (path.find('\0') != std::string::npos || path.size() > 4096)
        return Fail(error, p->int_name + ": not a file name");
    // Only a regular file is opened: a pipe or device would block the
    // editor, a directory is no image.
    std::error_code ec;
    // The overload with an error code does not throw; a path that cannot be examined counts as no
    // regular file.
    if (!std::filesystem::is_regular_file(path, ec))
        return Fail(error, p->int_name + ": \"" + path + "\" is not a readable image (not a file)");
    {
        // Opened and its header read, no pixels.
        const pv::ImageFileBackend* backend = pv::image_file_backend(nullptr);
        // Turns down every image, which ends the read before pixels are wanted. That is why the
        // result "rejected" is the one taken as success below: the header was understood and the
        // callback was asked.
        auto header_only = [](const pv::ImageFileSpec&, void*, std::string*) { return false; };
        pv::ImageFileSpec image_desc;
        std::vector<float> none;
        std::string why;
        if (backend == nullptr ||
            backend->read(path, false, false, &image_desc, header_only, nullptr, &none, &why) !=
                pv::ImageFileResult::rejected)
            return Fail(error, p->int_name + ": \"" + path + "\" is not a readable image");
    }
    // The block gets the path itself, not the image that was examined.
    d.block->SetValue(p->id, d.time, path.c_str());
    d.map->Invalidate(p->id, -1);
    d.Notify(WM_COMMAND, control, BN_CLICKED);
    return true;
}

// Builds the new map and sets its parameters before the slot is touched, so an unknown kind or a
// bad parameter leaves the map that was there.
bool RolloutDialog::SetSubMap(int control, const std::string& kind,
                              const std::vector<std::pair<std::string, std::string>>& params,
                              std::string* error) {
    Impl& d = *impl_;
    const ParamDef* p = d.BoundAs(control, TYPE_TEXMAPBUTTON, "a map button", error);
    if (p == nullptr) return false;
    // An empty kind or "none" in any case clears the slot. Parameters given with it are refused,
    // since there is no map to take them.
    if (kind.empty() || strcasecmp(kind.c_str(), "none") == 0) {
        if (!params.empty())
            return Fail(error, p->int_name + ": an empty slot takes no parameters");
        d.block->SetValue(p->id, d.time, static_cast<Texmap*>(nullptr));
        d.map->Invalidate(p->id, -1);
        return true;
    }
    if (d.classes == nullptr) return Fail(error, p->int_name + ": no map kinds are known");
    std::string why;
    ClassDesc* cd = d.classes->FindByName(kind);
    // Must agree with the list that ControlViewOf offers: only texture maps, and not the edited
    // object's own class.
    if (cd == nullptr || cd->SuperClassID() != TEXMAP_CLASS_ID ||
        cd->ClassID() == d.owner.Get()->ClassID())
        return Fail(error, p->int_name + ": unknown map kind \"" + kind + "\"");
    Texmap* m = d.classes->CreateTexmap(cd->ClassID(), false, &why);
    if (m == nullptr) return Fail(error, p->int_name + ": " + why);
    RefHolder keep(m);  // frees the map unless the block takes it
    IParamBlock2* mb = m->GetParamBlockByID(0);
    for (const auto& kv : params) {
        // Tested inside the loop, so a map without a parameter block is fine as long as no
        // parameters are given.
        if (mb == nullptr)
            return Fail(error, p->int_name + ": a " + kind + " map has no parameters");
        if (!SetParamFromText(mb, kv.first, kv.second, d.time, &why))
            return Fail(error, p->int_name + " (" + kind + "): " + why);
    }
    // From here the block refers to the map, so it stays when keep lets go at the end of the
    // method.
    d.block->SetValue(p->id, d.time, m);
    d.map->Invalidate(p->id, -1);
    return true;
}

// Only sends the notification and stores nothing; the value must already be in the block. Unlike
// the setters it does not ask whether the control is visible or enabled.
bool RolloutDialog::SpinnerChanged(int control, std::string* error) {
    Impl& d = *impl_;
    if (!d.Require(error)) return false;
    if (GetDlgItem(d.window, control) == nullptr)
        return Fail(error, d.Name() + " has no control " + std::to_string(control));
    d.Notify(CC_SPINNER_CHANGE, control, 0);
    return true;
}

INT_PTR RolloutDialog::SendToProcedure(UINT msg, WPARAM wParam, LPARAM lParam) {
    // An open window implies a map, so the refresh below needs no test of its own.
    if (impl_->window == nullptr) return FALSE;
    const INT_PTR answer = impl_->Send(msg, wParam, lParam);
    // A raw message can change parameters as well, so the controls are brought in line before the
    // answer is returned.
    impl_->map->Invalidate(-1, -1);
    return answer;
}

std::string RolloutDialog::ControlText(int control) const {
    return WindowText(GetDlgItem(impl_->window, control));
}

std::vector<std::string> RolloutDialog::ListItems(int control) const {
    std::vector<std::string> items;
    HWND list = GetDlgItem(impl_->window, control);
    const LRESULT n = SendMessageA(list, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; ++i) items.push_back(ItemText(list, i));
    return items;
}

int RolloutDialog::ListSelection(int control) const {
    const LRESULT s = SendDlgItemMessageA(impl_->window, control, CB_GETCURSEL, 0, 0);
    // CB_ERR means that no entry is selected and is passed on as -1.
    return s == CB_ERR ? -1 : static_cast<int>(s);
}

std::string RolloutDialog::ToolTip(int control) const {
    HWND c = GetDlgItem(impl_->window, control);
    if (c == nullptr) return std::string();
    std::string text;
    // A later tooltip window (the procedure's, made after the map's) wins.
    for (HWND tips : TooltipWindows(impl_->window)) {
        char buffer[256] = "";
        TOOLINFOA ti;
        // The same pair of dialog window and control handle under which Build registered the text.
        ti.hwnd = impl_->window;
        ti.uId = reinterpret_cast<UINT_PTR>(c);
        ti.lpszText = buffer;
        // A tooltip window that has no text for this control leaves the one found earlier in
        // place.
        if (SendMessageA(tips, TTM_GETTEXTA, sizeof buffer, reinterpret_cast<LPARAM>(&ti)) > 0)
            text = buffer;
    }
    return text;
}

bool RolloutDialog::ControlExists(int control) const {
    return GetDlgItem(impl_->window, control) != nullptr;
}

bool RolloutDialog::ControlEnabled(int control) const {
    return IsWindowEnabled(GetDlgItem(impl_->window, control)) != FALSE;
}

bool RolloutDialog::ControlVisible(int control) const {
    return IsWindowVisible(GetDlgItem(impl_->window, control)) != FALSE;
}

// Copies the top left w by h pixels of one image in the list as RGB. The size is set only after
// the pixels have been read, so a failure before that returns an image as freshly constructed.
RgbImage ImageListPicture(HIMAGELIST list, int index, int w, int h) {
    RgbImage img;
    IMAGEINFO info;
    if (list == nullptr || index < 0 || !ImageList_GetImageInfo(list, index, &info)) return img;
    int cx = 0, cy = 0;
    ImageList_GetIconSize(list, &cx, &cy);
    // The requested size is limited to the size of one image, so the copy does not run into the
    // neighbouring image.
    w = std::min(w, cx);
    h = std::min(h, cy);
    if (w <= 0 || h <= 0) return img;
    BITMAPINFO bmi;
    // Without a pixel buffer this call only fills in the header, which gives the width of the
    // whole bitmap that holds the images.
    GetDIBits(nullptr, info.hbmImage, 0, 0, nullptr, &bmi, DIB_RGB_COLORS);
    const int full = bmi.bmiHeader.biWidth;
    // DIB rows are padded to a multiple of four bytes: 33 pixels of 3 bytes make 99 and take up
    // 100. Stepping by width times 3 would skew the picture.
    const int stride = DibStride(full, 24);
    bmi.bmiHeader.biBitCount = 24;
    bmi.bmiHeader.biHeight = -cy;  // rows from the top
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(stride) * cy);
    if (GetDIBits(nullptr, info.hbmImage, 0, static_cast<UINT>(cy), rows.data(), &bmi,
                  DIB_RGB_COLORS) != cy)
        return img;
    img.width = w;
    img.height = h;
    img.rgb.resize(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // rcImage.left leads to the wanted image inside the shared bitmap: one that starts at
            // pixel 32 begins 96 bytes into the row.
            const std::uint8_t* s = rows.data() + static_cast<std::size_t>(y) * stride +
                                    static_cast<std::size_t>(info.rcImage.left + x) * 3;
            std::uint8_t* o = img.rgb.data() + (static_cast<std::size_t>(y) * w + x) * 3;
            // A 24-bit DIB stores blue, green, red, so the outer two bytes change places.
            o[0] = s[2];
            o[1] = s[1];
            o[2] = s[0];
        }
    return img;
}

RgbImage RolloutDialog::ControlImage(int control) const {
    HWND c = GetDlgItem(impl_->window, control);
    auto list = static_cast<HIMAGELIST>(GetPropA(c, CUSTIMAGE_PROP_LIST));
    // The property holds the index plus one, because a missing property reads as null: 0 becomes
    // -1, which ImageListPicture refuses, and a stored 1 means image 0.
    const auto index = reinterpret_cast<std::intptr_t>(GetPropA(c, CUSTIMAGE_PROP_INDEX)) - 1;
    const auto size = reinterpret_cast<std::intptr_t>(GetPropA(c, CUSTIMAGE_PROP_SIZE));
    // The size property packs the width into the high word and the height into the low one:
    // 0x00200010 is 32 wide and 16 high. A missing property gives 0 by 0 and so an empty picture.
    return ImageListPicture(list, static_cast<int>(index), static_cast<int>((size >> 16) & 0xffff),
                            static_cast<int>(size & 0xffff));
}

std::vector<std::string> RolloutDialog::MissingControls() const {
    // Gives an empty list while the rollout is closed, so an empty answer proves a complete
    // template only when it is open.
    return impl_->map ? impl_->map->Missing() : std::vector<std::string>();
}

std::vector<MessageBoxRecord> RolloutDialog::TakeMessages() {
    std::vector<MessageBoxRecord> out;
    // Swapping empties the list but leaves the vector object in place, so g_capture still points
    // at it and later boxes are recorded. Close does not clear the list, so messages can be taken
    // after it.
    out.swap(impl_->messages);
    return out;
}

}  // namespace maxhost
