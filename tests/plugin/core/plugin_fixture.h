// Loads the real plug-in once per test process, with a fresh, empty
// configuration directory (so new maps get the built-in start values) and a
// scene in centimetres with metric display.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "max/class_desc2.h"
#include "max/core_interface.h"
#include "max/param_block2.h"
#include "max/param_block_desc2.h"
#include "max/texmap.h"
#include "max/units.h"
#include "maxhost/class_directory.h"
#include "maxhost/plugin_library.h"

namespace test {

constexpr Class_ID kPatinova(0x0F6F4E61, 0x4B9D58E1);

inline maxhost::PluginLibrary& Library() {
    static maxhost::PluginLibrary lib;
    if (!lib.IsLoaded()) {
        std::string err;
        EXPECT_TRUE(lib.Load(PATINOVA2_DLT, &err)) << err;
    }
    return lib;
}

inline ClassDesc2* Desc() {
    return static_cast<ClassDesc2*>(Library().ClassDescAt(0));
}

inline maxhost::ClassDirectory& Classes() {
    static maxhost::ClassDirectory dir;
    static bool added = (dir.Add(Desc()), true);
    (void)added;
    return dir;
}

// The id of a block's parameter by internal name.
inline ParamID IdOf(IParamBlock2* pb, const char* name) {
    return pb->IndextoID(pb->GetDesc()->NameToIndex(name));
}

// Every value of a block as text, by internal name: the int, float, colour
// (red) and text slots; with_maps adds the sub-map's address.
inline std::map<std::string, std::string> BlockValues(IParamBlock2* pb, bool with_maps = false) {
    std::map<std::string, std::string> v;
    for (const ParamDef& d : pb->GetDesc()->paramdefs) {
        PB2Value x;
        Interval iv = FOREVER;
        pb->GetValue(d.id, 0, x, iv);
        v[d.int_name] = std::to_string(x.i) + " " + std::to_string(x.f) + " " +
                        std::to_string(x.c.r) + " " + x.s;
        if (with_maps) v[d.int_name] += " " + std::to_string(reinterpret_cast<std::uintptr_t>(x.m));
    }
    return v;
}

inline std::string FreshConfigDir() {
    static int n = 0;
    auto dir = std::filesystem::temp_directory_path() /
               ("pv_plugin_core_test_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

class PluginTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(Desc(), nullptr);
        GetCOREInterface()->SetDir(APP_PLUGCFG_DIR, FreshConfigDir().c_str());
        GetCOREInterface()->SetCurrentRendererClassID(SCANLINE_RENDERER_CLASS_ID);
        SetSystemUnitInfo(UNITS_CENTIMETERS, 1.0f);
        SetUnitDisplayType(UNITDISP_METRIC);
    }
    void TearDown() override {
        std::filesystem::remove_all(GetCOREInterface()->GetDir(APP_PLUGCFG_DIR));
    }
    // A new map as the host creates one for the user, held by holder.
    Texmap* NewMap(RefHolder& holder) {
        auto* m = static_cast<Texmap*>(Desc()->Create(FALSE));
        holder.Set(m);
        return m;
    }
};

}  // namespace test
