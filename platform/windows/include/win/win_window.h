// Window handles, message parameters, window styles and rectangles.
//
// Thread safety: plain types.
#pragma once

#include <cstdint>

#include "win/win_types.h"

struct HWND__;
typedef HWND__* HWND;
struct HMENU__;
typedef HMENU__* HMENU;
typedef std::intptr_t INT_PTR;
typedef std::uintptr_t UINT_PTR;
typedef std::uintptr_t WPARAM;
typedef std::intptr_t LPARAM;
typedef std::intptr_t LRESULT;
typedef std::uint16_t WORD;
typedef std::int32_t LONG;

struct RECT {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};
typedef RECT* LPRECT;

// Window styles (the high word) shared by every window class.
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_CHILD = 0x40000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_DISABLED = 0x08000000u;
constexpr DWORD WS_BORDER = 0x00800000u;
constexpr DWORD WS_VSCROLL = 0x00200000u;
constexpr DWORD WS_GROUP = 0x00020000u;
constexpr DWORD WS_TABSTOP = 0x00010000u;

// Button styles (class "BUTTON", the low word).
constexpr DWORD BS_PUSHBUTTON = 0x0000u;
constexpr DWORD BS_AUTOCHECKBOX = 0x0003u;
constexpr DWORD BS_GROUPBOX = 0x0007u;
constexpr DWORD BS_AUTORADIOBUTTON = 0x0009u;
constexpr DWORD BS_TYPEMASK = 0x000Fu;
// Static styles (class "STATIC").
constexpr DWORD SS_LEFT = 0x0000u;
constexpr DWORD SS_CENTER = 0x0001u;
constexpr DWORD SS_RIGHT = 0x0002u;
// Combo box styles (class "COMBOBOX").
constexpr DWORD CBS_DROPDOWNLIST = 0x0003u;
// Edit styles (class "EDIT").
constexpr DWORD ES_AUTOHSCROLL = 0x0080u;

// The id of controls nobody addresses (labels).
constexpr int IDC_STATIC = -1;

inline WORD LOWORD(WPARAM w) {
    return static_cast<WORD>(w & 0xffff);
}
inline WORD HIWORD(WPARAM w) {
    return static_cast<WORD>((w >> 16) & 0xffff);
}
inline WPARAM MAKEWPARAM(WORD low, WORD high) {
    return static_cast<WPARAM>(low) | (static_cast<WPARAM>(high) << 16);
}
