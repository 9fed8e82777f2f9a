// Windows, dialogs and their controls. Without a window system a window is a
// record: its class, id, text, styles (visible, enabled), rectangle, parent
// and owner, and what its class keeps (list items and selection, check
// state, tooltip tools, window properties). Whoever shows a dialog (the
// host's rollouts) creates it from its template, sends it the messages a
// user's actions cause, and reads the windows back.
//
// A dialog has exactly the controls of its template: GetDlgItem answers null
// for any other id, and every call addressing a missing control fails.
//
// Dialog units become pixels through the dialog's base units, 6 by 13 pixels
// for "Microsoft Sans Serif" 8 point at 96 dots per inch (MapDialogRect):
// x pixels = x units * 6 / 4, y pixels = y units * 13 / 8.
//
// The services live in the one window-services library of the process, so a
// window made by the host is the same window for every plug-in.
//
// Thread safety: main thread only (the user-interface thread).
#pragma once

#include <cstdint>

#include "win/win_resource.h"
#include "win/win_types.h"
#include "win/win_window.h"

// Window messages.
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_USER = 0x0400;

// Notifications of WM_COMMAND (high word of wParam).
constexpr WORD BN_CLICKED = 0;
constexpr WORD CBN_SELCHANGE = 1;
constexpr WORD EN_CHANGE = 0x0300;

// Button messages (check boxes and radio buttons).
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr WPARAM BST_UNCHECKED = 0;
constexpr WPARAM BST_CHECKED = 1;

// Drop-down list messages.
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr LRESULT CB_ERR = -1;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

// GetWindowLongA fields.
constexpr int GWL_STYLE = -16;
constexpr int GWL_ID = -12;

// GetWindow relations.
constexpr UINT GW_OWNER = 4;

constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// A dialog with the controls of template t, each a child window with the
// template's id, class, text, styles and rectangle (converted to pixels).
// The dialog itself is a hidden pop-up owned by parent (may be null), whose
// resources (strings, bitmaps) come from module. Null when t is null.
HWND CreateDialogIndirectA(HINSTANCE module, const PvDialogResource* t, HWND parent);

// A window of class cls (the common-control classes as win_tooltip.h names
// them, or any other class as a plain window). Owned by parent unless style
// has WS_CHILD, then its child. x, y, w, h in pixels; CW_USEDEFAULT gives 0.
HWND CreateWindowExA(DWORD exStyle, LPCSTR cls, LPCSTR title, DWORD style, int x, int y, int w,
                     int h, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);

// Destroys the window, its children and the windows it owns. False for a
// window that does not exist.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);

// The control with the id; null when the dialog holds none (or is no window).
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
HWND GetParent(HWND window);
// GW_OWNER: the window's owner; null for others.
HWND GetWindow(HWND window, UINT relation);
// Copies the class name; the number of characters copied (0 for no window).
int GetClassNameA(HWND window, LPSTR buffer, int size);
LONG GetWindowLongA(HWND window, int index);
// The module given when the window was made.
HINSTANCE GetWindowInstance(HWND window);

BOOL SetWindowTextA(HWND window, LPCSTR text);
// Copies at most size - 1 characters and a terminating 0; the number copied
// (0 for a missing window).
int GetWindowTextA(HWND window, LPSTR buffer, int size);
int GetWindowTextLengthA(HWND window);

// Text of control id; false when the dialog holds no such control.
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size);

// Enabling returns whether the window was disabled before (as the platform).
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
// Returns whether the window was visible before.
BOOL ShowWindow(HWND window, int command);
// Visible: the window and all its parents have WS_VISIBLE (a dialog counts as
// visible while it exists, so its controls are visible by their own style).
BOOL IsWindowVisible(HWND window);

// Rectangle of the window in screen pixels (a dialog sits at 0, 0; its
// controls at their template positions).
BOOL GetWindowRect(HWND window, LPRECT rect);
// 0, 0, width, height.
BOOL GetClientRect(HWND window, LPRECT rect);
// Converts a rectangle in dialog units of dialog into pixels.
BOOL MapDialogRect(HWND dialog, LPRECT rect);

// Messages to a window: WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH; the button
// messages BM_GETCHECK and BM_SETCHECK (a radio button set checked unchecks
// the other radio buttons of its group); the drop-down list messages:
// CB_ADDSTRING (lParam the text; the new index), CB_GETCOUNT, CB_GETCURSEL
// (CB_ERR without a selection), CB_SETCURSEL (wParam the index, -1 none;
// CB_ERR outside the list), CB_GETLBTEXTLEN and CB_GETLBTEXT (wParam the
// index, lParam a buffer large enough; CB_ERR outside the list),
// CB_RESETCONTENT; and the tooltip messages of win_tooltip.h. Other messages,
// and any message to a missing window, answer 0.
LRESULT SendMessageA(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);

BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);

// Children of parent in creation order; stops when proc answers FALSE.
typedef BOOL (*WNDENUMPROC)(HWND window, LPARAM lParam);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);
// Windows owned by owner (not its children), in creation order.
BOOL EnumOwnedWindows(HWND owner, WNDENUMPROC proc, LPARAM lParam);

// Named values a window carries for whoever made it.
BOOL SetPropA(HWND window, LPCSTR name, HANDLE data);
HANDLE GetPropA(HWND window, LPCSTR name);
HANDLE RemovePropA(HWND window, LPCSTR name);
