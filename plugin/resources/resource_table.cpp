// Publishes the plug-in's resources to the platform's resource lookup
// (LoadStringA, LoadBitmapA and the dialog templates find this export in the
// module).
#include "plugin/resources/bitmap_resources.h"
#include "plugin/resources/dialog_templates.h"
#include "plugin/resources/preset_pictures.h"
#include "plugin/resources/string_table.h"

namespace {
const struct PvResourceTable* Table() {
    static const struct PvResourceTable table = {
        patinova::StringTable(),        patinova::StringTableSize(),
        patinova::BitmapTable(),        patinova::BitmapTableSize(),
        patinova::PresetPictureTable(), patinova::PresetPictureTableSize(),
        patinova::DialogTable(),        patinova::DialogTableSize()};
    return &table;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) const struct PvResourceTable* PvResourceTable() {
    return Table();
}
