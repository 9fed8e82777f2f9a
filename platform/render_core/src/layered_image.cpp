/*
 * Writes and reads images with named channels through OpenImageIO, as 8-bit PNG or float EXR on
 * output, keeping the pixel window's place within the full frame. Writing validates the request,
 * prepares a copy of the pixels, and saves it under a temporary name that is renamed to the target
 * only after a successful close, so a failed write leaves an existing target as it was. Reading
 * checks the file and its header before allocating, and hands the image over only when complete.
 */
#include "pv/layered_image.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>

#include "pv/pixel_budget.h"
#include "pv/regular_file.h"
#include "pv/text.h"

namespace pv {

namespace {

// Together with the process id this gives each write its own temporary name, also when several
// threads write to the same path.
std::atomic<unsigned> g_layered_temp_counter{0};

bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// Whether the channels are the beauty's R, G, B with an optional A.
bool beauty_only(const std::vector<std::string>& channels) {
    if (channels.size() != 3 && channels.size() != 4) return false;
    const char* names[] = {"R", "G", "B", "A"};
    for (std::size_t i = 0; i < channels.size(); ++i)
        if (channels[i] != names[i]) return false;
    return true;
}

}  // namespace

// Converts the first three channels in place and leaves the others, such as alpha, alone; fewer
// than three channels or an empty image counts as success. The colours are packed into triples for
// the conversion: with nc = 4, green of pixel 2 moves from data[9] to plain[7] and back.
bool linear_to_srgb(float* data, int width, int height, int nc, std::string* why) {
    if (nc < 3 || width <= 0 || height <= 0) return true;
    const std::size_t n = std::size_t(width) * std::size_t(height);
    OIIO::ImageBuf rgb(OIIO::ImageSpec(width, height, 3, OIIO::TypeDesc::FLOAT));
    std::vector<float> plain(n * 3);
    for (std::size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) plain[3 * i + k] = data[nc * i + k];
    rgb.set_pixels(rgb.roi(), OIIO::TypeDesc::FLOAT, plain.data());
    OIIO::ImageBuf converted;
    if (!OIIO::ImageBufAlgo::colorconvert(converted, rgb, "linear", "sRGB", false)) {
        if (why) *why = "sRGB conversion failed: " + converted.geterror();
        return false;
    }
    converted.get_pixels(converted.roi(), OIIO::TypeDesc::FLOAT, plain.data());
    for (std::size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) data[nc * i + k] = plain[3 * i + k];
    return true;
}

// Returns -1 when no channel has the name, which is also how an ImageSpec marks an absent alpha or
// depth channel.
int LayeredImage::channel(const std::string& name) const {
    for (std::size_t i = 0; i < channels.size(); ++i)
        if (channels[i] == name) return int(i);
    return -1;
}

bool write_layered_image(const std::string& path, const LayeredImage& image, Transfer transfer,
                         std::string* error) {
    namespace fs = std::filesystem;
    const std::string ext = lower(fs::path(path).extension().string());
    const bool png = ext == ".png";
    if (!png && ext != ".exr")
        return fail(error, "'" + path + "': unsupported image format '" + ext +
                               "' (use .png for 8-bit or .exr for float)");
    // The pixel count must match window and channels exactly, because the conversion and
    // write_image() below index the buffer by those sizes alone.
    const PixelWindow& w = image.window;
    const int nc = int(image.channels.size());
    if (w.empty() || nc == 0 ||
        image.pixels.size() != std::size_t(w.width()) * std::size_t(w.height()) * std::size_t(nc))
        return fail(error, "'" + path + "': empty image");
    if (!check_window_in_frame(w, image.frame_width, image.frame_height, error)) return false;
    if (png && !beauty_only(image.channels))
        return fail(error, "cannot write '" + path +
                               "': layers need an .exr file (a PNG holds only R, G, B, A)");
    if (!png && transfer == Transfer::srgb)
        return fail(error, "cannot write '" + path + "': EXR images are always linear");
    const fs::path target(path);
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        return fail(error,
                    "cannot write '" + path + "': directory '" + dir.string() + "' does not exist");

    // Works on a copy, so the caller's image keeps its values. NaN and infinities become 0 before
    // the colour conversion sees them.
    std::vector<float> data(image.pixels);
    for (float& f : data)
        if (!std::isfinite(f)) f = 0.0f;
    std::string why;
    if (png && transfer == Transfer::srgb &&
        !linear_to_srgb(data.data(), w.width(), w.height(), nc, &why))
        return fail(error, "cannot write '" + path + "': " + why);
    // Clamped after the transfer curve, so that the values handed over for 8-bit storage lie in 0
    // to 1. EXR keeps values outside that range.
    if (png)
        for (float& f : data) f = std::min(std::max(f, 0.0f), 1.0f);

    OIIO::ImageSpec spec(w.width(), w.height(), nc,
                         png ? OIIO::TypeDesc::UINT8 : OIIO::TypeDesc::FLOAT);
    // x and y place the stored window inside the frame, whose origin is 0, 0. A window from 100 to
    // 300 in a frame 1920 wide is stored as x = 100, width = 200, full_width = 1920.
    spec.x = w.x0;
    spec.y = w.y0;
    spec.full_x = 0;
    spec.full_y = 0;
    spec.full_width = image.frame_width;
    spec.full_height = image.frame_height;
    spec.channelnames = image.channels;
    spec.alpha_channel = image.channel("A");
    spec.z_channel = image.channel("Z");
    // Colours are not premultiplied: they stay as they are where alpha is 0.
    spec.attribute("oiio:UnassociatedAlpha", 1);
    if (png) spec.attribute("oiio:ColorSpace", transfer == Transfer::srgb ? "sRGB" : "linear");

    // Placed in the target's own directory because rename() cannot cross file systems; there it
    // replaces the target in one step. The extension stays, so the name still matches the format.
    const fs::path temp =
        dir / ("." + target.stem().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
               std::to_string(g_layered_temp_counter.fetch_add(1)) + ext);
    auto out = OIIO::ImageOutput::create(path);
    if (!out) return fail(error, "cannot write '" + path + "': " + OIIO::geterror());
    bool ok =
        out->open(temp.string(), spec) && out->write_image(OIIO::TypeDesc::FLOAT, data.data());
    // The message is fetched before close(), which is called even after a failed write and can
    // itself fail when remaining data is flushed.
    why = ok ? std::string() : out->geterror();
    ok = out->close() && ok;
    if (!ok && why.empty()) why = out->geterror();
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        why = std::string("cannot rename the temporary file: ") + std::strerror(errno);
    }
    if (!ok) {
        fs::remove(temp, ec);
        return fail(error, "cannot write '" + path + "': " + (why.empty() ? "write failed" : why));
    }
    return true;
}

