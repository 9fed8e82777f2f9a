// The OpenImageIO side of pv/image_file.h, built as libpv_image_oiio.so and
// loaded on first use. Only pv_image_file_backend is exported.
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>

#include "pv/image_file.h"

namespace pv {
namespace {

ImageFileResult read(const std::string& path, bool unassociated, bool names,
                     ImageFileSpec* image_desc, ImageFileAccept accept, void* user,
                     std::vector<float>* pixels, std::string* why) {
    OIIO::ImageSpec config;
    if (unassociated) config.attribute("oiio:UnassociatedAlpha", 1);
    auto in = OIIO::ImageInput::open(path, unassociated ? &config : nullptr);
    if (!in) {
        *why = OIIO::geterror();
        return ImageFileResult::cannot_open;
    }
    // The whole header only when the channel names are wanted: the
    // dimensions alone skip copying the file's metadata.
    const OIIO::ImageSpec s = names ? in->spec() : in->spec_dimensions(0);
    *image_desc = ImageFileSpec{};
    image_desc->x = s.x;
    image_desc->y = s.y;
    image_desc->width = s.width;
    image_desc->height = s.height;
    image_desc->full_x = s.full_x;
    image_desc->full_y = s.full_y;
    image_desc->full_width = s.full_width;
    image_desc->full_height = s.full_height;
    image_desc->nchannels = s.nchannels;
    if (names) image_desc->channels = s.channelnames;
    if (accept != nullptr && !accept(*image_desc, user, why)) return ImageFileResult::rejected;
    pixels->assign(std::size_t(s.width) * std::size_t(s.height) * std::size_t(s.nchannels), 0.0f);
    if (!in->read_image(0, 0, 0, s.nchannels, OIIO::TypeDesc::FLOAT, pixels->data())) {
        *why = in->geterror();
        return ImageFileResult::failed;
    }
    in->close();
    return ImageFileResult::ok;
}

ImageFileResult write(const std::string& format_path, const std::string& file,
                      const ImageFileWrite& how, const float* pixels, std::string* why) {
    auto out = OIIO::ImageOutput::create(format_path);
    if (!out) {
        *why = OIIO::geterror();
        return ImageFileResult::cannot_open;
    }
    const ImageFileSpec& f = how.image_desc;
    OIIO::ImageSpec image_desc(f.width, f.height, f.nchannels,
                               how.uint8 ? OIIO::TypeDesc::UINT8 : OIIO::TypeDesc::FLOAT);
    image_desc.x = f.x;
    image_desc.y = f.y;
    image_desc.full_x = f.full_x;
    image_desc.full_y = f.full_y;
    image_desc.full_width = f.full_width > 0 ? f.full_width : f.width;
    image_desc.full_height = f.full_height > 0 ? f.full_height : f.height;
    image_desc.channelnames = f.channels;
    image_desc.alpha_channel = how.alpha_channel;
    image_desc.z_channel = how.z_channel;
    // The colours are not premultiplied: keep them as they are, even where
    // alpha is 0 (false-colour output has alpha 0 everywhere).
    image_desc.attribute("oiio:UnassociatedAlpha", 1);
    if (!how.color_space.empty()) image_desc.attribute("oiio:ColorSpace", how.color_space);
    if (how.has_camera) {
        // The EXR attributes worldToCamera (OpenImageIO names it worldtocamera)
        // and worldToNDC.
        image_desc.attribute("worldtocamera", OIIO::TypeMatrix44, &how.camera.world_to_camera);
        image_desc.attribute("worldToNDC", OIIO::TypeMatrix44, &how.camera.world_to_ndc);
    }
    for (const auto& [name, value] : how.attributes) image_desc.attribute(name, value);
    // zlib's fastest level: a 1920 x 1440 PNG is written in a few
    // hundredths of a second instead of about 0.3 s at the default level 6,
    // for a file about a third larger (the pixels are the same).
    image_desc.attribute("png:compressionLevel", 1);
    // Converting one image to 8 bits on OpenImageIO's thread pool costs more
    // in wake-ups than it saves.
    if (how.uint8) out->threads(1);
    bool ok = out->open(file, image_desc) && out->write_image(OIIO::TypeDesc::FLOAT, pixels);
    *why = ok ? std::string() : out->geterror();
    ok = out->close() && ok;
    if (!ok && why->empty()) *why = out->geterror();
    return ok ? ImageFileResult::ok : ImageFileResult::failed;
}

bool linear_to_srgb(float* rgb, int width, int height, std::string* why) {
    OIIO::ImageBuf buf(OIIO::ImageSpec(width, height, 3, OIIO::TypeDesc::FLOAT));
    buf.set_pixels(buf.roi(), OIIO::TypeDesc::FLOAT, rgb);
    OIIO::ImageBuf converted;
    // On the calling thread: spread over OpenImageIO's pool, one frame's
    // conversion costs more in wake-ups (about 140,000 futex calls for a
    // 960 x 720 image) than it saves.
    if (!OIIO::ImageBufAlgo::colorconvert(converted, buf, "linear", "sRGB", false, "", "", nullptr,
                                          {}, 1)) {
        *why = converted.geterror();
        return false;
    }
    converted.get_pixels(converted.roi(), OIIO::TypeDesc::FLOAT, rgb);
    return true;
}

const ImageFileBackend kBackend = {kImageFileBackendVersion, read, write, linear_to_srgb};

}  // namespace
}  // namespace pv

extern "C" __attribute__((visibility("default"))) const pv::ImageFileBackend*
pv_image_file_backend() {
    // One image at a time is read or written here: OpenImageIO's own pool
    // (per-scanline tasks) costs more in wake-ups than it saves, about
    // 140,000 futex calls for one 960 x 720 PNG. OpenEXR keeps its own pool
    // for compression (the "exr_threads" default).
    static const bool once = [] {
        OIIO::attribute("threads", 1);
        return true;
    }();
    (void)once;
    return &pv::kBackend;
}
