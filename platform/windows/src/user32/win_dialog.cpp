#include "win/win_dialog.h"

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

struct HWND__ {
    struct Control {
        std::string text;
        std::string tooltip;
        std::vector<std::string> items;
        int selection = -1;
        bool enabled = true;
    };
    std::map<int, Control> controls;
};

namespace {

std::set<HWND>& Windows() {
    static std::set<HWND> windows;
    return windows;
}

HWND__::Control* ControlOf(HWND window, int id) {
    if (window == nullptr || Windows().count(window) == 0) return nullptr;
    return &window->controls[id];
}

UINT CopyText(const std::string& text, LPSTR buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    std::size_t n = text.size();
    if (n > static_cast<std::size_t>(size - 1)) n = static_cast<std::size_t>(size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<UINT>(n);
}

// A text of the control (its caption or its tooltip).
using TextField = std::string HWND__::Control::*;

BOOL SetField(HWND window, int id, TextField field, LPCSTR text) {
    HWND__::Control* c = ControlOf(window, id);
    if (c == nullptr) return FALSE;
    c->*field = text != nullptr ? text : "";
    return TRUE;
}

UINT GetField(HWND window, int id, TextField field, LPSTR buffer, int size) {
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    HWND__::Control* c = ControlOf(window, id);
    return c != nullptr ? CopyText(c->*field, buffer, size) : 0;
}

}  // namespace

HWND CreateDialogWindow() {
    HWND w = new HWND__();
    Windows().insert(w);
    return w;
}

BOOL DestroyWindow(HWND window) {
    if (window == nullptr || Windows().erase(window) == 0) return FALSE;
    delete window;
    return TRUE;
}

BOOL IsWindow(HWND window) {
    return window != nullptr && Windows().count(window) != 0 ? TRUE : FALSE;
}

BOOL SetDlgItemTextA(HWND window, int id, LPCSTR text) {
    return SetField(window, id, &HWND__::Control::text, text);
}

UINT GetDlgItemTextA(HWND window, int id, LPSTR buffer, int size) {
    return GetField(window, id, &HWND__::Control::text, buffer, size);
}

BOOL EnableWindowItem(HWND window, int id, BOOL enable) {
    HWND__::Control* c = ControlOf(window, id);
    if (c == nullptr) return FALSE;
    c->enabled = enable != FALSE;
    return TRUE;
}

BOOL IsWindowItemEnabled(HWND window, int id) {
    HWND__::Control* c = ControlOf(window, id);
    return c != nullptr && c->enabled ? TRUE : FALSE;
}

LRESULT SendDlgItemMessageA(HWND window, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND__::Control* c = ControlOf(window, id);
    if (c == nullptr) return 0;
    const int count = static_cast<int>(c->items.size());
    const auto index = static_cast<std::intptr_t>(wParam);
    switch (msg) {
        case CB_ADDSTRING: {
            const char* text = reinterpret_cast<const char*>(lParam);
            c->items.push_back(text != nullptr ? text : "");
            return count;
        }
        case CB_GETCOUNT:
            return count;
        case CB_GETCURSEL:
            return c->selection >= 0 && c->selection < count ? c->selection : CB_ERR;
        case CB_SETCURSEL:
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

BOOL SetDlgItemToolTip(HWND window, int id, LPCSTR text) {
    return SetField(window, id, &HWND__::Control::tooltip, text);
}

UINT GetDlgItemToolTip(HWND window, int id, LPSTR buffer, int size) {
    return GetField(window, id, &HWND__::Control::tooltip, buffer, size);
}
