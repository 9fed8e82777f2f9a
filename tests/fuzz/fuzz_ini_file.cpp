// Fuzzing target: the ini reader. The input is the defaults file; all its
// sections are read into a fresh parameter block, one key is written back,
// and every value read must lie in its parameter's declared range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_input_file.h"
#include "max/param_block2.h"
#include "max/param_block_desc2.h"
#include "parameters_block.h"
#include "plugin/presets/defaults_file.h"
#include "win/win_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = patinova_fuzz::write_input("patinova.ini", data, size);
    patinova_test::TestBlock fresh;
    IParamBlock2* block = fresh.block;
    patinova::IgnoreAllDefaults(path);
    patinova::ReadMainSection(path, "MAINDEFAULTS", block, 0);
    patinova::ReadMainSection(path, "MAINPRESET", block, 0);
    patinova::ReadTopDefaults(path, "TOPDEFAULTS", block, 0);
    int samples = 0;
    patinova::ReadIniInt(path, "TOPDEFAULTS", "samples", &samples);
    WritePrivateProfileStringA("MAINPRESET", "aoradius", "12.500000", path.c_str());

    for (const ParamDef& d : block->GetDesc()->paramdefs) {
        if (d.type == TYPE_FLOAT) {
            const float v = block->GetFloat(d.id);
            if (!std::isfinite(v) || (d.has_range && (v < d.range_low.f || v > d.range_high.f)))
                std::abort();
        } else if (d.type == TYPE_INT && d.has_range) {
            const int v = block->GetInt(d.id);
            if (v < d.range_low.i || v > d.range_high.i) std::abort();
        }
    }
    return 0;
}
