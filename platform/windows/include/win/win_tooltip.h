// Common-control tooltips: a tooltip window (class "tooltips_class32") holds
// tools; each tool names a control (by its window, TTF_IDISHWND) and the text
// shown while the pointer rests on it. A tool whose control is null shows
// nowhere.
//
// Thread safety: main thread only.
#pragma once

#include "win/win_dialog.h"
#include "win/win_module.h"

#define TOOLTIPS_CLASSA "tooltips_class32"

// Tooltip window styles.
constexpr DWORD TTS_ALWAYSTIP = 0x01;
constexpr DWORD TTS_NOPREFIX = 0x02;

// Tool flags.
constexpr UINT TTF_IDISHWND = 0x0001;
constexpr UINT TTF_SUBCLASS = 0x0010;

// Tooltip messages, sent with SendMessageA.
constexpr UINT TTM_ADDTOOLA = WM_USER + 4;   // lParam TOOLINFOA*; TRUE when added
constexpr UINT TTM_GETTEXTA = WM_USER + 11;  // wParam buffer size, lParam TOOLINFOA* naming
                                             // the tool (hwnd, uId); text into lpszText
constexpr UINT TTM_GETTOOLCOUNT = WM_USER + 13;
constexpr UINT TTM_ENUMTOOLSA = WM_USER + 14;      // wParam index, lParam TOOLINFOA*; lpszText
                                                   // must hold 256 characters; TRUE when found
constexpr UINT TTM_SETMAXTIPWIDTH = WM_USER + 24;  // lParam pixels; the previous width
constexpr UINT TTM_GETMAXTIPWIDTH = WM_USER + 25;

struct TOOLINFOA {
    UINT cbSize = sizeof(TOOLINFOA);
    UINT uFlags = 0;
    HWND hwnd = nullptr;  // the tool's owner window
    UINT_PTR uId = 0;     // with TTF_IDISHWND: the control's window
    RECT rect;
    HINSTANCE hinst = nullptr;
    LPSTR lpszText = nullptr;
    LPARAM lParam = 0;
};
