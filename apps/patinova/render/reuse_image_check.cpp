/*
 * Loads the image a reuse render blended by and compares it with the finished frame, turning the
 * outcome into a warning text. The read result keeps its path and error, so the warning is built
 * without touching the file again.
 */
#include "reuse_image_check.h"

#include <cstddef>

namespace patinova_cli {

bool reuse_image_blank_on_geometry(const pv::Film& film, const pv::Image& image) {
    const int fw = film.width(), fh = film.height();
    if (image.width <= 0 || image.height <= 0 || fw <= 0 || fh <= 0) return false;
    bool geometry = false;
    for (int y = 0; y < fh; ++y) {
        // Scaling rounds down, so iy stays below image.height: with 480 film rows and 240 image
        // rows, y = 479 gives 239. The product is formed in 64 bits because it could overflow an
        // int.
        const int iy = static_cast<int>((static_cast<long long>(y) * image.height) / fh);
        for (int x = 0; x < fw; ++x) {
            if (!(film.at(x, y).a > 0.0f)) continue;
            geometry = true;
            const int ix = static_cast<int>((static_cast<long long>(x) * image.width) / fw);
            const pv::Color4f& p = image.pixels[std::size_t(iy) * image.width + ix];
            if (p.r != 0.0f || p.g != 0.0f || p.b != 0.0f) return false;
        }
    }
    return geometry;
}

ReuseImageRead read_reuse_image(const std::string& path) {
    ReuseImageRead r;
    r.path = path;
    r.ok = pv::read_image(path, &r.image, &r.error);
    return r;
}

std::string reuse_image_warning(const ReuseImageRead& read, const pv::Film& film,
                                std::uint64_t probeRays) {
    // Tested first, so the pixel comparison runs only on an image that was read.
    if (!read.ok)
        return read.error + "; ReuseMode 1 traced " + std::to_string(probeRays) +
               " probe rays instead of reading it";
    if (reuse_image_blank_on_geometry(film, read.image))
        return "reuse image '" + read.path +
               "' holds only zeros where the frame has geometry, so the map blended the "
               "unoccluded colour everywhere (is it a bake of this scene and camera, made with "
               "ReuseMode 2?)";
    return "";
}

}  // namespace patinova_cli