bool read_layered_image(const std::string& path, LayeredImage* image, std::string* error) {
    // Devices and pipes would keep the format probe reading forever.
    std::string why;
    if (!check_regular_file(path, 0, &why))
        return fail(error, "cannot read image '" + path + "': " + why);
    // Asks the reader to leave colours as stored instead of multiplying them by alpha, matching
    // what write_layered_image() declares.
    OIIO::ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto in = OIIO::ImageInput::open(path, &config);
    if (!in) {
        why = OIIO::geterror();
        return fail(error,
                    "cannot read image '" + path + "': " + (why.empty() ? "cannot open" : why));
    }
    const OIIO::ImageSpec spec = in->spec();
    if (spec.width <= 0 || spec.height <= 0 || spec.nchannels <= 0)
        return fail(error, "cannot read image '" + path + "': empty image");
    // The header's size is checked before anything is allocated.
    if (spec.nchannels > 64)
        return fail(error, "cannot read image '" + path + "': " + std::to_string(spec.nchannels) +
                               " channels are too many");
    if (!check_pixel_budget(spec.width, spec.height, std::uint64_t(spec.nchannels) * 4, &why))
        return fail(error, "cannot read image '" + path + "': " + why);
    // Filled locally and moved out at the end, so a failed read leaves *image untouched.
    LayeredImage img;
    img.window = PixelWindow{spec.x, spec.y, spec.x + spec.width, spec.y + spec.height};
    // The frame is measured from 0 to the right and bottom edges of the display window, then
    // widened to contain the pixel window: pixels from 100 to 300 in a file with a display width
    // of 200 give a frame width of 300.
    img.frame_width = spec.full_width > 0 ? spec.full_x + spec.full_width : img.window.x1;
    img.frame_height = spec.full_height > 0 ? spec.full_y + spec.full_height : img.window.y1;
    img.frame_width = std::max(img.frame_width, img.window.x1);
    img.frame_height = std::max(img.frame_height, img.window.y1);
    img.channels = spec.channelnames;
    img.pixels.resize(std::size_t(spec.width) * spec.height * spec.nchannels);
    if (!in->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::FLOAT, img.pixels.data()))
        return fail(error, "cannot read image '" + path + "': " + in->geterror());
    in->close();
    *image = std::move(img);
    return true;
}

}  // namespace pv
