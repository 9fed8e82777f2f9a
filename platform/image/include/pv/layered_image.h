// Image files with named channels and a data window (EXR through
// OpenEXR's library, pv/exr_image.h; PNG through pv/png_file.h): the
// beauty "R", "G", "B", "A" plus compositing layers ("ao.R", "N.X", "Z",
// ...), of the whole frame or of a window of it.
//
// Writing, by extension:
//   .exr  32-bit float, every channel under its name, the data window is the
//         image's window and the display window the whole frame, so a tile
//         of a frame knows where it belongs.
//   .png  8-bit; only the beauty channels (R, G, B and optionally A). Values
//         are clamped to 0..1; with Transfer::srgb the colour channels go
//         through the linear-to-sRGB curve of pv/srgb_curve.h first (alpha
//         stays as it is). The file is as large as the window; a window
//         that does not start at 0,0 is recorded as the PNG's pixel offset
//         (oFFs).
// The file is written under a temporary name beside the target and renamed
// over it, so a failed write leaves no partial file.
//
// Reading (an EXR through OpenEXR, any other format OpenImageIO knows
// through it): every channel by name, the data
// window and the frame size as the file states them.
//
// Thread safety: functions may be called from any thread.
#pragma once

#include <string>
#include <vector>

#include "pv/image_camera.h"
#include "pv/pixel_window.h"

namespace pv {

enum class Transfer { linear, srgb };

struct LayeredImage {
    int frame_width = 0, frame_height = 0;  // the whole frame (display window)
    PixelWindow window;                     // the stored pixels (data window)
    std::vector<std::string> channels;      // channel names in storage order
    // window.width() x window.height() pixels of channels.size() floats each,
    // interleaved, top row first.
    std::vector<float> pixels;
    // The camera an EXR records (pv/image_camera.h); none when false.
    bool has_camera = false;
    ImageCamera camera{};

    // Index of the channel called name; -1 when there is none.
    int channel(const std::string& name) const;
    // The value of channel c at frame pixel (x, y), which must be inside the window.
    float at(int x, int y, int c) const {
        return pixels[(std::size_t(y - window.y0) * std::size_t(window.width()) +
                       std::size_t(x - window.x0)) *
                          channels.size() +
                      std::size_t(c)];
    }
};

// The first three of `channels` interleaved channels of width x height
// pixels from linear to sRGB (pv/srgb_curve.h, on all cores); the others
// (alpha) stay as they are. Always true; the error is kept for callers.
bool linear_to_srgb(float* pixels, int width, int height, int channels, std::string* error);

bool write_layered_image(const std::string& path, const LayeredImage& image, Transfer transfer,
                         std::string* error);
bool read_layered_image(const std::string& path, LayeredImage* image, std::string* error);

}  // namespace pv
