// A user's change reaching the dialog model: one action on the real plug-in's
// rollouts, then the snapshot of all six rollouts a front end redraws from.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "max/core_interface.h"
#include "max/reference.h"
#include "max/texmap.h"
#include "max/units.h"
#include "maxhost/class_directory.h"
#include "maxhost/material_editor.h"
#include "maxhost/plugin_library.h"

namespace {

struct Setup {
    maxhost::PluginLibrary library;
    maxhost::ClassDirectory classes;
    ClassDesc2* desc = nullptr;
    RefHolder map;
    Setup() {
        std::string err;
        if (!library.Load(PATINOVA2_DLT, &err)) std::fprintf(stderr, "%s\n", err.c_str());
        desc = static_cast<ClassDesc2*>(library.ClassDescAt(0));
        classes.Add(desc);
        const auto dir = std::filesystem::temp_directory_path() / "pv_material_editor_bench";
        std::filesystem::create_directories(dir);
        GetCOREInterface()->SetDir(APP_PLUGCFG_DIR, dir.string().c_str());
        SetSystemUnitInfo(UNITS_CENTIMETERS, 1.0f);
        map.Set(static_cast<Texmap*>(desc->Create(FALSE)));
    }
};

Setup& Shared() {
    static Setup s;
    return s;
}

// Spinner change plus the full snapshot.
void BM_SpinnerChangeAndSnapshot(benchmark::State& state) {
    Setup& s = Shared();
    maxhost::MaterialEditor editor;
    std::string err;
    if (!editor.Open(s.desc, s.map.Get(), &s.classes, 0, &err)) state.SkipWithError(err.c_str());
    double radius = 10.0;
    for (auto _ : state) {
        radius = radius > 200.0 ? 10.0 : radius + 1.0;
        editor.SetSpinner(3, 1080, radius, &err);
        auto rollouts = editor.Rollouts();
        benchmark::DoNotOptimize(rollouts);
    }
}
BENCHMARK(BM_SpinnerChangeAndSnapshot)->Unit(benchmark::kMillisecond);

// Choosing a preset: help text, picture composition, 49 parameters, the
// preset file lookup, then the snapshot.
void BM_PresetChoiceAndSnapshot(benchmark::State& state) {
    Setup& s = Shared();
    maxhost::MaterialEditor editor;
    std::string err;
    if (!editor.Open(s.desc, s.map.Get(), &s.classes, 0, &err)) state.SkipWithError(err.c_str());
    int entry = 0;
    for (auto _ : state) {
        entry = (entry + 1) % 41;
        editor.SelectListItem(3, 1070, entry, &err);
        auto rollouts = editor.Rollouts();
        benchmark::DoNotOptimize(rollouts);
    }
}
BENCHMARK(BM_PresetChoiceAndSnapshot)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
