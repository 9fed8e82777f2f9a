#include "win/win_module.h"

#include <dlfcn.h>

#include <cerrno>
#include <string>

namespace {
thread_local DWORD t_last_error = 0;
thread_local std::string t_module_error;
}  // namespace

HMODULE LoadLibraryA(LPCSTR file) {
    if (file == nullptr) {
        SetLastError(EINVAL);
        t_module_error = "no file name";
        return nullptr;
    }
    void* h = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
        const char* e = dlerror();
        t_module_error = e ? e : "unknown loader error";
        SetLastError(ENOENT);
    }
    return static_cast<HMODULE>(h);
}

BOOL FreeLibrary(HMODULE module) {
    if (module == nullptr) return FALSE;
    return dlclose(module) == 0 ? TRUE : FALSE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    if (module == nullptr || name == nullptr) return nullptr;
    void* p = dlsym(module, name);
    return reinterpret_cast<FARPROC>(p);
}

HMODULE GetModuleOfAddress(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return nullptr;
    // RTLD_NOLOAD hands back the handle of the already loaded object; the
    // extra reference is harmless for modules that stay loaded.
    return static_cast<HMODULE>(dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD));
}

const char* GetModuleError() {
    return t_module_error.c_str();
}

DWORD GetLastError() {
    return t_last_error;
}
void SetLastError(DWORD code) {
    t_last_error = code;
}
