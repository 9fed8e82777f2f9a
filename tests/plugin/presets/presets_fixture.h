// Test fixture for the defaults and preset files: a temporary plug-in
// configuration directory, inch system units with generic display (the
// host's factory settings), scanline as current renderer, and a fresh block.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "max/core_interface.h"
#include "max/units.h"
#include "parameters_block.h"

namespace patinova_test {

class PresetsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/presets_test.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        GetCOREInterface()->SetDir(APP_PLUGCFG_DIR, dir_.c_str());
        GetCOREInterface()->SetCurrentRendererClassID(SCANLINE_RENDERER_CLASS_ID);
        SetSystemUnitInfo(UNITS_INCHES, 1.0f);
        SetUnitDisplayType(UNITDISP_GENERIC);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string PathOf(const char* file) const { return (dir_ / file).string(); }
    void Put(const char* file, const std::string& text) const {
        std::ofstream(PathOf(file), std::ios::binary) << text;
    }
    std::string Contents(const char* file) const {
        std::ifstream in(PathOf(file), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path dir_;
    TestBlock map_;
    IParamBlock2* block() { return map_.block; }
};

// Id of a parameter by internal name, from the fixture's own table.
inline ParamID IdOf(const std::string& name) {
    for (const ParamRow& r : ParameterRows())
        if (name == r.name) return r.id;
    ADD_FAILURE() << "no parameter " << name;
    return -1;
}

}  // namespace patinova_test
