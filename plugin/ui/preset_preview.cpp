/*
 * Keeps one bitmap section and one image list between preset changes, so a picture is built in
 * memory and then copied into the list the control draws from. The first successful Prepare
 * allocates and fixes the size; later ones only clear. Compose and Show do nothing until that has
 * happened, and Free returns to the empty state, after which Prepare allocates again.
 */
#include "plugin/ui/preset_preview.h"

#include <algorithm>
#include <cstring>
#include <vector>

void PresetPreview::Prepare(int width, int height, HWND window) {
    // An existing section keeps its size and window: asking 200 x 100 of a 120 x 90 section clears
    // 120 x 90.
    if (section_ != nullptr) {
        // Only the section's own pixels are cleared, whatever size is asked.
        const int w = std::min(width, width_), h = std::min(height, height_);
        for (int y = 0; y < h; ++y)
            std::memset(pixels_ + static_cast<std::size_t>(y) * width_ * 4, 0,
                        static_cast<std::size_t>(std::max(w, 0)) * 4);
        return;
    }
    BITMAPINFO bmi;
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = height;  // bottom-up
    bmi.bmiHeader.biBitCount = 32;
    HDC dc = GetDC(window);
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(window, dc);
    if (section == nullptr || bits == nullptr) return;
    HIMAGELIST list = ImageList_Create(width, height, ILC_COLOR24, 1, 0);
    if (list == nullptr) {
        DeleteObject(section);
        return;
    }
    std::memset(bits, 0, static_cast<std::size_t>(width) * height * 4);
    ImageList_Add(list, section, nullptr);
    // Members are set only once both handles exist, so section_, pixels_ and list_ are either all
    // set or all null.
    section_ = section;
    pixels_ = static_cast<std::uint8_t*>(bits);
    list_ = list;
    width_ = width;
    height_ = height;
}

void PresetPreview::Compose(int width, int height, HWND window, HBITMAP source) {
    if (width <= 0 || height <= 0 || window == nullptr || section_ == nullptr || pixels_ == nullptr)
        return;
    BITMAPINFO bmi;
    bmi.bmiHeader.biWidth = width_;
    bmi.bmiHeader.biHeight = height_;  // rows counted from the bottom
    bmi.bmiHeader.biBitCount = 32;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width_) * 4);
    HDC dc = GetDC(window);
    // Rows beyond the section are not there to be written.
    const int rows = std::min(height, height_);
    for (int y = 0; y < rows; ++y) {
        // A row that cannot be read is skipped and keeps what it held.
        if (GetDIBits(dc, source, static_cast<UINT>(y), 1, row.data(), &bmi, DIB_RGB_COLORS) != 1)
            continue;
        std::uint8_t* out = pixels_ + static_cast<std::size_t>(y) * width_ * 4;
        for (int x = 0; x < width_; ++x) {
            std::uint8_t* p = out + x * 4;
            const std::uint8_t* s = row.data() + x * 4;
            // The sum equals the picture only after a clear: 200 added to a leftover 100 wraps to
            // 44.
            p[0] = static_cast<std::uint8_t>((p[0] + s[0]) % 256);
            p[1] = static_cast<std::uint8_t>((p[1] + s[1]) % 256);
            p[2] = static_cast<std::uint8_t>((p[2] + s[2]) % 256);
            p[3] = 0;
        }
    }
    ReleaseDC(window, dc);
}

void PresetPreview::Show(ICustImage* image) {
    if (list_ == nullptr) return;
    // The list holds its own copy of the bitmap, so freshly composed pixels reach the control only
    // through this replacement.
    ImageList_Replace(list_, 0, section_, nullptr);
    if (image != nullptr) image->SetImage(list_, 0, width_, height_);
}

void PresetPreview::Free() {
    width_ = height_ = 0;
    if (section_ != nullptr) DeleteObject(section_);
    if (list_ != nullptr) ImageList_Destroy(list_);
    section_ = nullptr;
    // The pixels belong to the section and end with it, so this pointer must not outlive the
    // handle.
    pixels_ = nullptr;
    list_ = nullptr;
}
