/*
 * Looks an address up in the settings file each time it is asked for, so an edited file takes
 * effect at the next click.
 */
#include "plugin/ui/web_pages.h"

#include "plugin/presets/config_path.h"
#include "win/win_profile.h"

namespace patinova {

namespace {

std::string Setting(const char* key, const char* fallback) {
    const std::string file = BuildConfigPath("patinova.ini");
    if (file.empty()) return fallback;
    char value[2100];
    GetPrivateProfileStringA("WEB", key, fallback, value, sizeof value, file.c_str());
    // A key that is present but empty also gives the fallback.
    return value[0] != '\0' ? value : fallback;
}

}  // namespace

std::string DocumentationAddress() {
    return Setting("DocumentationURL", kDefaultDocumentationAddress);
}

std::string TutorialsAddress() {
    return Setting("TutorialsURL", kDefaultTutorialsAddress);
}

}  // namespace patinova
