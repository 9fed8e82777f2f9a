#include "win/win_dll_entry.h"

#include <dlfcn.h>

BOOL DisableThreadLibraryCalls(HMODULE module) {
    return module != nullptr ? TRUE : FALSE;
}

HMODULE ModuleHandleOfAddress(const void* address) {
    HMODULE h = GetModuleOfAddress(address);
    // GetModuleOfAddress took a reference with RTLD_NOLOAD; release it so the
    // module can still be unloaded by whoever loaded it.
    if (h != nullptr) dlclose(h);
    return h;
}
