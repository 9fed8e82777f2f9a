// Per-call working records of the weathering shader, filled once from the
// parameter record at the start of a shading call and handed by reference to
// the probe passes: the model's one settings record, plus what only the
// shader's pipeline reads. Plain values; nothing outlives the call.
//
// Thread safety: each shading call owns its records.
#pragma once

#include <cstdint>

#include "common/weathering/weathering_settings.h"
#include "mi/mi_shader.h"

namespace patinova {
namespace weathering {

// The model's settings record (common/weathering/weathering_settings.h)
// in the renderer's vector, colour and tag types.
using ColorRecord = model::ColorSettings<miColor>;
using RadiusRecord = model::RadiusSettings;
using BiasRecord = model::BiasSettings<miVector>;
using StreakRecord = model::StreakSettings<miVector, miTag>;
using HitFilter = model::HitFilterSettings;
using PassRecords = model::WeatheringSettings<miVector, miColor, miTag>;

// The whole call: pass records plus what only the pipeline reads.
struct ShadeSettings {
    PassRecords pass;
    std::uint32_t flags;   // "Flags" unmasked
    std::uint32_t flags2;  // "Flags2"
    float surface_offset;  // mm
    int use_file;
    miTag values_in_file;
    float gamma;
    int sill_style;  // style in force after the curved-triangle test
};

}  // namespace weathering
}  // namespace patinova
