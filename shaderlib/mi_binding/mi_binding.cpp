#include "mi_binding/mi_binding.h"

#include <cstdio>

#include "mi_binding/mi_export.h"
#include "win/win_module.h"

namespace mib {

std::atomic<void*> g_bound[static_cast<int>(Fn::count)];

namespace {

std::atomic<miModuleHandle> g_module{nullptr};
// One bit per function: its lookup failed since the module was set. A missing
// export is logged once and not looked up again (a lookup takes the loader's
// lock, and a shader may call the function for every drop or sample).
std::atomic<bool> g_missing[static_cast<int>(Fn::count)];

const char* const kNames[] = {
#define MIB_NAME(name) #name,
    MIB_FUNCTIONS(MIB_NAME)
#undef MIB_NAME
};
static_assert(sizeof(kNames) / sizeof(kNames[0]) == static_cast<int>(Fn::count),
              "one name per bound function");

void format_and_send(Fn fn, const char* fmt, va_list ap) {
    char text[2048];
    std::vsnprintf(text, sizeof text, fmt, ap);
    auto* f = bound<mi_info_fn>(fn);
    if (f != nullptr) {
        f("%s", text);
    } else {
        std::fprintf(stderr, "patinova2_mr: %s\n", text);
    }
}

}  // namespace

void* bind_slow(Fn fn) {
    const int i = static_cast<int>(fn);
    if (g_missing[i].load(std::memory_order_acquire)) return nullptr;
    miModuleHandle module = g_module.load(std::memory_order_acquire);
    void* p = nullptr;
    if (module != nullptr) {
        p = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), kNames[i]));
    }
    if (p == nullptr) {
        if (!g_missing[i].exchange(true)) {
            std::fprintf(stderr, "patinova2_mr: renderer function %s is not available\n",
                         kNames[i]);
        }
        return nullptr;
    }
    g_bound[i].store(p, std::memory_order_relaxed);
    return p;
}

void set_module(miModuleHandle handle) {
    for (int i = 0; i < static_cast<int>(Fn::count); ++i) {
        g_bound[i].store(nullptr, std::memory_order_relaxed);
        g_missing[i].store(false, std::memory_order_relaxed);
    }
    g_module.store(handle, std::memory_order_release);
}

void mi_info(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    format_and_send(Fn::mi_info, fmt, ap);
    va_end(ap);
}

void mi_error(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    format_and_send(Fn::mi_error, fmt, ap);
    va_end(ap);
}

}  // namespace mib

MI_EXPORT void miSetModuleHandle(miModuleHandle handle) {
    mib::set_module(handle);
}
