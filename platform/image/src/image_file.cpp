#include "pv/image_file.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>

namespace pv {

namespace {

constexpr const char* kLibrary = "libpv_image_oiio.so";
constexpr const char* kEntry = "pv_image_file_backend";

using EntryFn = const ImageFileBackend* (*)();

// The folder of the module this code is linked into.
std::filesystem::path own_folder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&image_file_backend), &info) == 0 ||
        info.dli_fname == nullptr)
        return {};
    return std::filesystem::path(info.dli_fname).parent_path();
}

const ImageFileBackend* load(std::string* error) {
    // By name first (the run path of the program or library), then beside
    // this module and in the lib folder next to a bin folder.
    void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    std::string why = "not found";
    if (handle == nullptr) {
        if (const char* e = dlerror()) why = e;
        const std::filesystem::path here = own_folder();
        for (const std::filesystem::path& p : {here / kLibrary, here / ".." / "lib" / kLibrary}) {
            handle = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle != nullptr) break;
            if (const char* e = dlerror()) why = e;
        }
    }
    if (handle == nullptr) {
        *error = std::string("cannot load the image library ") + kLibrary + ": " + why;
        return nullptr;
    }
    auto entry = reinterpret_cast<EntryFn>(dlsym(handle, kEntry));
    const ImageFileBackend* b = entry != nullptr ? entry() : nullptr;
    if (b == nullptr || b->version != kImageFileBackendVersion) {
        *error = std::string("the image library ") + kLibrary + " does not match this program";
        return nullptr;
    }
    return b;  // kept loaded for the rest of the process
}

}  // namespace

const ImageFileBackend* image_file_backend(std::string* error) {
    static std::once_flag once;
    static const ImageFileBackend* backend = nullptr;
    static std::string load_error;
    std::call_once(once, [] { backend = load(&load_error); });
    if (backend == nullptr && error != nullptr) *error = load_error;
    return backend;
}

}  // namespace pv
