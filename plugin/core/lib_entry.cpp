// The entry points of the library: the process-attach entry that stores the
// module handle, and the four through which the host loads the library.
#include "max/max_types.h"
#include "plugin/core/patinova_class_desc.h"
#include "plugin/params/plugin_module.h"
#include "win/win_dll_entry.h"

// Library entry: at process attach stores the module handle and switches off
// thread notifications; always succeeds.
extern "C" BOOL DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID /*lpvReserved*/) {
    if (fdwReason == DLL_PROCESS_ATTACH) {
        patinova::internal::SetModuleHandle(hinstDLL);
        DisableThreadLibraryCalls(hinstDLL);
    }
    return TRUE;
}

namespace {
// The loader has no entry-point protocol here: attach from a static
// initialiser with the handle of the module that holds this code.
[[maybe_unused]] const bool g_attached = [] {
    static const char anchor = 0;
    return DllMain(ModuleHandleOfAddress(&anchor), DLL_PROCESS_ATTACH, nullptr) != FALSE;
}();
}  // namespace

#define PATINOVA_EXPORT extern "C" __attribute__((visibility("default")))

PATINOVA_EXPORT const MCHAR* LibDescription() {
    return patinova::GetString(patinova::kIdsLibDescription);
}

PATINOVA_EXPORT int LibNumberClasses() {
    return 1;
}

// Valid indices must agree with the count from LibNumberClasses.
PATINOVA_EXPORT ClassDesc* LibClassDesc(int i) {
    return i == 0 ? static_cast<ClassDesc2*>(patinova::GetPatinovaDesc()) : nullptr;
}

PATINOVA_EXPORT ULONG LibVersion() {
    return VERSION_3DSMAX;
}
