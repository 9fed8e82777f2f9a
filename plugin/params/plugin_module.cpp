/*
 * Keeps the module handle and reads string-table entries through it into one shared buffer.
 */
#include "plugin/params/plugin_module.h"

#include "win/win_resource.h"

namespace patinova {

namespace {
HINSTANCE g_module = nullptr;
char g_text[256];
}  // namespace

HINSTANCE ModuleHandle() {
    return g_module;
}

const MCHAR* GetString(int id) {
    if (g_module == nullptr) return nullptr;
    // LoadStringA truncates text past 255 characters and returns 0 for failure.
    if (LoadStringA(g_module, static_cast<UINT>(id), g_text, sizeof g_text) <= 0) return nullptr;
    return g_text;
}

namespace internal {
void SetModuleHandle(HINSTANCE h) {
    g_module = h;
}
}  // namespace internal

}  // namespace patinova
