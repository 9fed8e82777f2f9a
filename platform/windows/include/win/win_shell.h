// The shell's "open" verb for web addresses.
//
// Only http and https addresses are opened (scheme in any case, no blanks or
// control characters, at most 2048 characters); anything else is refused, so
// an address can never name a local file or program. The address goes to the
// installed open handler; the default handler starts the desktop's browser
// launcher ("xdg-open") directly with the address as its one argument, never
// through a shell, and does not wait for it (a thread reaps it when it ends).
//
// Thread safety: main thread only (the handler is process-wide).
#pragma once

#include "win/win_module.h"
#include <cstdint>

#include "win/win_types.h"
#include "win/win_window.h"

// Results below 33 are failures.
constexpr std::intptr_t SE_ERR_FNF = 2;           // the launcher could not be started
constexpr std::intptr_t SE_ERR_ACCESSDENIED = 5;  // not an http(s) address
constexpr std::intptr_t SE_ERR_NOASSOC = 31;      // a verb other than "open"

// Receives an accepted address; answers whether it was opened.
typedef BOOL (*ShellOpenHandler)(const char* address);

// verb "open" (or null), file the address; parameters and directory must be
// null. The result is a number cast to HINSTANCE: greater than 32 on success.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        int show);
// Installs handler (null restores the default); returns the previous one.
ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler);
// Whether ShellExecuteA would accept the address.
BOOL IsOpenableWebAddress(LPCSTR address);
