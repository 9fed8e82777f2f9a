// tile_files.h for the farm library: each function loads libpv_farm_tiles.so
// (OpenImageIO's users) on first use and forwards to it.
#include <dlfcn.h>

#include <filesystem>
#include <mutex>

#include "tile_files.h"
#include "tile_files_module.h"

namespace patinova_farm {

namespace {

constexpr const char* kLibrary = "libpv_farm_tiles.so";

// Returns the library's function table, or null with the reason in error. The handle is not closed
// on success, because the table and its functions live inside the library.
const TileFileFunctions* load(std::string* error) {
    // A name without a slash makes dlopen use the system's search path. RTLD_NOW makes unresolved
    // functions fail here and not in the middle of a later call.
    void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    std::string why = "not found";
    if (handle == nullptr) {
        if (const char* e = dlerror()) why = e;
        // Beside this module, or in the lib folder next to its bin folder.
        Dl_info info{};
        // The address of a function in this module tells dladdr which file it was loaded from, so
        // the search does not depend on the working directory.
        if (dladdr(reinterpret_cast<void*>(&load), &info) != 0 && info.dli_fname != nullptr) {
            const std::filesystem::path here = std::filesystem::path(info.dli_fname).parent_path();
            for (const std::filesystem::path& p :
                 {here / kLibrary, here / ".." / "lib" / kLibrary}) {
                handle = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
                if (handle != nullptr) break;
                // Each failed attempt replaces the text, so the final message gives the reason for
                // the last path tried.
                if (const char* e = dlerror()) why = e;
            }
        }
    }
    if (handle == nullptr) {
        *error = std::string("cannot load ") + kLibrary + ": " + why;
        return nullptr;
    }
    using Entry = const TileFileFunctions* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, "pv_farm_tile_functions"));
    const TileFileFunctions* f = entry != nullptr ? entry() : nullptr;
    // The version is compared before any function pointer is used, since another version may lay
    // out the table or its arguments differently.
    if (f == nullptr || f->version != kTileFileFunctionsVersion) {
        *error = std::string(kLibrary) + " does not match this program";
        return nullptr;
    }
    return f;
}

// The first call from any thread loads the library while others wait; the outcome, failure
// included, is kept for the life of the process, so a failed load is not tried again.
const TileFileFunctions* functions(std::string* error) {
    static std::once_flag once;
    static const TileFileFunctions* table = nullptr;
    static std::string load_error;
    std::call_once(once, [] { table = load(&load_error); });
    // The stored text is copied for each caller, so later calls report the same reason as the
    // first.
    if (table == nullptr && error != nullptr) *error = load_error;
    return table;
}

}  // namespace

bool stamp_tile(const std::string& source, const std::string& dest, const std::string& inputs_hash,
                int task, std::string* error) {
    const TileFileFunctions* f = functions(error);
    return f != nullptr && f->stamp_tile(source, dest, inputs_hash, task, error);
}

bool tile_done(const std::string& dir, const JobManifest& m, const FarmTask& task,
               bool check_pixels, std::string* why) {
    // A library that cannot be loaded gives its reason through why, in the same place as a tile
    // that is not done.
    const TileFileFunctions* f = functions(why);
    return f != nullptr && f->tile_done(dir, m, task, check_pixels, why);
}

bool merge_frame(const std::string& dir, const JobManifest& m, int frame,
                 std::vector<std::string>* written, std::string* error) {
    const TileFileFunctions* f = functions(error);
    return f != nullptr && f->merge_frame(dir, m, frame, written, error);
}

}  // namespace patinova_farm
