/*
 * Loads a plug-in library, resolves its four descriptor exports and keeps the class descriptors it
 * publishes. Load drops the previous library first, then checks exports, version and classes in
 * turn, and records the module only when all of them pass. The accessors call straight into the
 * library, so pointers they return must not be used after Unload.
 */
#include "maxhost/plugin_library.h"

#include <cstdio>

namespace maxhost {

namespace {
void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}
}  // namespace

PluginLibrary::~PluginLibrary() {
    Unload();
}

bool PluginLibrary::Load(const std::string& path, std::string* error) {
    Unload();
    HMODULE m = LoadLibraryA(path.c_str());
    if (m == nullptr) {
        SetError(error, "cannot load plug-in \"" + path + "\": " + GetModuleError());
        return false;
    }
    auto bind = [&](const char* name) { return GetProcAddress(m, name); };
    description_ = reinterpret_cast<LibDescriptionFn>(bind("LibDescription"));
    numberClasses_ = reinterpret_cast<LibNumberClassesFn>(bind("LibNumberClasses"));
    classDesc_ = reinterpret_cast<LibClassDescFn>(bind("LibClassDesc"));
    version_ = reinterpret_cast<LibVersionFn>(bind("LibVersion"));
    // The first absent export in this order is named: with LibClassDesc and LibVersion both
    // absent, the message says LibClassDesc.
    const char* missing = description_ == nullptr     ? "LibDescription"
                          : numberClasses_ == nullptr ? "LibNumberClasses"
                          : classDesc_ == nullptr     ? "LibClassDesc"
                          : version_ == nullptr       ? "LibVersion"
                                                      : nullptr;
    if (missing != nullptr) {
        SetError(error, "plug-in \"" + path + "\" has no export " + missing);
        FreeLibrary(m);
        return false;
    }
    // Dropping the low 8 bits makes 0x12345601 and 0x12345677 agree, both 0x123456, while
    // 0x12345701 is refused.
    const ULONG v = version_();
    // Release and API number must match this host; the SDK revision may differ.
    if ((v >> 8) != (VERSION_3DSMAX >> 8)) {
        char buf[160];
        std::snprintf(
            buf, sizeof buf, "plug-in \"%s\" was built for SDK version 0x%08X, the host is 0x%08X",
            path.c_str(), static_cast<unsigned>(v), static_cast<unsigned>(VERSION_3DSMAX));
        SetError(error, buf);
        FreeLibrary(m);
        return false;
    }
    std::vector<ClassDesc*> classes;
    const int n = numberClasses_();
    // A negative or zero count leaves the list empty, which the check below turns into an error.
    for (int i = 0; i < n; ++i) {
        ClassDesc* cd = classDesc_(i);
        if (cd == nullptr) break;  // the library knows no further classes
        classes.push_back(cd);
    }
    if (classes.empty()) {
        SetError(error, "plug-in \"" + path + "\" publishes no class");
        FreeLibrary(m);
        return false;
    }
    module_ = m;
    path_ = path;
    classes_ = std::move(classes);
    return true;
}

void PluginLibrary::Unload() {
    if (module_ == nullptr) return;
    // The descriptors came from the library, so the list goes before the module does.
    classes_.clear();
    FreeLibrary(module_);
    module_ = nullptr;
    description_ = nullptr;
    numberClasses_ = nullptr;
    classDesc_ = nullptr;
    version_ = nullptr;
}

const char* PluginLibrary::Description() const {
    return description_ ? description_() : nullptr;
}
// Asks the library again; the count can exceed the classes Load kept, since Load stops at the
// first null descriptor.
int PluginLibrary::NumberClasses() const {
    return numberClasses_ ? numberClasses_() : 0;
}
ClassDesc* PluginLibrary::ClassDescAt(int i) const {
    return classDesc_ ? classDesc_(i) : nullptr;
}
ULONG PluginLibrary::Version() const {
    return version_ ? version_() : 0;
}

}  // namespace maxhost
