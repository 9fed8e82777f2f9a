// The composition buffer of the preview control, with pictures made in the
// test: prepare clears, compose adds a picture row by row (bit-exact, modulo
// 256 per channel, fourth byte 0), show hands the one-image list to the
// control, free empties everything.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "plugin/ui/preset_preview.h"
#include "win/win_dialog.h"

namespace {

// A bottom-up section of w x h at bits per pixel filled by f(x, row from the
// bottom, channel).
template <typename F>
HBITMAP Picture(int w, int h, int bits, F f) {
    BITMAPINFO bmi;
    bmi.bmiHeader.biWidth = w;
    bmi.bmiHeader.biHeight = h;
    bmi.bmiHeader.biBitCount = static_cast<WORD>(bits);
    void* p = nullptr;
    HBITMAP b = CreateDIBSection(GetDC(nullptr), &bmi, DIB_RGB_COLORS, &p, nullptr, 0);
    auto* px = static_cast<std::uint8_t*>(p);
    const int bpp = bits / 8, stride = DibStride(w, bits);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < bpp; ++c) px[y * stride + x * bpp + c] = f(x, y, c);
    return b;
}

std::uint8_t Pattern(int x, int y, int c) {
    return static_cast<std::uint8_t>(x * 7 + y * 13 + c * 101 + (x * y) % 17);
}

class FakeImage : public ICustImage {
  public:
    HWND GetHwnd() override { return nullptr; }
    void SetImage(HIMAGELIST l, int i, int w, int h) override {
        list = l;
        index = i;
        width = w;
        height = h;
    }
    HIMAGELIST list = nullptr;
    int index = -1, width = 0, height = 0;
};

class Preview : public ::testing::Test {
  protected:
    void SetUp() override {
        static const PvDialogItem items[] = {{1149, "CustImage", "", WS_VISIBLE, 0, 0, 184, 80}};
        static const PvDialogResource dialog = {115, 220, 100, "Microsoft Sans Serif", 8, items, 1};
        window_ = CreateDialogIndirectA(nullptr, &dialog, nullptr);
    }
    void TearDown() override { DestroyWindow(window_); }
    // Byte (x, row from the bottom, channel) of the preview's section.
    int At(int x, int y, int c) const {
        return preview_.Pixels()[(static_cast<std::size_t>(y) * preview_.Width() + x) * 4 + c];
    }
    HWND window_ = nullptr;
    PresetPreview preview_;
};

TEST_F(Preview, PrepareMakesAClearedSectionAndAOneImageList) {
    preview_.Prepare(276, 130, window_);
    ASSERT_NE(preview_.Section(), nullptr);
    EXPECT_EQ(preview_.Width(), 276);
    EXPECT_EQ(preview_.Height(), 130);
    EXPECT_EQ(ImageList_GetImageCount(preview_.List()), 1);
    BITMAP info;
    ASSERT_EQ(GetObjectA(preview_.Section(), sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmBitsPixel, 32);
    EXPECT_EQ(info.bmBits, preview_.Pixels());
    for (int i = 0; i < 276 * 130 * 4; ++i) ASSERT_EQ(preview_.Pixels()[i], 0) << i;

    // A failed creation leaves the preview as it was.
    PresetPreview none;
    none.Prepare(0, 130, window_);
    EXPECT_EQ(none.Section(), nullptr);
    EXPECT_EQ(none.Width(), 0);
}

TEST_F(Preview, ComposeAddsThePictureRowByRowBitExactly) {
    const int w = 276, h = 130;
    preview_.Prepare(w, h, window_);
    HBITMAP picture = Picture(w, h, 24, Pattern);
    preview_.Compose(w, h, window_, picture);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) ASSERT_EQ(At(x, y, c), Pattern(x, y, c)) << x << "," << y;
            ASSERT_EQ(At(x, y, 3), 0);
        }
    // Without clearing, a second picture adds modulo 256; the fourth byte
    // stays 0 even where the picture has one.
    HBITMAP bright = Picture(w, h, 32, [](int x, int, int c) {
        return static_cast<std::uint8_t>(c == 3 ? 0xFF : 200 + x % 50);
    });
    preview_.Compose(w, h, window_, bright);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(At(x, y, c), (Pattern(x, y, c) + 200 + x % 50) % 256) << x << "," << y;
            ASSERT_EQ(At(x, y, 3), 0);
        }
    // Prepare again clears the same section.
    const std::uint8_t* pixels = preview_.Pixels();
    preview_.Prepare(w, h, window_);
    EXPECT_EQ(preview_.Pixels(), pixels);
    EXPECT_EQ(At(10, 10, 0), 0);
    DeleteObject(picture);
    DeleteObject(bright);
}

