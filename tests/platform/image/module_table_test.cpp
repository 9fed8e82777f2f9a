// Tables of functions loaded from a shared library on first use
// (pv/module_table.h), with the image library as the library that is there.
#include <string>

#include <gtest/gtest.h>

#include "pv/image_file.h"
#include "pv/module_table.h"

namespace pv {
namespace {

void anchor() {}

TEST(ModuleTable, TheTableOrWhyNot) {
    const void* here = reinterpret_cast<const void*>(&anchor);
    const struct {
        const char* library;
        const char* entry;
        int version;
        const char* says;  // null: the table is loaded
    } cases[] = {
        {"libpv_image_oiio.so", "pv_image_file_backend", kImageFileBackendVersion, nullptr},
        {"libpv_no_such_module.so", "pv_image_file_backend", kImageFileBackendVersion,
         "cannot load the library: "},
        {"libpv_image_oiio.so", "no_such_entry", kImageFileBackendVersion,
         "the library does not match this program"},
        {"libpv_image_oiio.so", "pv_image_file_backend", kImageFileBackendVersion + 1,
         "the library does not match this program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.library) + " " + c.entry);
        ModuleTable<ImageFileBackend> table(c.library, c.entry, c.version, here, "the library");
        std::string error;
        const ImageFileBackend* t = table.get(&error);
        if (c.says == nullptr) {
            ASSERT_NE(nullptr, t) << error;
            continue;
        }
        EXPECT_EQ(nullptr, t);
        EXPECT_EQ(0u, error.rfind(c.says, 0)) << error;
        // The fault is kept, not retried with another message.
        std::string again;
        EXPECT_EQ(nullptr, table.get(&again));
        EXPECT_EQ(error, again);
    }
}

}  // namespace
}  // namespace pv
