// The entry of libpv_farm_tiles.so: the functions of tile_files.h, which
// need OpenImageIO, in a table that tile_files_loader.cpp looks up. The
// library is loaded only by farm commands that read or write tiles.
#include "tile_files.h"
#include "tile_files_module.h"

namespace {

const patinova_farm::TileFileFunctions kFunctions = {
    patinova_farm::kTileFileFunctionsVersion, patinova_farm::stamp_tile, patinova_farm::tile_done,
    patinova_farm::merge_frame};

}  // namespace

extern "C" __attribute__((visibility("default"))) const patinova_farm::TileFileFunctions*
pv_farm_tile_functions() {
    return &kFunctions;
}
