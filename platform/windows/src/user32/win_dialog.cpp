/*
 * Models dialogs, controls and tooltips as plain records in memory; nothing is drawn and no input
 * is read. A handle is a pointer to such a record, and a single list without a lock holds the live
 * ones, so calls look a handle up there before they dereference it. CreateDialogIndirectA and
 * CreateWindowExA fill the list, and DestroyWindow empties it from the leaves up. SendMessageA is
 * the hub for state: it answers text and check messages itself and passes the rest to the list or
 * tooltip handler. The dialog-item calls find the control by id and then go through the same
 * window calls.
 */
#include "win/win_dialog.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "win/win_tooltip.h"

// One record serves all kinds of window. The items and selection belong to the combo box messages,
// check to the button messages, and tools and maxTipWidth to the tooltip messages; in other
// windows they keep their defaults.
struct HWND__ {
    struct Tool {
        UINT flags = 0;
        HWND owner = nullptr;
        UINT_PTR id = 0;
        std::string text;
    };
    std::string cls;
    int id = 0;
    std::string text;
    DWORD style = 0;
    RECT rect;  // screen pixels
    // At most one of parent and owner is set: a child has a parent and stands in its children,
    // while an owned window is found only by searching the window list for its owner.
    HWND parent = nullptr;
    HWND owner = nullptr;
    HINSTANCE instance = nullptr;
    bool dialog = false;
    std::vector<HWND> children;  // creation order
    std::vector<std::string> items;
    // -1 means that no item is selected.
    int selection = -1;
    int check = 0;
    std::vector<Tool> tools;
    int maxTipWidth = -1;
    // The stored handles belong to the caller; destroying the window drops the entries without
    // releasing what they refer to.
    std::map<std::string, HANDLE> props;
};

