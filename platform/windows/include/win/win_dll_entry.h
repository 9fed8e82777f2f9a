// Library entry of a module: the reasons DllMain is called with, and the
// switch for thread notifications.
//
// On this platform a module calls its own DllMain from a static initialiser
// (PV_DLLMAIN_ATTACH below), because the loader has no entry-point protocol.
//
// Thread safety: called by the loader's thread during load and unload.
#pragma once

#include "win/win_module.h"
#include "win/win_types.h"

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

// No thread-attach/detach notifications exist here; records the request.
BOOL DisableThreadLibraryCalls(HMODULE module);
// The handle of the module containing address and a reference to it released.
HMODULE ModuleHandleOfAddress(const void* address);
