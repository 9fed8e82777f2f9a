#include "maxhost/rollout_dialog.h"

#include "max/param_block_desc2.h"
#include "max/param_map2.h"
#include "max/reference.h"
#include "win/win_dialog.h"
#include "win/win_message_box.h"
#include "win/win_resource.h"

namespace maxhost {

namespace {

// Message boxes go to the dialog opened last while it is open.
std::vector<MessageBoxRecord>* g_capture = nullptr;

int CaptureMessageBox(const char* text, const char* caption, UINT type) {
    if (g_capture != nullptr)
        g_capture->push_back({text ? text : "", caption ? caption : "", type});
    return IDOK;
}

std::string ItemText(HWND w, int control, int index) {
    const LRESULT n = SendDlgItemMessageA(w, control, CB_GETLBTEXTLEN, index, 0);
    if (n == CB_ERR) return std::string();
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    SendDlgItemMessageA(w, control, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(&text[0]));
    text.resize(static_cast<std::size_t>(n));
    return text;
}

}  // namespace

// The parameter map of the open rollout: the block's parameters of this
// rollout bound to their controls in the dialog window.
class HostParamMap : public IParamMap2 {
  public:
    HostParamMap(HWND w, IParamBlock2* block, MapID id, HINSTANCE strings)
        : window_(w), block_(block), id_(id), strings_(strings) {}

    HWND GetHWnd() override { return window_; }
    IParamBlock2* GetParamBlock() override { return block_; }
    MapID GetMapID() override { return id_; }
    void SetText(ParamID id, const MCHAR* text, int) override {
        const ParamDef* d = Bound(id);
        if (d != nullptr) SetDlgItemTextA(window_, d->ctrl_ids[0], text);
    }
    void Enable(ParamID id, BOOL onOff, int) override {
        const ParamDef* d = Bound(id);
        if (d == nullptr) return;
        for (int c : d->ctrl_ids) EnableWindowItem(window_, c, onOff);
    }
    void Invalidate(ParamID id, int) override {
        for (const ParamDef& d : block_->GetDesc()->paramdefs)
            if ((id == -1 || d.id == id) && Bound(d.id) != nullptr) Show(d);
    }

    // Fills the lists with their items and shows every value.
    void Build() {
        for (const ParamDef& d : block_->GetDesc()->paramdefs) {
            if (Bound(d.id) == nullptr || d.ctrl_type != TYPE_INTLISTBOX) continue;
            const int list = d.ctrl_ids[0];
            SendDlgItemMessageA(window_, list, CB_RESETCONTENT, 0, 0);
            for (StringResID item : d.list_items) {
                char text[256];
                LoadStringA(strings_, static_cast<UINT>(item), text, sizeof text);
                SendDlgItemMessageA(window_, list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
            }
        }
        Invalidate(-1, -1);
    }

    // The list parameter bound to drop-down list `control`; null when none.
    const ParamDef* ListParam(int control) const {
        for (const ParamDef& d : block_->GetDesc()->paramdefs)
            if (d.rollout == id_ && d.ctrl_type == TYPE_INTLISTBOX && !d.ctrl_ids.empty() &&
                d.ctrl_ids[0] == control)
                return &d;
        return nullptr;
    }

  private:
    // The parameter's definition when it has a control in this rollout.
    const ParamDef* Bound(ParamID id) const {
        const ParamDef* d = block_->GetDesc()->GetParamDefByID(id);
        if (d == nullptr || d->rollout != id_ || d->ctrl_type == TYPE_NO_CONTROL ||
            d->ctrl_ids.empty())
            return nullptr;
        return d;
    }
    void Show(const ParamDef& d) {
        if (d.ctrl_type != TYPE_INTLISTBOX) return;
        SendDlgItemMessageA(window_, d.ctrl_ids[0], CB_SETCURSEL,
                            static_cast<WPARAM>(block_->GetInt(d.id, time_)), 0);
    }

    HWND window_;
    IParamBlock2* block_;
    MapID id_;
    HINSTANCE strings_;

  public:
    TimeValue time_ = 0;
};

struct RolloutDialog::Impl {
    RefHolder owner;
    IParamBlock2* block = nullptr;
    ParamMap2UserDlgProc* proc = nullptr;
    HWND window = nullptr;
    std::unique_ptr<HostParamMap> map;
    MapID rollout = 0;
    TimeValue time = 0;
    std::vector<MessageBoxRecord> messages;
    MessageBoxHandler previous = nullptr;

