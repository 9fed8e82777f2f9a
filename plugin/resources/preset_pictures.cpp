// The preview pictures of the main presets and resource 222, made from the
// bitmap files in plugin/resources/pictures when the plug-in is built (their
// info header and rows, 110,392 bytes each). scripts/preset-pictures renders
// those files again.
#include "plugin/resources/preset_pictures.h"

namespace patinova {

namespace {

// kDibResources and kDibResourceCount.
#include "preset_pictures_data.inc"

}  // namespace

const PvDibResource* PresetPictureTable() {
    return kDibResourceCount > 0 ? kDibResources : nullptr;
}

int PresetPictureTableSize() {
    return kDibResourceCount;
}

}  // namespace patinova
