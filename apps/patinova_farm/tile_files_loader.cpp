// tile_files.h for the farm library: each function loads libpv_farm_tiles.so
// (OpenImageIO's users) on first use and forwards to it.
#include "pv/module_table.h"
#include "tile_files.h"
#include "tile_files_module.h"

namespace patinova_farm {

namespace {

// Null when the table cannot be had; each forwarder then returns false without calling into the
// library.
const TileFileFunctions* functions(std::string* error) {
    // A function-local static is constructed once, even when several threads make the first call
    // together.
    static pv::ModuleTable<TileFileFunctions> table(
        "libpv_farm_tiles.so", "pv_farm_tile_functions", kTileFileFunctionsVersion,
        reinterpret_cast<const void*>(&functions), "libpv_farm_tiles.so");
    return table.get(error);
}

}  // namespace

bool stamp_tile(const std::string& source, const std::string& dest, const std::string& inputs_hash,
                int task, std::string* error) {
    const TileFileFunctions* f = functions(error);
    return f != nullptr && f->stamp_tile(source, dest, inputs_hash, task, error);
}

// A library that fails to load gives false just as an unfinished tile does; only *why can tell
// them apart.
bool tile_done(const std::string& dir, const JobManifest& m, const FarmTask& task,
               bool check_pixels, std::string* why) {
    const TileFileFunctions* f = functions(why);
    return f != nullptr && f->tile_done(dir, m, task, check_pixels, why);
}

// When the library cannot be loaded, *written is left as the caller passed it.
bool merge_frame(const std::string& dir, const JobManifest& m, int frame,
                 std::vector<std::string>* written, std::string* error) {
    const TileFileFunctions* f = functions(error);
    return f != nullptr && f->merge_frame(dir, m, frame, written, error);
}

}  // namespace patinova_farm