    // False with a text when the dialog is not open.
    bool Require(std::string* error) const {
        if (window != nullptr) return true;
        if (error) *error = "the rollout is not open";
        return false;
    }
    INT_PTR Send(UINT msg, WPARAM wParam, LPARAM lParam) {
        if (proc == nullptr) return FALSE;
        return proc->DlgProc(time, map.get(), window, msg, wParam, lParam);
    }
};

RolloutDialog::RolloutDialog() : impl_(std::make_unique<Impl>()) {}

RolloutDialog::~RolloutDialog() {
    Close();
}

bool RolloutDialog::Open(ClassDesc2* cd, ReferenceTarget* owner, BlockID block, MapID rollout,
                         TimeValue t, std::string* error) {
    Close();
    auto fail = [&](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    if (cd == nullptr || owner == nullptr) return fail("no object to edit");
    ParamBlockDesc2* desc = cd->GetParamBlockDescByID(block);
    if (desc == nullptr)
        return fail("class \"" + std::string(cd->ClassName()) + "\" has no parameter block " +
                    std::to_string(block));
    const ParamRollout* r = desc->GetRollout(rollout);
    if (r == nullptr)
        return fail("parameter block \"" + desc->int_name + "\" has no rollout " +
                    std::to_string(rollout));
    IParamBlock2* pb = owner->GetParamBlockByID(block);
    if (pb == nullptr)
        return fail("the object holds no parameter block \"" + desc->int_name + "\"");

    Impl& d = *impl_;
    d.owner.Set(owner);
    d.block = pb;
    d.proc = r->dlgProc;
    d.rollout = rollout;
    d.time = t;
    d.window = CreateDialogWindow();
    d.map = std::make_unique<HostParamMap>(d.window, pb, rollout, cd->HInstance());
    d.map->time_ = t;
    pb->SetMap(rollout, d.map.get());
    d.map->Build();
    d.previous = SetMessageBoxHandler(&CaptureMessageBox);
    g_capture = &d.messages;
    if (d.proc != nullptr) d.proc->SetThing(owner);
    d.Send(WM_INITDIALOG, 0, 0);
    return true;
}

void RolloutDialog::Close() {
    Impl& d = *impl_;
    if (d.window == nullptr) return;
    d.Send(WM_DESTROY, 0, 0);
    if (d.block != nullptr) d.block->SetMap(d.rollout, nullptr);
    if (g_capture == &d.messages) {
        g_capture = nullptr;
        SetMessageBoxHandler(d.previous);
    }
    DestroyWindow(d.window);
    d.window = nullptr;
    d.map.reset();
    d.proc = nullptr;
    d.block = nullptr;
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

bool RolloutDialog::SelectListItem(int control, int index, std::string* error) {
    Impl& d = *impl_;
    if (!d.Require(error)) return false;
    const LRESULT count = SendDlgItemMessageA(d.window, control, CB_GETCOUNT, 0, 0);
    if (index < 0 || index >= count) {
        if (error)
            *error = "list " + std::to_string(control) + " has no entry " + std::to_string(index) +
                     " (entries 0 to " + std::to_string(count - 1) + ")";
        return false;
    }
    SendDlgItemMessageA(d.window, control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // The parameter map stores the entry's value before the procedure sees
    // the change; item values are the 0-based positions.
    if (const ParamDef* p = d.map->ListParam(control)) d.block->SetValue(p->id, d.time, index);
    d.Send(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(control), CBN_SELCHANGE), 0);
    return true;
}

bool RolloutDialog::ClickButton(int control, std::string* error) {
    Impl& d = *impl_;
    if (!d.Require(error)) return false;
    d.Send(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(control), BN_CLICKED), 0);
    return true;
}

bool RolloutDialog::SpinnerChanged(int control, std::string* error) {
    Impl& d = *impl_;
    if (!d.Require(error)) return false;
    d.Send(CC_SPINNER_CHANGE, MAKEWPARAM(static_cast<WORD>(control), 0), 0);
    return true;
}

std::string RolloutDialog::ControlText(int control) const {
    char text[1024];
    GetDlgItemTextA(impl_->window, control, text, sizeof text);
    return text;
}

std::vector<std::string> RolloutDialog::ListItems(int control) const {
    std::vector<std::string> items;
    const LRESULT n = SendDlgItemMessageA(impl_->window, control, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; ++i) items.push_back(ItemText(impl_->window, control, i));
    return items;
}

int RolloutDialog::ListSelection(int control) const {
    const LRESULT s = SendDlgItemMessageA(impl_->window, control, CB_GETCURSEL, 0, 0);
    return s == CB_ERR ? -1 : static_cast<int>(s);
}

std::string RolloutDialog::ToolTip(int control) const {
    char text[1024];
    GetDlgItemToolTip(impl_->window, control, text, sizeof text);
    return text;
}

std::vector<MessageBoxRecord> RolloutDialog::TakeMessages() {
    std::vector<MessageBoxRecord> out;
    out.swap(impl_->messages);
    return out;
}

}  // namespace maxhost
