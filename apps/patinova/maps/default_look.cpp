/*
 * Holds the built-in look of new maps and reads in patinova.ini whether saved defaults replace it.
 * apply_default_look does not test that switch itself, so the caller asks saved_defaults_apply
 * first.
 */
#include "default_look.h"

#include <cstdlib>
#include <filesystem>

#include "plugin_bridge.h"
#include "win/win_profile.h"

namespace patinova_maps {

const DefaultLook& default_look() {
    static const DefaultLook look{"Street",
                                  {"Clean=0.86 0.82 0.75", "Dirt=0.22 0.19 0.16", "Samples=32"}};
    return look;
}

std::string defaults_file() {
    return (std::filesystem::path(PluginBridge::config_dir()) / "patinova.ini").string();
}

bool saved_defaults_apply() {
    const std::string ini = defaults_file();
    char value[64] = {0};
    GetPrivateProfileStringA("IGNOREALLDEFAULTVALUES", "Dummy", "", value, sizeof value,
                             ini.c_str());
    // A missing or empty switch counts as 1 (saved defaults ignored).
    return value[0] != '\0' && std::atoi(value) == 0;
}

bool apply_default_look(PluginBridge& bridge, Texmap* map, bool with_preset, std::string* error) {
    const DefaultLook& look = default_look();
    // The parameters go in before the preset, so the preset wins where both set a value. A refused
    // parameter returns at once with the earlier ones already set.
    for (const std::string& p : look.params)
        if (!bridge.set_parameter(map, p, error)) return false;
    return !with_preset || bridge.apply_preset(map, look.preset, error);
}

}  // namespace patinova_maps
