#include "win/win_module.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>

namespace {
// Static TLS even inside a library loaded at run time (the plug-in and the
// shader library link this file too), and of trivial types, so that no
// dynamic TLS block (nor the init guard a type with a destructor needs) is
// made for them. As dynamic TLS, the plug-in's copy got a block from
// __tls_get_addr on the main thread; after the host unloads the plug-in at
// exit, LeakSanitizer's exit check (GCC 12) still walks that stale entry of
// the thread's dynamic TLS vector and its tracer crashes on the garbage
// ("Tracer caught signal 11", "DTLS 37 at 0x1ec0-...").
__attribute__((tls_model("initial-exec"))) thread_local DWORD t_last_error = 0;
__attribute__((tls_model("initial-exec"))) thread_local char t_module_error[256];

void set_module_error(const char* text) {
    std::snprintf(t_module_error, sizeof t_module_error, "%s", text);
}
}  // namespace

HMODULE LoadLibraryA(LPCSTR file) {
    if (file == nullptr) {
        SetLastError(EINVAL);
        set_module_error("no file name");
        return nullptr;
    }
    void* h = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
        const char* e = dlerror();
        set_module_error(e ? e : "unknown loader error");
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
    return t_module_error;
}

DWORD GetLastError() {
    return t_last_error;
}
void SetLastError(DWORD code) {
    t_last_error = code;
}
