/*
 * Gets a function table out of a shared library at run time. The loader's own search for the name
 * comes first, then folders found from the module that contains the anchor address. Null is
 * returned on failure, with the reason in *error, which must not be null.
 */
#include "pv/module_table.h"

#include <dlfcn.h>

#include <filesystem>

namespace pv {

const void* load_module_entry(const char* library, const char* entry, const void* anchor,
                              const std::string& shown, std::string* error) {
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    std::string why = "not found";
    if (handle == nullptr) {
        if (const char* e = dlerror()) why = e;
        Dl_info info{};
        if (dladdr(anchor, &info) != 0 && info.dli_fname != nullptr) {
            const std::filesystem::path here = std::filesystem::path(info.dli_fname).parent_path();
            // With the anchor in /opt/x/bin/prog this tries /opt/x/bin, then /opt/x/bin/../lib.
            for (const std::filesystem::path& p : {here / library, here / ".." / "lib" / library}) {
                handle = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
                if (handle != nullptr) break;
                if (const char* e = dlerror()) why = e;
            }
        }
    }
    if (handle == nullptr) {
        *error = "cannot load " + shown + ": " + why;
        return nullptr;
    }
    using Entry = const void* (*)();
    auto fn = reinterpret_cast<Entry>(dlsym(handle, entry));
    const void* table = fn != nullptr ? fn() : nullptr;
    if (table == nullptr) *error = shown + " does not match this program";
    return table;
}

}  // namespace pv
