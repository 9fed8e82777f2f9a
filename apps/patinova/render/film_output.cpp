/*
 * Prepares and writes rendered frames: checks the target path, picks the transfer curve, describes
 * the size for messages, and writes either the whole film or a window of it. The pixel buffer
 * covers the full frame even when only a window is wanted; cropping happens at the moment of
 * writing.
 */
#include "film_output.h"

#include <unistd.h>

#include <filesystem>

#include "pv/camera.h"
#include "pv/image_io.h"
#include "pv/text.h"
#include "pv/write_target.h"

namespace patinova_cli {

// Copies the window out of a full-frame buffer. The image keeps the frame's size beside the
// window, so a reader can tell where the cut-out sits. A null camera leaves the image without one.
pv::LayeredImage crop_to_window(const pv::Film& film, const std::vector<pv::Color4f>& pixels,
                                const pv::PixelWindow& window, const pv::ImageCamera* camera) {
    pv::LayeredImage image;
    if (camera != nullptr) {
        image.has_camera = true;
        image.camera = *camera;
    }
    image.frame_width = film.width();
    image.frame_height = film.height();
    image.window = pv::window_or_full(window, film.width(), film.height());
    image.channels = {"R", "G", "B", "A"};
    // The window's upper bounds are exclusive, so width times height is exactly the number of
    // pixels copied.
    const pv::PixelWindow& w = image.window;
    image.pixels.reserve(std::size_t(w.width()) * std::size_t(w.height()) * 4);
    for (int y = w.y0; y < w.y1; ++y) {
        for (int x = w.x0; x < w.x1; ++x) {
            // Rows are stepped by the film's width, not the window's: in a 640 wide frame, pixel
            // (10, 2) is at 2 * 640 + 10 = 1290.
            const pv::Color4f& c = pixels[std::size_t(y) * std::size_t(film.width()) + x];
            image.pixels.insert(image.pixels.end(), {c.r, c.g, c.b, c.a});
        }
    }
    return image;
}

std::string describe_frame(int width, int height, const pv::PixelWindow& window) {
    const std::string frame = std::to_string(width) + "x" + std::to_string(height);
    // An empty window stands for the whole frame, so both cases print just the size, such as
    // "640x480".
    if (window.empty() || window == pv::full_window(width, height)) return frame;
    return std::to_string(window.width()) + "x" + std::to_string(window.height()) + " pixels " +
           pv::to_string(window) + " of " + frame;
}

// Lets a bad path be reported without writing the image first. On failure *resolved is left as it
// was; both output pointers may be null.
bool check_output_file(const std::string& path, std::string* resolved, std::string* error) {
    std::string target, why;
    if (!pv::check_write_target(path, &target, &why)) {
        if (error) *error = "cannot write '" + path + "': " + why;
        return false;
    }
    // The directory checked is that of the resolved target, which need not be that of the path
    // given. A bare file name has no parent, and an empty path could not be tested, hence ".".
    std::filesystem::path dir = std::filesystem::path(target).parent_path();
    if (dir.empty()) dir = ".";
    if (::access(dir.c_str(), W_OK) != 0) {
        if (error)
            *error =
                "cannot write '" + path + "': directory '" + dir.string() + "' is not writable";
        return false;
    }
    if (resolved) *resolved = target;
    return true;
}

// The camera is set only on success, so on false the caller must not use it.
bool scene_image_camera(const pv::SceneDescription& scene, int width, int height,
                        pv::ImageCamera* camera) {
    pv::Camera c;
    const char* why = nullptr;
    if (!pv::Camera::create(scene.camera, width, height, &c, &why)) return false;
    *camera = c.image_camera();
    return true;
}

bool write_film_image(const std::string& path, const pv::Film& film,
                      const std::vector<pv::Color4f>& pixels, const pv::PixelWindow& window,
                      pv::Transfer transfer, std::string* error, const pv::ImageCamera* camera) {
    // The whole frame: the plain RGBA writer, through the sRGB curve if
    // asked (on the way, without a copy of the frame).
    if (pv::window_or_full(window, film.width(), film.height()) ==
        pv::full_window(film.width(), film.height())) {
        if (transfer == pv::Transfer::linear)
            return pv::write_image(path, film.width(), film.height(), pixels.data(), error, camera);
        return pv::write_srgb_image(path, film.width(), film.height(), pixels.data(), error);
    }
    // A real window goes through the layered writer, because the plain one is given only a size
    // and has no place for the window's position.
    return pv::write_layered_image(path, crop_to_window(film, pixels, window, camera), transfer,
                                   error);
}

bool output_transfer(const std::string& path, Colorspace colorspace, bool data,
                     pv::Transfer* transfer, std::string* error) {
    // The extension is compared in lower case, so "OUT.EXR" counts as EXR.
    const bool exr = pv::extension_lower(path) == ".exr";
    if (colorspace == Colorspace::srgb && exr) {
        if (error)
            *error = "--colorspace srgb: '" + path + "' is an EXR image, which is always linear";
        return false;
    }
    // An explicit choice wins over the data flag. Without one, EXR files and data images stay
    // linear and the rest get the sRGB curve: "a.png" is written as sRGB for a picture and linear
    // for data.
    if (colorspace == Colorspace::srgb)
        *transfer = pv::Transfer::srgb;
    else if (colorspace == Colorspace::linear || exr || data)
        *transfer = pv::Transfer::linear;
    else
        *transfer = pv::Transfer::srgb;
    return true;
}

}  // namespace patinova_cli
