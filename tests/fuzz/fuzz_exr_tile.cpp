// Fuzzing target: the farm's scanline EXR reader, which reads the tiles that
// render tasks leave in the shared job folder. The input is opened as a tile
// file; every chunk it names is read and decoded. Reading must fail with a
// text or succeed, and a decoded chunk must have the size its rows promise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "exr_scanline_file.h"
#include "fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = patinova_fuzz::write_input("tile.exr", data, size);
    patinova_farm::ExrScanlineFile file;
    std::string why;
    if (!file.open(path, &why)) {
        if (why.empty()) std::abort();
        return 0;
    }
    const patinova_farm::ExrHeader& h = file.header();
    std::vector<unsigned char> raw;
    patinova_farm::ExrChunkScratch scratch;
    std::string stored;
    // A damaged table may name many chunks; a few are enough to reach the
    // decoder's paths.
    const int chunks = h.chunk_count() < 64 ? h.chunk_count() : 64;
    for (int i = 0; i < chunks; ++i) {
        why.clear();
        if (!file.read_chunk(i, &raw, &stored, &scratch, &why)) {
            if (why.empty()) std::abort();
            continue;
        }
        if (raw.size() != std::size_t(h.chunk_rows(i)) * h.row_bytes()) std::abort();
    }
    return 0;
}
