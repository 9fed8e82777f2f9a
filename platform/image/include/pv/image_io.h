// Image files: PNGs are written by pv/png_file.h, EXRs written and read
// through OpenEXR's library (pv/exr_image.h), everything else read through
// OpenImageIO (pv/image_file.h, loaded on first use).
//
// Writing: the format follows the extension: ".png" is written as 8-bit RGBA
// (values clamped to 0..1 and rounded, no transfer curve; see pv/png_file.h),
// ".exr" as 32-bit float RGBA, so false-colour values read back exactly. The file is written
// under a temporary name in the same directory and renamed over the target at
// the end, so a failed write never leaves a partial or truncated file.
//
// Reading: any format OpenImageIO knows (an EXR through OpenEXR),
// converted to float RGBA (grey is spread to RGB, a missing alpha is 1).
//
// Thread safety: functions may be called from any thread; two writers of the
// same target path race on the final rename only.
#pragma once

#include <string>
#include <vector>

#include "pv/image_camera.h"
#include "pv/vecmath.h"

namespace pv {

struct Image {
    int width = 0, height = 0;
    std::vector<Color4f> pixels;  // top row first
};

// True when the extension names a format write_image() writes.
bool is_writable_image_path(const std::string& path, std::string* error);
// The pixels as they are: a PNG that says it is linear, or an EXR, which
// records `camera` when given (pv/image_camera.h).
bool write_image(const std::string& path, int width, int height, const Color4f* pixels,
                 std::string* error, const ImageCamera* camera = nullptr);
// A PNG whose colours (not alpha) go through the linear-to-sRGB curve on the
// way (pv/png_file.h: the curve sees the values as given); the pixels are not
// changed. The file says it is sRGB. An .exr is refused: EXR images are
// always linear.
bool write_srgb_image(const std::string& path, int width, int height, const Color4f* pixels,
                      std::string* error);
bool read_image(const std::string& path, Image* image, std::string* error);

}  // namespace pv
