/*
 * Fills a new map's parameter block from one of two sources, saved values or built-in ones, never
 * a mix. The switch in the ini file decides, and a missing switch reads as 1, which selects the
 * built-in values.
 */
#include "plugin/presets/creation_defaults.h"

#include "max/core_interface.h"
#include "max/param_block2.h"
#include "max/units.h"
#include "plugin/presets/config_path.h"
#include "plugin/presets/defaults_file.h"
#include "plugin/params/param_ids.h"

namespace patinova {

namespace {
// Class identity of V-Ray as the host's current renderer.
constexpr Class_ID kVRayRenderer(0x73bab286, 0x77f8fd0c);
constexpr int kVRaySamples = 64;
}  // namespace

void ApplyCreationDefaults(IParamBlock2* block) {
    if (block == nullptr) return;
    const std::string path = BuildConfigPath("patinova.ini");
    if (IgnoreAllDefaults(path) == 0) {
        ReadMainSection(path, "MAINDEFAULTS", block, 0);
        // Unlike the main keys, a colour key missing here sets its channel to 0, so Clean and Dirt
        // are overwritten even when the section is absent.
        ReadTopDefaults(path, "TOPDEFAULTS", block, 0);
        // "Save Defaults" stores the sample count beside the colours; a user
        // who saved it expects new maps to start with it.
        int samples = 0;
        if (ReadIniInt(path, "TOPDEFAULTS", "samples", &samples)) {
            const int used = ClampToDeclared(block, pid::kSamples, samples);
            if (used != samples)
                NoteRepairedValue(
                    path, "TOPDEFAULTS", "samples", std::to_string(samples),
                    "is outside what Samples allows; " + std::to_string(used) + " is used");
            block->SetValue(pid::kSamples, 0, used);
        }
        // A main key or sample count missing from the file keeps the block's value; the unit and
        // renderer values below don't fill it in.
        return;
    }
    const bool metric = GetUnitDisplayType() == UNITDISP_METRIC;
    // The unit suffix fixes the real length whatever unit is displayed. The pairs are round
    // numbers, not exact conversions: 20 inches is 50.8 cm.
    block->SetValue(pid::kRadius, 0, DecodeUniverseValue(metric ? "50cm" : "20\""));
    block->SetValue(pid::kMaxAt, 0, DecodeUniverseValue(metric ? "2000cm" : "800\""));
    block->SetValue(pid::kSillLength, 0, DecodeUniverseValue(metric ? "200cm" : "80\""));
    Interface* core = GetCOREInterface();
    if (core != nullptr && core->GetCurrentRendererClassID() == kVRayRenderer) {
        block->SetValue(pid::kSamples, 0, kVRaySamples);
    }
}

}  // namespace patinova
