// The composition buffer of the main rollout's preview control: a 32-bit
// device-independent section (bottom-up; blue, green, red and a fourth byte
// per pixel) and a one-image list that holds it for the host's custom image
// control. A preset's picture reaches the control by prepare (clear), compose
// (add the picture row by row) and show (replace the list's image and hand
// it to the control).
//
// Thread safety: user-interface thread only.
#pragma once

#include <cstdint>

#include "max/cust_image.h"
#include "win/win_bitmap.h"
#include "win/win_imagelist.h"

class PresetPreview {
  public:
    PresetPreview() = default;
    ~PresetPreview() { Free(); }
    PresetPreview(const PresetPreview&) = delete;
    PresetPreview& operator=(const PresetPreview&) = delete;

    // With a section: clears it (every pixel 0). Without: makes a section
    // and a one-image list of width x height for the window's screen, cleared,
    // and adds the section to the list as image 0. A failed creation leaves
    // the preview as it was.
    void Prepare(int width, int height, HWND window);
    // Adds the source bitmap into the section row by row (rows counted from
    // the bottom), each row read as 32-bit pixels of the stored width: blue,
    // green and red become (buffer + source) modulo 256, the fourth byte 0.
    // Nothing for a size of 0 or less, no window, or no section.
    void Compose(int width, int height, HWND window, HBITMAP source);
    // Replaces image 0 of the list by the section; a given control then shows
    // image 0 at the stored size.
    void Show(ICustImage* image);
    // Size 0, section deleted, list destroyed.
    void Free();

    int Width() const { return width_; }
    int Height() const { return height_; }
    HBITMAP Section() const { return section_; }
    const std::uint8_t* Pixels() const { return pixels_; }
    HIMAGELIST List() const { return list_; }

  private:
    HBITMAP section_ = nullptr;
    std::uint8_t* pixels_ = nullptr;
    HIMAGELIST list_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};
