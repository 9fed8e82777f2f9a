// A folder of its own for one test: made with a unique name under the
// system's temporary folder, removed with everything in it when the object
// goes. ScratchTest is the fixture that holds one.
//
// Thread safety: one object per test; separate objects never share a folder.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace pv_test {

class ScratchFolder {
  public:
    // tag begins the folder's name ("pv_cli_test" -> /tmp/pv_cli_test.Ab12Cd).
    explicit ScratchFolder(const std::string& tag = "pv_test");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // Writes text to the file name in the folder (sub-folders are made).
    std::filesystem::path write(const std::string& name, const std::string& text) const;

  private:
    std::filesystem::path path_;
};

// The whole contents of a file ("" when it cannot be read).
std::string read_text(const std::filesystem::path& file);

struct ScratchTest : ::testing::Test {
    ScratchFolder scratch;
    const std::filesystem::path& dir = scratch.path();
};

}  // namespace pv_test
