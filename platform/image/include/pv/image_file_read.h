// Reading any image file: a plain EXR (pv/exr_image.h) through OpenEXR's
// own library, anything else through OpenImageIO (pv/image_file.h, loaded
// only then), so reading an EXR the programs wrote loads no image library.
//
// Thread safety: may be called from any thread at once.
#pragma once

#include <string>
#include <vector>

#include "pv/image_file.h"

namespace pv {

// As ImageFileBackend::read. When OpenImageIO is needed and cannot be
// loaded: cannot_open with the reason in *why.
ImageFileResult read_image_file(const std::string& path, bool unassociated, bool names,
                                ImageFileSpec* image_desc, ImageFileAccept accept, void* user,
                                std::vector<float>* pixels, std::string* why);

}  // namespace pv
