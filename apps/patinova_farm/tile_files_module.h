// The table of tile_files.h's functions that libpv_farm_tiles.so exports
// (tile_files_module.cpp) and tile_files_loader.cpp forwards to. A function
// added to tile_files.h gets a slot here and a forwarder in the loader; the
// loader refuses a library of another version.
//
// Thread safety: the table is constant; the functions are those of
// tile_files.h.
#pragma once

#include <string>
#include <vector>

#include "job_manifest.h"

namespace patinova_farm {

struct TileFileFunctions {
    int version;
    bool (*stamp_tile)(const std::string& source, const std::string& dest,
                       const std::string& inputs_hash, int task, std::string* error);
    bool (*tile_done)(const std::string& dir, const JobManifest& m, const FarmTask& task,
                      bool check_pixels, std::string* why);
    bool (*merge_frame)(const std::string& dir, const JobManifest& m, int frame,
                        std::vector<std::string>* written, std::string* error);
};

// 4: the pixel stamp is a CRC-32 of the pixel data as the file stores it.
// 5: frame outputs are relative to the job folder; every write is checked
// with pv::check_write_target.
constexpr int kTileFileFunctionsVersion = 5;

}  // namespace patinova_farm