namespace {

// Every live window, in creation order.
std::vector<HWND>& Windows() {
    // Built on first use, so windows can be created while other static objects are still being
    // initialised.
    static std::vector<HWND> windows;
    return windows;
}

// Compares pointer values only and never reads through w, so a handle whose window is already
// deleted may be passed in. The search is linear in the number of live windows.
bool Alive(HWND w) {
    if (w == nullptr) return false;
    const auto& all = Windows();
    return std::find(all.begin(), all.end(), w) != all.end();
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Class names match without regard to ASCII case, so "Button" and "BUTTON" are the same class. w
// must be live.
bool IsClass(HWND w, const char* cls) {
    return Lower(w->cls) == Lower(cls);
}

DWORD ButtonType(HWND w) {
    // 0xFFFF lies outside the four-bit type mask, so it equals no BS_ type. Returning 0 instead
    // would make every other control look like a BS_PUSHBUTTON.
    return IsClass(w, "BUTTON") ? (w->style & BS_TYPEMASK) : 0xFFFFu;
}

// Truncates to fit and always terminates: "dialog" into a buffer of size 5 stores "dial" and
// returns 4. A null buffer or a size below 1 stores nothing and returns 0.
int CopyText(const std::string& text, LPSTR buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    std::size_t n = text.size();
    if (n > static_cast<std::size_t>(size - 1)) n = static_cast<std::size_t>(size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

// A rectangle in dialog units turned into pixels (base units 6 x 13).
void DialogUnitsToPixels(RECT* r) {
    // Multiplies before dividing to keep precision; the integer division drops the fraction. For
    // example, x = 7 gives 42 / 4 = 10 and y = 14 gives 182 / 8 = 22.
    r->left = r->left * 6 / 4;
    r->top = r->top * 13 / 8;
    r->right = r->right * 6 / 4;
    r->bottom = r->bottom * 13 / 8;
}

// Pixels of a template item's rectangle.
RECT ToPixels(short x, short y, short cx, short cy) {
    RECT r;
    r.left = x;
    r.top = y;
    r.right = x + cx;
    r.bottom = y + cy;
    // Scales the edges, not the width and height, so controls that touch in dialog units also
    // touch in pixels. With x = 1 and cx = 1 the edges 1 and 2 become 1 and 3, a width of 2,
    // though cx scaled alone would give 1.
    DialogUnitsToPixels(&r);
    return r;
}

HWND NewWindow() {
    HWND w = new HWND__();
    Windows().push_back(w);
    return w;
}

// The radio buttons of w's group among its siblings: from the last sibling
// at or before w with WS_GROUP up to the next one.
std::vector<HWND> RadioGroup(HWND w) {
    // Stays empty for a window without a parent, so checking such a radio button clears no other.
    std::vector<HWND> group;
    if (w->parent == nullptr) return group;
    const std::vector<HWND>& sib = w->parent->children;
    auto at = std::find(sib.begin(), sib.end(), w);
    if (at == sib.end()) return group;
    auto first = at;
    while (first != sib.begin() && ((*first)->style & WS_GROUP) == 0) --first;
    // The walk back stops at the first sibling if none carries WS_GROUP. Going forward, the
    // starting sibling's own WS_GROUP must not end the loop, hence the test against first. With
    // siblings A (WS_GROUP), B, C (WS_GROUP), D, starting from B collects from A and B only.
    for (auto it = first; it != sib.end(); ++it) {
        if (it != first && ((*it)->style & WS_GROUP) != 0) break;
        if (ButtonType(*it) == BS_AUTORADIOBUTTON) group.push_back(*it);
    }
    return group;
}

LRESULT ListMessage(HWND c, UINT msg, WPARAM wParam, LPARAM lParam) {
    const int count = static_cast<int>(c->items.size());
    // Read as signed so that an index of -1 fails the range checks below as a negative number.
    const auto index = static_cast<std::intptr_t>(wParam);
    switch (msg) {
        case CB_ADDSTRING: {
            const char* text = reinterpret_cast<const char*>(lParam);
            c->items.push_back(text != nullptr ? text : "");
            // count was taken before the item was added, so it is the new item's zero-based index.
            return count;
        }
        case CB_GETCOUNT:
            return count;
        case CB_GETCURSEL:
            return c->selection >= 0 && c->selection < count ? c->selection : CB_ERR;
        case CB_SETCURSEL:
            // An index out of range, -1 included, clears the selection and still answers CB_ERR,
            // so that result does not mean the old selection was kept.
            if (index < 0 || index >= count) {
                c->selection = -1;
                return CB_ERR;
            }
            c->selection = static_cast<int>(index);
            return index;
        case CB_GETLBTEXTLEN:
            return index >= 0 && index < count ? static_cast<LRESULT>(c->items[index].size())
                                               : CB_ERR;
        case CB_GETLBTEXT: {
            if (index < 0 || index >= count) return CB_ERR;
            char* out = reinterpret_cast<char*>(lParam);
            if (out == nullptr) return CB_ERR;
            const std::string& t = c->items[index];
            // Copies the whole text and its terminator with no size limit: the caller's buffer
            // must hold the CB_GETLBTEXTLEN result plus one.
            std::memcpy(out, t.c_str(), t.size() + 1);
            return static_cast<LRESULT>(t.size());
        }
        case CB_RESETCONTENT:
            c->items.clear();
            c->selection = -1;
            return 0;
        default:
            return 0;
    }
}

LRESULT TooltipMessage(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* ti = reinterpret_cast<TOOLINFOA*>(lParam);
    switch (msg) {
        case TTM_ADDTOOLA:
            if (ti == nullptr) return FALSE;
            // Copies the text, so the caller's buffer may go away afterwards. Tools are not
            // checked for duplicates; a second one for the same control is added after the first.
            w->tools.push_back(
                {ti->uFlags, ti->hwnd, ti->uId, ti->lpszText != nullptr ? ti->lpszText : ""});
            return TRUE;
        case TTM_GETTOOLCOUNT:
            return static_cast<LRESULT>(w->tools.size());
        case TTM_ENUMTOOLSA: {
            if (ti == nullptr || wParam >= w->tools.size()) return FALSE;
            const HWND__::Tool& t = w->tools[wParam];
            ti->uFlags = t.flags;
            ti->hwnd = t.owner;
            ti->uId = t.id;
            if (ti->lpszText != nullptr) CopyText(t.text, ti->lpszText, 256);
            return TRUE;
        }
        case TTM_GETTEXTA: {
            if (ti == nullptr || ti->lpszText == nullptr) return 0;
            // Cleared first so that an unknown tool leaves an empty string. A wParam of 0 is taken
            // as a buffer of 80 characters, terminator included.
            ti->lpszText[0] = '\0';
            // The tool added last for the control wins.
            for (auto it = w->tools.rbegin(); it != w->tools.rend(); ++it)
                if (it->id == ti->uId && it->owner == ti->hwnd)
                    return CopyText(it->text, ti->lpszText,
                                    wParam > 0 ? static_cast<int>(wParam) : 80);
            return 0;
        }
        case TTM_SETMAXTIPWIDTH: {
            // The first call returns -1, the value before any width is set.
            const int previous = w->maxTipWidth;
            w->maxTipWidth = static_cast<int>(lParam);
            return previous;
        }
        case TTM_GETMAXTIPWIDTH:
            return w->maxTipWidth;
        default:
            return 0;
    }
}

}  // namespace

HWND CreateDialogIndirectA(HINSTANCE module, const PvDialogResource* t, HWND parent) {
    if (t == nullptr) return nullptr;
    HWND d = NewWindow();
    d->cls = "#32770";
    d->dialog = true;
    d->id = static_cast<int>(t->id);
    d->style = WS_POPUP;
    d->rect = ToPixels(0, 0, t->cx, t->cy);
    // A parent that is not live is ignored here and the dialog is created without an owner,
    // whereas CreateWindowExA fails in that case.
    d->owner = Alive(parent) ? parent : nullptr;
    d->instance = module;
    for (int i = 0; i < t->numItems; ++i) {
        const PvDialogItem& it = t->items[i];
        HWND c = NewWindow();
        c->cls = it.cls != nullptr ? it.cls : "STATIC";
        c->id = it.id;
        c->text = it.text != nullptr ? it.text : "";
        // Added whatever the template says, since items are always children of the dialog.
        c->style = it.style | WS_CHILD;
        c->rect = ToPixels(it.x, it.y, it.cx, it.cy);
        c->parent = d;
        c->instance = module;
        // Keeps template order, which RadioGroup relies on to find group borders and GetDlgItem to
        // choose among equal ids.
        d->children.push_back(c);
    }
    return d;
}

HWND CreateWindowExA(DWORD /*exStyle*/, LPCSTR cls, LPCSTR title, DWORD style, int x, int y, int w,
                     int h, HWND parent, HMENU /*menu*/, HINSTANCE instance, LPVOID /*param*/) {
    if (cls == nullptr) return nullptr;
    if (parent != nullptr && !Alive(parent)) return nullptr;
    HWND win = NewWindow();
    win->cls = cls;
    win->text = title != nullptr ? title : "";
    win->style = style;
    // CW_USEDEFAULT becomes 0 for position and size alike, so a window created with defaults is
    // empty and sits at the origin.
    auto pos = [](int v) { return v == CW_USEDEFAULT ? 0 : v; };
    win->rect.left = pos(x);
    win->rect.top = pos(y);
    win->rect.right = win->rect.left + pos(w);
    win->rect.bottom = win->rect.top + pos(h);
    win->instance = instance;
    // Without WS_CHILD the given parent becomes the owner: the window is still destroyed with it,
    // but GetDlgItem and EnumChildWindows do not find it.
    if ((style & WS_CHILD) != 0 && parent != nullptr) {
        win->parent = parent;
        parent->children.push_back(win);
    } else {
        win->owner = parent;
    }
    return win;
}

BOOL DestroyWindow(HWND window) {
    if (!Alive(window)) return FALSE;
    // Children and owned windows go first.
    std::vector<HWND> dependents = window->children;
    for (HWND w : Windows())
        if (w->owner == window) dependents.push_back(w);
    // Works on a copy, because each nested call removes entries from both the children and the
    // window list; destroying while iterating over either would invalidate the iterators.
    for (HWND w : dependents) DestroyWindow(w);
    if (window->parent != nullptr && Alive(window->parent)) {
        auto& sib = window->parent->children;
        sib.erase(std::remove(sib.begin(), sib.end(), window), sib.end());
    }
    // The handle leaves the list before the record is freed, so Alive rejects it from then on.
    auto& all = Windows();
    all.erase(std::remove(all.begin(), all.end(), window), all.end());
    delete window;
    return TRUE;
}

BOOL IsWindow(HWND window) {
    return Alive(window) ? TRUE : FALSE;
}

// Looks at direct children only. If ids repeat, as with IDC_STATIC labels, the first one created
// is returned.
HWND GetDlgItem(HWND dialog, int id) {
    if (!Alive(dialog)) return nullptr;
    for (HWND c : dialog->children)
        if (c->id == id) return c;
    return nullptr;
}

int GetDlgCtrlID(HWND control) {
    // A window without a parent answers 0, even a dialog, whose template id is available through
    // GetWindowLongA with GWL_ID.
    return Alive(control) && control->parent != nullptr ? control->id : 0;
}

HWND GetParent(HWND window) {
    return Alive(window) ? window->parent : nullptr;
}

HWND GetWindow(HWND window, UINT relation) {
    if (!Alive(window)) return nullptr;
    return relation == GW_OWNER ? window->owner : nullptr;
}

int GetClassNameA(HWND window, LPSTR buffer, int size) {
    if (!Alive(window)) return CopyText("", buffer, size);
    return CopyText(window->cls, buffer, size);
}

LONG GetWindowLongA(HWND window, int index) {
    if (!Alive(window)) return 0;
    // WS_POPUP is the top bit, so the style of a popup comes back as a negative number; convert it
    // to DWORD before comparing.
    if (index == GWL_STYLE) return static_cast<LONG>(window->style);
    if (index == GWL_ID) return window->id;
    return 0;
}

HINSTANCE GetWindowInstance(HWND window) {
    return Alive(window) ? window->instance : nullptr;
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
    if (!Alive(window)) return FALSE;
    window->text = text != nullptr ? text : "";
    return TRUE;
}

int GetWindowTextA(HWND window, LPSTR buffer, int size) {
    if (!Alive(window)) return CopyText("", buffer, size);
    return CopyText(window->text, buffer, size);
}

int GetWindowTextLengthA(HWND window) {
    return Alive(window) ? static_cast<int>(window->text.size()) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
    // A missing control gives a null handle, which SetWindowTextA refuses with FALSE.
    return SetWindowTextA(GetDlgItem(dialog, id), text);
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
    return static_cast<UINT>(GetWindowTextA(GetDlgItem(dialog, id), buffer, size));
}

BOOL EnableWindow(HWND window, BOOL enable) {
    if (!Alive(window)) return FALSE;
    // The result is the state before the call, not success: TRUE means the window was disabled.
    const BOOL wasDisabled = (window->style & WS_DISABLED) != 0 ? TRUE : FALSE;
    if (enable)
        window->style &= ~WS_DISABLED;
    else
        window->style |= WS_DISABLED;
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) {
    // Tests the window's own bit only; a disabled parent does not count.
    return Alive(window) && (window->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

BOOL ShowWindow(HWND window, int command) {
    if (!Alive(window)) return FALSE;
    const BOOL wasVisible = (window->style & WS_VISIBLE) != 0 ? TRUE : FALSE;
    // Any command other than SW_HIDE just sets the visible bit.
    if (command == SW_HIDE)
        window->style &= ~WS_VISIBLE;
    else
        window->style |= WS_VISIBLE;
    return wasVisible;
}

BOOL IsWindowVisible(HWND window) {
    if (!Alive(window)) return FALSE;
    // A control counts as visible only if its parents are too. Dialogs are skipped because they
    // are created without WS_VISIBLE; otherwise every control in a dialog not yet shown would be
    // reported hidden.
    for (HWND w = window; w != nullptr; w = w->parent)
        if (!w->dialog && (w->style & WS_VISIBLE) == 0) return FALSE;
    return TRUE;
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
    if (!Alive(window) || rect == nullptr) return FALSE;
    *rect = window->rect;
    return TRUE;
}

BOOL GetClientRect(HWND window, LPRECT rect) {
    if (!Alive(window) || rect == nullptr) return FALSE;
    rect->left = rect->top = 0;
    rect->right = window->rect.right - window->rect.left;
    rect->bottom = window->rect.bottom - window->rect.top;
    return TRUE;
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
    if (!Alive(dialog) || rect == nullptr) return FALSE;
    DialogUnitsToPixels(rect);
    return TRUE;
}

LRESULT SendMessageA(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!Alive(window)) return 0;
    switch (msg) {
        case WM_SETTEXT:
            return SetWindowTextA(window, reinterpret_cast<LPCSTR>(lParam));
        case WM_GETTEXT:
            return GetWindowTextA(window, reinterpret_cast<LPSTR>(lParam),
                                  static_cast<int>(wParam));
        case WM_GETTEXTLENGTH:
            return GetWindowTextLengthA(window);
        case BM_GETCHECK:
            return window->check;
        case BM_SETCHECK:
            // Clears the whole group, this button included, before setting it below, so at most
            // one stays checked. Unchecking a radio button leaves the others alone.
            if (ButtonType(window) == BS_AUTORADIOBUTTON && wParam == BST_CHECKED)
                for (HWND r : RadioGroup(window)) r->check = 0;
            window->check = wParam == BST_CHECKED ? 1 : 0;
            return 0;
        default:
            break;
    }
    // Chosen by message number, without looking at the window's class; tooltip messages, in
    // contrast, need a tooltip window.
    if (msg >= CB_ADDSTRING && msg <= CB_SETCURSEL) return ListMessage(window, msg, wParam, lParam);
    if (IsClass(window, TOOLTIPS_CLASSA)) return TooltipMessage(window, msg, wParam, lParam);
    return 0;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    return SendMessageA(GetDlgItem(dialog, id), msg, wParam, lParam);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND c = GetDlgItem(dialog, id);
    if (c == nullptr) return FALSE;
    SendMessageA(c, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    // Also 0 when the control does not exist, the same answer as for an unchecked one.
    return static_cast<UINT>(SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0));
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
    if (!Alive(parent) || proc == nullptr) return FALSE;
    // A copy, so the callback may create or destroy children without upsetting the loop; children
    // it adds are not visited. Grandchildren are not visited either, and stopping early still
    // returns TRUE.
    const std::vector<HWND> children = parent->children;
    for (HWND c : children)
        if (!proc(c, lParam)) break;
    return TRUE;
}

BOOL EnumOwnedWindows(HWND owner, WNDENUMPROC proc, LPARAM lParam) {
    if (!Alive(owner) || proc == nullptr) return FALSE;
    // Collected before the first callback, since a callback that creates or destroys windows
    // changes the list being searched.
    std::vector<HWND> owned;
    for (HWND w : Windows())
        if (w->owner == owner) owned.push_back(w);
    for (HWND w : owned)
        if (!proc(w, lParam)) break;
    return TRUE;
}

BOOL SetPropA(HWND window, LPCSTR name, HANDLE data) {
    if (!Alive(window) || name == nullptr) return FALSE;
    // Replaces an earlier value under the same name without releasing it. Names are matched
    // exactly, case included.
    window->props[name] = data;
    return TRUE;
}

HANDLE GetPropA(HWND window, LPCSTR name) {
    if (!Alive(window) || name == nullptr) return nullptr;
    auto it = window->props.find(name);
    // Null can mean either that the name is missing or that null was stored.
    return it != window->props.end() ? it->second : nullptr;
}

HANDLE RemovePropA(HWND window, LPCSTR name) {
    if (!Alive(window) || name == nullptr) return nullptr;
    auto it = window->props.find(name);
    if (it == window->props.end()) return nullptr;
    // Saved before the erase, which invalidates the iterator; the caller gets the handle back and
    // decides what to release.
    HANDLE h = it->second;
    window->props.erase(it);
    return h;
}
