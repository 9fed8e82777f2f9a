// Window handles and message parameters of the dialog procedures.
//
// Thread safety: plain types.
#pragma once

#include <cstdint>

#include "win/win_types.h"

struct HWND__;
typedef HWND__* HWND;
typedef std::intptr_t INT_PTR;
typedef std::uintptr_t WPARAM;
typedef std::intptr_t LPARAM;
