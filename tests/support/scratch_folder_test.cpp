// The scratch folder: its own per object, written into, gone afterwards.
#include "scratch_folder.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

TEST(ScratchFolder, EachIsItsOwnAndIsRemovedWithItsContents) {
    fs::path kept;
    {
        // Both get the same tag, so only the generated ending can keep their paths apart.
        pv_test::ScratchFolder a("pv_scratch"), b("pv_scratch");
        EXPECT_NE(a.path(), b.path());
        EXPECT_TRUE(fs::is_directory(a.path()));
        EXPECT_EQ(a.path().filename().string().rfind("pv_scratch.", 0), 0u);
        const fs::path file = a.write("sub/folder/note.txt", "text");
        EXPECT_EQ(file, a / "sub/folder/note.txt");
        EXPECT_EQ(pv_test::read_text(file), "text");
        // Copied out because the folder object is gone after this block, and the removal can only
        // be checked then.
        kept = a.path();
    }
    EXPECT_FALSE(fs::exists(kept));
    // Reading below the removed folder gives an empty string and doesn't throw.
    EXPECT_EQ(pv_test::read_text(kept / "gone.txt"), "");
}

}  // namespace
