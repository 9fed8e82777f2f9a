/*
 * Writes and reads images of named channels that cover a window of a larger frame, and runs the
 * sRGB curve over float buffers on several cores. write_layered_image checks the whole request
 * first, then fills the temporary path of a ReplacingFile and commits it. read_layered_image asks
 * read_image_file for the channel names too and turns the offset, size and full size it gets into
 * the window and the frame.
 */
#include "pv/layered_image.h"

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
#include "pv/srgb_curve.h"
#include "pv/text.h"
#include "parallel_pieces.h"

namespace pv {

namespace {

// Whether the channels are the beauty's R, G, B with an optional A.
bool beauty_only(const std::vector<std::string>& channels) {
    if (channels.size() != 3 && channels.size() != 4) return false;
    const char* names[] = {"R", "G", "B", "A"};
    // The order counts as well as the names, because the PNG writer takes the floats by position:
    // B, G, R is refused.
    for (std::size_t i = 0; i < channels.size(); ++i)
        if (channels[i] != names[i]) return false;
    return true;
}

}  // namespace

bool linear_to_srgb(float* data, int width, int height, int nc, std::string*) {
    // Fewer than three channels hold no colour to convert, so the data stays as it is and the call
    // still succeeds.
    if (nc < 3 || width <= 0 || height <= 0) return true;
    // Rows in pieces of about a million values on all cores; each value
    // depends on itself only.
    const std::size_t row = std::size_t(width);
    // For 1920 x 1080 with 4 channels a row has 7680 values, which gives 136 rows a piece and 8
    // pieces. The lower limit of 1 covers a row of more than 2^20 values, where the division gives
    // 0 and the next line would divide by it.
    const std::size_t rows = std::max<std::size_t>(1, (std::size_t(1) << 20) / (row * nc));
    const std::size_t pieces = (std::size_t(height) + rows - 1) / rows;
    for_each_piece(pieces, [&](std::size_t i) {
        // The last piece takes what is left: in that example rows 952 to 1079.
        const std::size_t y0 = i * rows, y1 = std::min(std::size_t(height), y0 + rows);
        linear_to_srgb_colours(data + y0 * row * nc, (y1 - y0) * row, nc);
    });
    return true;
}

// Gives -1 for an absent name, and the first position if a name occurs twice.
int LayeredImage::channel(const std::string& name) const {
    for (std::size_t i = 0; i < channels.size(); ++i)
        if (channels[i] == name) return int(i);
    return -1;
}

bool write_layered_image(const std::string& path, const LayeredImage& image, Transfer transfer,
                         std::string* error) {
    namespace fs = std::filesystem;
    const std::string ext = extension_lower(path);
    const bool png = ext == ".png";
    if (!png && ext != ".exr")
        return fail(error, "'" + path + "': unsupported image format '" + ext +
                               "' (use .png for 8-bit or .exr for float)");
    const PixelWindow& w = image.window;
    const int nc = int(image.channels.size());
    // empty() is tested first, so that a negative width or height is not turned into a huge
    // std::size_t in the product.
    if (w.empty() || nc == 0 ||
        image.pixels.size() != std::size_t(w.width()) * std::size_t(w.height()) * std::size_t(nc))
        return fail(error, "'" + path + "': empty image");
    if (!check_window_in_frame(w, image.frame_width, image.frame_height, error)) return false;
    if (png && !beauty_only(image.channels))
        return fail(error, "cannot write '" + path +
                               "': layers need an .exr file (a PNG holds only R, G, B, A)");
    if (!png && transfer == Transfer::srgb)
        return fail(error, "cannot write '" + path + "': EXR images are always linear");
    // A link is followed to its file; devices, FIFOs and folders are refused
    // before anything is written.
    ReplacingFile file;
    std::string why;
    if (!file.create(path, &why)) return fail(error, "cannot write '" + path + "': " + why);
    const std::string& temp = file.temp_path();
    ImageFileResult written;
    if (png) {
        // 8 bits through our own writer, which turns non-finite values into
        // 0 and clamps to 0..1. The sRGB curve is to see finite values only:
        // a copy with non-finite values 0 when there are any.
        std::vector<float> finite;
        const float* pixels = image.pixels.data();
        const bool srgb = transfer == Transfer::srgb;
        if (srgb && !std::all_of(image.pixels.begin(), image.pixels.end(),
                                 [](float f) { return std::isfinite(f); })) {
            finite = image.pixels;
            for (float& f : finite)
                if (!std::isfinite(f)) f = 0.0f;
            // finite is declared outside this block because write_png_file still reads from it
            // further down.
            pixels = finite.data();
        }
        PngImage png_image;
        png_image.width = w.width();
        png_image.height = w.height();
        png_image.channels = nc;
        png_image.pixels = pixels;
        // The window's corner becomes the pixel offset in the file; PngImage has no field for the
        // frame's size, so a PNG does not keep it.
        png_image.x = w.x0;
        png_image.y = w.y0;
        png_image.srgb_curve = srgb;
        png_image.color_space = srgb ? PngColorSpace::srgb : PngColorSpace::linear;
        written =
            write_png_file(temp, png_image, &why) ? ImageFileResult::ok : ImageFileResult::failed;
    } else {
        // Non-finite values become 0, except an infinite depth: "Z" is +inf
        // where nothing was hit, as compositors expect.
        std::vector<float> data(image.pixels);
        const int z = image.channel("Z");
        for (std::size_t i = 0; i < data.size(); ++i) {
            float& f = data[i];
            if (std::isfinite(f)) continue;
            // i % nc is the channel of value i. With R, G, B, A, Z value 9 is the Z of the second
            // pixel and may stay +inf; NaN and -inf fail the f > 0 test and become 0 there too.
            const bool far = z >= 0 && int(i % std::size_t(nc)) == z && f > 0.0f;
            if (!far) f = 0.0f;
        }
        ImageFileWrite how;
        // The window becomes the EXR data window and the frame the display window. A window from
        // (100, 50) to (300, 250) in a 1920 x 1080 frame is stored as data (100, 50) to (299, 249)
        // and display (0, 0) to (1919, 1079), as EXR corners are inclusive.
        how.image_desc.x = w.x0;
        how.image_desc.y = w.y0;
        how.image_desc.width = w.width();
        how.image_desc.height = w.height();
        how.image_desc.full_x = 0;
        how.image_desc.full_y = 0;
        how.image_desc.full_width = image.frame_width;
        how.image_desc.full_height = image.frame_height;
        how.image_desc.nchannels = nc;
        how.image_desc.channels = image.channels;
        how.alpha_channel = image.channel("A");
        how.z_channel = image.channel("Z");
        how.has_camera = image.has_camera;
        how.camera = image.camera;
        written = write_exr_image(temp, how, data.data(), &why);
    }
    if (written == ImageFileResult::cannot_open)
        return fail(error, "cannot write '" + path + "': " + why);
    // The commit is reached only when the write succeeded. Either step may fail without a reason,
    // hence the fallback text.
    if (written != ImageFileResult::ok || !file.commit(Durability::unsynced, &why))
        return fail(error, "cannot write '" + path + "': " + (why.empty() ? "write failed" : why));
    return true;
}

bool read_layered_image(const std::string& path, LayeredImage* image, std::string* error) {
    // Devices and pipes would keep the format probe reading forever.
    std::string why;
    if (!check_regular_file(path, 0, &why))
        return fail(error, "cannot read image '" + path + "': " + why);
    // The header's size is checked before anything is allocated.
    auto accept = [](const ImageFileSpec& image_desc, void* file, std::string* reason) {
        if (image_desc.width <= 0 || image_desc.height <= 0 || image_desc.nchannels <= 0) {
            *reason = "empty image";
            return false;
        }
        if (image_desc.nchannels > 64) {
            *reason = std::to_string(image_desc.nchannels) + " channels are too many";
            return false;
        }
        // The budget counts 4 bytes per value and no more, since the pixels are read straight into
        // the result, without the RGBA copy that read_image makes.
        return check_file_holds_pixels(*static_cast<const std::string*>(file), image_desc.width,
                                       image_desc.height, image_desc.nchannels, reason) &&
               check_pixel_budget(image_desc.width, image_desc.height,
                                  std::uint64_t(image_desc.nchannels) * 4, reason);
    };
    ImageFileSpec image_desc;
    // Filled locally and moved to *image at the end, so a failed read leaves the caller's image
    // alone.
    LayeredImage img;
    const ImageFileResult r = read_image_file(path, true, true, &image_desc, accept,
                                              const_cast<std::string*>(&path), &img.pixels, &why);
    if (r != ImageFileResult::ok) {
        if (r == ImageFileResult::cannot_open && why.empty()) why = "cannot open";
        return fail(error, "cannot read image '" + path + "': " + why);
    }
    // x1 and y1 are exclusive: x 100 with width 200 gives x1 300.
    img.window = PixelWindow{image_desc.x, image_desc.y, image_desc.x + image_desc.width,
                             image_desc.y + image_desc.height};
    // A frame has a size but no origin and counts from 0, so its width is the right end of the
    // display window: full_x -20 with full_width 120 gives 100. Without a full size the window's
    // own end is used.
    img.frame_width =
        image_desc.full_width > 0 ? image_desc.full_x + image_desc.full_width : img.window.x1;
    img.frame_height =
        image_desc.full_height > 0 ? image_desc.full_y + image_desc.full_height : img.window.y1;
    // An EXR data window may reach beyond the display window. The frame then grows to the window's
    // right and lower ends; a window that starts below 0 keeps its negative x0 or y0.
    img.frame_width = std::max(img.frame_width, img.window.x1);
    img.frame_height = std::max(img.frame_height, img.window.y1);
    img.channels = image_desc.channels;
    *image = std::move(img);
    return true;
}

}  // namespace pv
