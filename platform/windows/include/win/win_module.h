// Dynamic libraries: load a module, look up an export by name.
//
// Thread safety: all functions may be called from any thread.
#pragma once

#include "win/win_types.h"

struct HINSTANCE__;
typedef HINSTANCE__* HMODULE;
typedef HMODULE HINSTANCE;
typedef void (*FARPROC)();

// Loads the library file; nullptr on failure (GetLastError tells why,
// GetModuleError gives the loader's text).
HMODULE LoadLibraryA(LPCSTR file);
BOOL FreeLibrary(HMODULE module);
// Address of the export called name; nullptr when the module has none.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// The module that contains address (for a library to find its own handle).
HMODULE GetModuleOfAddress(const void* address);
// The loader's text for the last failure of LoadLibraryA on this thread.
const char* GetModuleError();

DWORD GetLastError();
void SetLastError(DWORD code);
