// Shared fixture: binds the shader library to the fake renderer, gives each
// test its own temporary directory (TMPDIR) and an empty drop store.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fake_renderer.h"
#include "rain_emitter/rain_drop_store.h"
#include "rain_emitter/rain_emitter.h"

extern "C" void miSetModuleHandle(miModuleHandle handle);

// A derived fixture that overrides SetUp must call this one first. The drop store and
// rainEmittedCount are globals that outlive a test, so they are cleared both before and after each
// one.
class RainTest : public testing::Test {
  protected:
    void SetUp() override {
        miSetModuleHandle(fake::module_handle());
        fake::reset();
        rain_store_release(g_rainDropStore);
        rainEmittedCount = 0;
        // mkdtemp writes the generated name over the X characters, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/rain_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        const char* old = std::getenv("TMPDIR");
        had_tmpdir_ = old != nullptr;
        // Copied because the setenv below may invalidate the pointer from getenv.
        if (had_tmpdir_) old_tmpdir_ = old;
        setenv("TMPDIR", dir_.c_str(), 1);
        camera_.x_resolution = 4;
        camera_.y_resolution = 4;
        fake::init_state(&state_, &camera_);
    }
    void TearDown() override {
        rain_store_release(g_rainDropStore);
        rainEmittedCount = 0;
        if (had_tmpdir_) {
            setenv("TMPDIR", old_tmpdir_.c_str(), 1);
        } else {
            // A variable that was unset is removed again, since an empty TMPDIR is not the same as
            // none.
            unsetenv("TMPDIR");
        }
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        std::filesystem::remove_all(dir_, ec);
    }

    std::filesystem::path particle_path() const { return dir_ / "VLR1267.TMP"; }
    static std::string read_file(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path dir_;
    miCamera camera_{};
    miState state_{};

  private:
    bool had_tmpdir_ = false;
    std::string old_tmpdir_;
};
