// Placeholder until the rendered preset pictures are generated into this
// file: no pictures, so every preview shows the cleared, black buffer.
#include "plugin/resources/preset_pictures.h"

namespace patinova {

const PvDibResource* PresetPictureTable() {
    return nullptr;
}

int PresetPictureTableSize() {
    return 0;
}

}  // namespace patinova
