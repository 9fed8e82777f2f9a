// Dialog windows and their controls. Without a window system a dialog is the
// record of its controls by control id: each control's text, its list items
// and selection (drop-down lists), whether it is enabled, and its tooltip.
// Whoever shows the dialog (the host's rollouts) creates it, sends it the
// messages a user's actions cause, and reads the controls back.
//
// The services live in the one window-services library of the process, so a
// window made by the host is the same window for every plug-in.
//
// Thread safety: main thread only (the user-interface thread).
#pragma once

#include <cstdint>

#include "win/win_types.h"
#include "win/win_window.h"

typedef std::intptr_t LRESULT;
typedef std::uint16_t WORD;

// Window messages.
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;

// Notifications of WM_COMMAND (high word of wParam).
constexpr WORD BN_CLICKED = 0;
constexpr WORD CBN_SELCHANGE = 1;

// Drop-down list messages.
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr LRESULT CB_ERR = -1;

inline WORD LOWORD(WPARAM w) {
    return static_cast<WORD>(w & 0xffff);
}
inline WORD HIWORD(WPARAM w) {
    return static_cast<WORD>((w >> 16) & 0xffff);
}
inline WPARAM MAKEWPARAM(WORD low, WORD high) {
    return static_cast<WPARAM>(low) | (static_cast<WPARAM>(high) << 16);
}

// A new, empty dialog window (its controls appear as they are first used).
HWND CreateDialogWindow();
// False for a window that does not exist.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);

// Text of control id; false when window is not a window.
BOOL SetDlgItemTextA(HWND window, int id, LPCSTR text);
// Copies at most size - 1 characters and a terminating 0; returns the number
// copied (0 for a missing window or control).
UINT GetDlgItemTextA(HWND window, int id, LPSTR buffer, int size);
BOOL EnableWindowItem(HWND window, int id, BOOL enable);
BOOL IsWindowItemEnabled(HWND window, int id);

// The drop-down list messages above sent to control id: CB_ADDSTRING (lParam
// the text; the new index), CB_GETCOUNT, CB_GETCURSEL (CB_ERR without a
// selection), CB_SETCURSEL (wParam the index, -1 none; CB_ERR outside the
// list), CB_GETLBTEXTLEN and CB_GETLBTEXT (wParam the index, lParam a buffer
// large enough; CB_ERR outside the list), CB_RESETCONTENT. Other messages
// answer 0.
LRESULT SendDlgItemMessageA(HWND window, int id, UINT msg, WPARAM wParam, LPARAM lParam);

// Tooltip of control id, as a tooltip control registered for it shows it;
// null text removes it. GetDlgItemToolTip copies as GetDlgItemTextA does.
BOOL SetDlgItemToolTip(HWND window, int id, LPCSTR text);
UINT GetDlgItemToolTip(HWND window, int id, LPSTR buffer, int size);
