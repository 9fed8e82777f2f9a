// The preview pictures as bitmap resources of the plug-in: one for each
// entry of the main preset list and resource 222, each a 278 x 132, 24-bit,
// bottom-up device-independent bitmap of 110,392 bytes (40-byte info header
// and 132 rows of 836 bytes), made from the committed bitmap files.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugin_fixture.h"
#include "win/win_bitmap.h"
#include "win/win_resource.h"

namespace {

// The pictures of entries 0 to 40 in list order, then resource 222.
const unsigned kPictureIds[] = {246, 248, 141, 148, 143, 144, 161, 162, 149, 150, 151,
                                163, 164, 165, 152, 173, 174, 203, 204, 241, 242, 245,
                                224, 223, 226, 227, 228, 237, 229, 239, 240, 247, 236,
                                230, 231, 232, 233, 234, 235, 243, 244, 222};

const PvDibResource* find_dib(const PvResourceTable& table, unsigned id) {
    for (int i = 0; table.dibs != nullptr && i < table.numDibs; ++i)
        if (table.dibs[i].id == id) return &table.dibs[i];
    return nullptr;
}

std::vector<unsigned char> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
}

TEST(PictureResources, EveryPresetHasItsPictureInTheStoredFormat) {
    const PvResourceTable* table = GetResourceTable(test::Library().Module());
    ASSERT_NE(table, nullptr);
    std::set<unsigned> ids(std::begin(kPictureIds), std::end(kPictureIds));
    ASSERT_EQ(ids.size(), 42u);
    EXPECT_EQ(table->numDibs, 42);
    for (unsigned id : ids) {
        SCOPED_TRACE(id);
        const PvDibResource* r = find_dib(*table, id);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->size, 110392u);
        BITMAPINFOHEADER h;
        std::memcpy(&h, r->dib, sizeof h);
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biWidth, 278);
        EXPECT_EQ(h.biHeight, 132);  // positive: rows stored bottom-up
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biBitCount, 24);
        EXPECT_EQ(h.biCompression, static_cast<DWORD>(BI_RGB));
        EXPECT_EQ(DibStride(278, 24), 836);

        // The resource is the committed file without its 14-byte file header.
        const std::vector<unsigned char> file = read_file(
            std::string(PATINOVA_PICTURES_DIR) + "/picture_" + std::to_string(id) + ".bmp");
        ASSERT_EQ(file.size(), 14u + 110392u);
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        EXPECT_EQ(std::memcmp(file.data() + 14, r->dib, r->size), 0);

        // The host loads it as a bitmap of that size.
        HBITMAP b = LoadBitmapA(test::Library().Module(), id);
        ASSERT_NE(b, nullptr);
        BITMAP info;
        ASSERT_NE(GetObjectA(b, sizeof info, &info), 0);
        EXPECT_EQ(info.bmWidth, 278);
        EXPECT_EQ(info.bmHeight, 132);
        DeleteObject(b);
    }
}

// A picture is a rendering, not a blank: its pixels vary, and each entry
// has a picture of its own.
TEST(PictureResources, PicturesAreRenderings) {
    const PvResourceTable* table = GetResourceTable(test::Library().Module());
    ASSERT_NE(table, nullptr);
    std::set<std::vector<unsigned char>> distinct;
    for (unsigned id : kPictureIds) {
        const PvDibResource* r = find_dib(*table, id);
        ASSERT_NE(r, nullptr) << id;
        const std::vector<unsigned char> rows(r->dib + 40, r->dib + r->size);
        std::set<unsigned char> levels(rows.begin(), rows.end());
        EXPECT_GT(levels.size(), 64u) << id;
        distinct.insert(rows);
    }
    EXPECT_EQ(distinct.size(), 42u);
}

}  // namespace
