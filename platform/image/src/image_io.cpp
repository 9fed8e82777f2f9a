/*
 * Writes RGBA pixels to PNG or EXR files and reads image files back as RGBA. write_image and
 * write_srgb_image both end in write_rgba, which picks the format by extension, writes to the
 * temporary path of a ReplacingFile and commits it only when the writer has succeeded. read_image
 * has the file and the size in its header checked before pixels are allocated, then maps whatever
 * channels there are to Color4f.
 */
#include "pv/image_io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "pv/exr_image.h"
#include "pv/image_file_read.h"
#include "pv/pixel_budget.h"
#include "pv/png_file.h"
#include "pv/regular_file.h"
#include "pv/replacing_file.h"
#include "pv/text.h"

namespace pv {

bool is_writable_image_path(const std::string& path, std::string* error) {
    const std::string ext = extension_lower(path);
    if (ext == ".png" || ext == ".exr") return true;
    if (error) {
        *error = "'" + path + "': unsupported image format '" + ext +
                 "' (use .png for 8-bit or .exr for float)";
    }
    return false;
}

namespace {

// With srgb an EXR path is an error, while a camera given for a PNG is dropped without a message,
// as only EXR files get the matrices.
bool write_rgba(const std::string& path, int width, int height, const Color4f* pixels, bool srgb,
                const ImageCamera* camera, std::string* error) {
    if (!is_writable_image_path(path, error)) return false;
    // Has to come before &pixels[0] and the size arithmetic below, which need at least one pixel
    // and positive sizes.
    if (width <= 0 || height <= 0 || pixels == nullptr) {
        if (error) *error = "'" + path + "': empty image";
        return false;
    }
    const bool png = extension_lower(path) == ".png";
    if (srgb && !png) {
        if (error) *error = "cannot write '" + path + "': EXR images are always linear";
        return false;
    }
    // A link is followed to its file; devices, FIFOs and folders are refused
    // before anything is written.
    ReplacingFile file;
    if (!file.create(path, error)) {
        if (error) *error = "cannot write '" + path + "': " + *error;
        return false;
    }
    const std::string& temp = file.temp_path();

    std::string why;
    ImageFileResult written;
    if (png) {
        // 8 bits through our own writer: non-finite values become 0, the
        // rest are clamped to 0..1 there.
        PngImage image;
        image.width = width;
        image.height = height;
        image.channels = 4;
        // The writer walks the pixels as plain floats, so Color4f must stay four consecutive
        // floats in the order r, g, b, a.
        image.pixels = &pixels[0].r;
        image.srgb_curve = srgb;
        // The file states what its values are, so viewers need not guess.
        image.color_space = srgb ? PngColorSpace::srgb : PngColorSpace::linear;
        written = write_png_file(temp, image, &why) ? ImageFileResult::ok : ImageFileResult::failed;
    } else {
        ImageFileWrite how;
        how.image_desc.width = width;
        how.image_desc.height = height;
        how.image_desc.nchannels = 4;
        how.image_desc.channels = {"R", "G", "B", "A"};
        how.alpha_channel = 3;
        if (camera != nullptr) {
            how.has_camera = true;
            how.camera = *camera;
        }
        // The cast on the first factor makes the whole product std::size_t; width * height as int
        // could overflow.
        std::vector<float> data(std::size_t(width) * height * 4);
        for (std::size_t i = 0; i < std::size_t(width) * height; ++i) {
            const Color4f c = pixels[i];
            const float v[4] = {c.r, c.g, c.b, c.a};
            // Replaced component by component: (NaN, 1, 2, 1) is stored as (0, 1, 2, 1).
            // read_image is stricter and blanks the whole pixel.
            for (int k = 0; k < 4; ++k) data[4 * i + k] = std::isfinite(v[k]) ? v[k] : 0.0f;
        }
        written = write_exr_image(temp, how, data.data(), &why);
    }
    if (written == ImageFileResult::cannot_open) {
        if (error) *error = "cannot write '" + path + "': " + why;
        return false;
    }
    // The commit is tried only after a successful write, so an incomplete temporary file is not
    // put in place of the image.
    if (written != ImageFileResult::ok || !file.commit(Durability::unsynced, &why)) {
        if (error) *error = "cannot write '" + path + "': " + (why.empty() ? "write failed" : why);
        return false;
    }
    return true;
}

}  // namespace

bool write_image(const std::string& path, int width, int height, const Color4f* pixels,
                 std::string* error, const ImageCamera* camera) {
    // Values go out linear in both formats; a PNG gets them without the curve and states that.
    return write_rgba(path, width, height, pixels, false, camera, error);
}

bool write_srgb_image(const std::string& path, int width, int height, const Color4f* pixels,
                      std::string* error) {
    return write_rgba(path, width, height, pixels, true, nullptr, error);
}

bool read_image(const std::string& path, Image* image, std::string* error) {
    // Devices and pipes would keep the format probe reading forever.
    std::string not_regular;
    if (!check_regular_file(path, 0, &not_regular)) {
        if (error) *error = "cannot read image '" + path + "': " + not_regular;
        return false;
    }
    // The header's size is checked before anything is allocated: the float
    // copy of all channels plus the RGBA result.
    auto accept = [](const ImageFileSpec& image_desc, void* file, std::string* why) {
        const int w = image_desc.width, h = image_desc.height, nc = image_desc.nchannels;
        if (w <= 0 || h <= 0 || nc <= 0) {
            *why = "empty image";
            return false;
        }
        std::string too_big;
        if (!check_file_holds_pixels(*static_cast<const std::string*>(file), w, h, nc, why))
            return false;
        // Both buffers exist at the same time, so a pixel costs 4 bytes per channel plus one
        // Color4f: with 3 channels and a Color4f of four floats that is 12 + 16 = 28 bytes.
        if (nc > 64 ||
            !check_pixel_budget(w, h, std::uint64_t(nc) * 4 + sizeof(Color4f), &too_big)) {
            *why = nc > 64 ? std::to_string(nc) + " channels are too many" : too_big;
            return false;
        }
        return true;
    };
    // Colours as stored, without premultiplying by alpha.
    ImageFileSpec image_desc;
    std::vector<float> data;
    std::string why;
    // The path reaches accept through the user pointer. It loses its const only to pass as void*,
    // and the lambda reads it as const again.
    const ImageFileResult r = read_image_file(path, true, false, &image_desc, accept,
                                              const_cast<std::string*>(&path), &data, &why);
    if (r != ImageFileResult::ok) {
        if (r == ImageFileResult::cannot_open && why.empty()) why = "cannot open";
        if (error) *error = "cannot read image '" + path + "': " + why;
        return false;
    }
    const int w = image_desc.width, h = image_desc.height, nc = image_desc.nchannels;
    Image img;
    img.width = w;
    img.height = h;
    img.pixels.resize(std::size_t(w) * h);
    for (std::size_t i = 0; i < img.pixels.size(); ++i) {
        const float* p = &data[i * nc];
        Color4f c;
        if (nc >= 3) {
            // Channels are taken by position, not by name, which relies on the reader putting R,
            // G, B and then A first, as reading_order does for plain EXR files. Channels after the
            // fourth are dropped.
            c = {p[0], p[1], p[2], nc >= 4 ? p[3] : 1.0f};
        } else {
            // One channel is grey, two are grey and alpha: (0.5, 0.25) becomes (0.5, 0.5, 0.5,
            // 0.25).
            c = {p[0], p[0], p[0], nc == 2 ? p[1] : 1.0f};
        }
        if (!is_finite(c)) c = {0, 0, 0, 0};
        img.pixels[i] = c;
    }
    *image = std::move(img);
    // The result is moved to *image only at this point, so the caller's image is unchanged after a
    // failure.
    return true;
}

}  // namespace pv
