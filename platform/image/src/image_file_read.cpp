#include "pv/image_file_read.h"

#include "pv/exr_image.h"

namespace pv {

ImageFileResult read_image_file(const std::string& path, bool unassociated, bool names,
                                ImageFileSpec* image_desc, ImageFileAccept accept, void* user,
                                std::vector<float>* pixels, std::string* why) {
    // EXR values are read as stored, which is what unassociated asks for;
    // premultiplied reading of an EXR would be OpenImageIO's job.
    if (unassociated && is_plain_exr_file(path))
        return read_exr_image(path, names, image_desc, accept, user, pixels, why);
    const ImageFileBackend* backend = image_file_backend(why);
    if (backend == nullptr) return ImageFileResult::cannot_open;
    return backend->read(path, unassociated, names, image_desc, accept, user, pixels, why);
}

}  // namespace pv
