// What the image tests share: a scratch folder of their own, removed after
// each test, and the OpenImageIO backend to write or read a reference file
// through.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "pv/image_file.h"

namespace pv {

class ImageFolderTest : public ::testing::Test {
  protected:
    explicit ImageFolderTest(const std::string& prefix)
        : dir(std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()))) {}
    void SetUp() override {
        std::filesystem::create_directories(dir);
        std::string why;
        oiio = image_file_backend(&why);
        ASSERT_NE(oiio, nullptr) << why;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }

    std::filesystem::path dir;
    const ImageFileBackend* oiio = nullptr;
};

}  // namespace pv