TEST_F(Preview, ALargerPictureReachesTheBufferThroughItsListAsItsTopLeftPart) {
    // The preset picture lists hold each picture at the preview's size:
    // the top-left part of a 278 x 132 picture.
    HBITMAP picture = Picture(278, 132, 24, Pattern);
    HIMAGELIST list = ImageList_Create(276, 130, ILC_COLOR24, 1, 0);
    ASSERT_EQ(ImageList_Add(list, picture, nullptr), 0);
    IMAGEINFO info;
    ASSERT_TRUE(ImageList_GetImageInfo(list, 0, &info));
    preview_.Prepare(276, 130, window_);
    preview_.Compose(276, 130, window_, info.hbmImage);
    // Row y from the bottom of the preview is row y + 2 from the bottom of
    // the picture (its two bottom rows are cut off); columns from the left.
    for (int y : {0, 64, 129})
        for (int x : {0, 100, 275})
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(At(x, y, c), Pattern(x, y + 2, c)) << x << "," << y;
    ImageList_Destroy(list);
    DeleteObject(picture);
}

TEST_F(Preview, ComposeDoesNothingWithoutSizeWindowOrSection) {
    HBITMAP picture = Picture(20, 10, 24, Pattern);
    PresetPreview empty;
    empty.Compose(20, 10, window_, picture);  // no section: nothing to write to
    EXPECT_EQ(empty.Pixels(), nullptr);
    preview_.Prepare(20, 10, window_);
    preview_.Compose(0, 10, window_, picture);
    preview_.Compose(20, -1, window_, picture);
    preview_.Compose(20, 10, nullptr, picture);
    preview_.Compose(20, 10, window_, nullptr);
    for (int i = 0; i < 20 * 10 * 4; ++i) ASSERT_EQ(preview_.Pixels()[i], 0);
    DeleteObject(picture);
}

TEST_F(Preview, ShowHandsTheBufferToTheControlAndFreeEmptiesIt) {
    preview_.Prepare(30, 12, window_);
    HBITMAP picture = Picture(30, 12, 24, Pattern);
    preview_.Compose(30, 12, window_, picture);
    FakeImage control;
    preview_.Show(&control);
    EXPECT_EQ(control.list, preview_.List());
    EXPECT_EQ(control.index, 0);
    EXPECT_EQ(control.width, 30);
    EXPECT_EQ(control.height, 12);
    // The list's image 0 is now the composed buffer.
    IMAGEINFO info;
    ASSERT_TRUE(ImageList_GetImageInfo(preview_.List(), 0, &info));
    BITMAPINFO bmi;
    bmi.bmiHeader.biWidth = 30;
    bmi.bmiHeader.biHeight = 12;
    bmi.bmiHeader.biBitCount = 32;
    std::vector<std::uint8_t> row(30 * 4);
    ASSERT_EQ(GetDIBits(nullptr, info.hbmImage, 5, 1, row.data(), &bmi, DIB_RGB_COLORS), 1);
    for (int x = 0; x < 30; ++x)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(row[x * 4 + c], Pattern(x, 5, c));
    preview_.Show(nullptr);  // no control: only the list is refreshed

    preview_.Free();
    EXPECT_EQ(preview_.Width(), 0);
    EXPECT_EQ(preview_.Height(), 0);
    EXPECT_EQ(preview_.Section(), nullptr);
    EXPECT_EQ(preview_.List(), nullptr);
    DeleteObject(picture);
}

}  // namespace
