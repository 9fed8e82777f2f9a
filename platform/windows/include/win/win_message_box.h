// Message boxes. Without a window system the text goes to a handler the
// application installs (default: standard error) and the box answers IDOK,
// or the answer the handler gives.
//
// Thread safety: main thread only.
#pragma once

#include "win/win_types.h"
#include "win/win_window.h"

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

typedef int (*MessageBoxHandler)(const char* text, const char* caption, UINT type);

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
// Installs handler (null restores the default); returns the previous one.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
