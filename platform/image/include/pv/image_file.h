// Reading and writing image files through OpenImageIO, which is loaded on
// first use: the library and the couple of hundred libraries it needs are
// only mapped and bound when a program actually reads an image other than
// a plain EXR (EXRs go through pv/exr_image.h; pv/image_file_read.h picks),
// so commands that do not (listing presets, saving defaults, a render to
// PNG or EXR without image inputs) start and end at once. The programs'
// PNGs are written by pv/png_file.h; the PNG writer and the sRGB conversion
// here are what wrote them before, kept as the reference the new ones are
// compared with (tests, benchmarks).
//
// OpenImageIO lives in libpv_image_oiio.so beside the programs' libraries;
// image_file_backend() loads it once per process (later calls return the same
// table). The table's functions are those of src/oiio/image_file_oiio.cpp.
//
// Thread safety: image_file_backend() may be called from any thread; the
// table's functions may be called from any number of threads at once.
#pragma once

#include <string>
#include <vector>

#include "pv/image_camera.h"

namespace pv {

// What an image file holds (its first subimage).
struct ImageFileSpec {
    int x = 0, y = 0, width = 0, height = 0;                      // data window
    int full_x = 0, full_y = 0, full_width = 0, full_height = 0;  // display window
    int nchannels = 0;
    std::vector<std::string> channels;  // names, filled when asked for
};

// How to write one: 8-bit or 32-bit float; the channel roles and the colour
// space to record (empty: none); the camera to record (EXR only; none when
// has_camera is false). Colours are always stored unassociated.
struct ImageFileWrite {
    ImageFileSpec image_desc;
    bool uint8 = false;
    int alpha_channel = -1;
    int z_channel = -1;
    std::string color_space;
    bool has_camera = false;
    ImageCamera camera{};
};

enum class ImageFileResult { ok, cannot_open, rejected, failed };

// Decides on a file from its header, before any pixel is allocated; false
// with a reason to reject it.
using ImageFileAccept = bool (*)(const ImageFileSpec& image_desc, void* user, std::string* why);

struct ImageFileBackend {
    int version;
    // Opens path, fills *image_desc (channel names when `names`), asks accept (when
    // given) and reads every channel of the first subimage as float,
    // interleaved, top row first. unassociated: colours as stored, not
    // premultiplied by alpha. cannot_open and failed come with OpenImageIO's
    // message in *why (may be empty), rejected with accept's.
    ImageFileResult (*read)(const std::string& path, bool unassociated, bool names,
                            ImageFileSpec* image_desc, ImageFileAccept accept, void* user,
                            std::vector<float>* pixels, std::string* why);
    // Writes float pixels (image_desc.nchannels each) to `file` in the format the
    // extension of format_path names. cannot_open: no writer for the format;
    // failed: the writer's message in *why (may be empty). PNGs are converted
    // on the calling thread (no thread pool for one image).
    ImageFileResult (*write)(const std::string& format_path, const std::string& file,
                             const ImageFileWrite& how, const float* pixels, std::string* why);
    // Three interleaved float channels of width x height pixels from linear
    // to sRGB, in place.
    bool (*linear_to_srgb)(float* rgb, int width, int height, std::string* why);
};

constexpr int kImageFileBackendVersion = 2;

// The loaded backend; nullptr with a text naming the library when it cannot
// be loaded.
const ImageFileBackend* image_file_backend(std::string* error);

}  // namespace pv
