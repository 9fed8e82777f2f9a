/*
 * Hands out the functions that ModuleTable gets from libpv_image_oiio.so, through one static table
 * shared by all callers.
 */
#include "pv/image_file.h"

#include "pv/module_table.h"

namespace pv {

const ImageFileBackend* image_file_backend(std::string* error) {
    static ModuleTable<ImageFileBackend> table(
        "libpv_image_oiio.so", "pv_image_file_backend", kImageFileBackendVersion,
        reinterpret_cast<const void*>(&image_file_backend),
        "the image library libpv_image_oiio.so");
    return table.get(error);
}

}  // namespace pv
