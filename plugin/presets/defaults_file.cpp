#include "plugin/presets/defaults_file.h"

#include <cstdio>
#include <cstdlib>

#include "max/locale_handler.h"
#include "max/param_block2.h"
#include "plugin/presets/main_key_table.h"
#include "plugin/core/param_ids.h"
#include "win/win_profile.h"

namespace patinova {

namespace {

constexpr DWORD kReadBufferSize = 260;
constexpr char kIgnoreSection[] = "IGNOREALLDEFAULTVALUES";
constexpr char kIgnoreKey[] = "Dummy";

bool WriteInt(const std::string& path, const char* section, const char* key, int value) {
    MaxLocaleHandler c_locale(LC_ALL, "C");
    char text[256];
    std::snprintf(text, sizeof text, "%d", value);
    return WritePrivateProfileStringA(section, key, text, path.c_str()) != FALSE;
}

bool WriteFloat(const std::string& path, const char* section, const char* key, float value) {
    MaxLocaleHandler c_locale(LC_ALL, "C");
    char text[256];  // at most 255 characters, as the file format allows
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return WritePrivateProfileStringA(section, key, text, path.c_str()) != FALSE;
}

}  // namespace

bool ReadIniInt(const std::string& path, const char* section, const char* key, int* value) {
    char buf[kReadBufferSize];
    bool found;
    {
        MaxLocaleHandler c_locale(LC_ALL, "C");
        found =
            GetPrivateProfileStringA(section, key, nullptr, buf, kReadBufferSize, path.c_str()) > 0;
        if (found) *value = std::atoi(buf);
    }
    return found;
}

bool ReadIniFloat(const std::string& path, const char* section, const char* key, float* value) {
    char buf[kReadBufferSize];
    bool found;
    {
        MaxLocaleHandler c_locale(LC_ALL, "C");
        found =
            GetPrivateProfileStringA(section, key, nullptr, buf, kReadBufferSize, path.c_str()) > 0;
        if (found) *value = static_cast<float>(std::atof(buf));
    }
    return found;
}

void ReadMainSection(const std::string& path, const char* section, IParamBlock2* block,
                     TimeValue t) {
    if (block == nullptr) return;
    for (const MainKey& k : kMainKeys) {
        // The locale is restored inside the readers, before the parameter is
        // set, so no change notification runs under the "C" locale.
        if (k.kind == IniValueKind::kInt) {
            int v = 0;
            if (ReadIniInt(path, section, k.key, &v)) block->SetValue(k.param, t, v);
        } else {
            float v = 0.0f;
            if (ReadIniFloat(path, section, k.key, &v)) block->SetValue(k.param, t, v);
        }
    }
}

bool WriteMainSection(const std::string& path, const char* section, IParamBlock2* block,
                      TimeValue t) {
    if (block == nullptr) return false;
    bool all = true;
    for (const MainKey& k : kMainKeys) {
        Interval valid = FOREVER;
        if (k.kind == IniValueKind::kInt) {
            int v = 0;
            block->GetValue(k.param, t, v, valid);
            all &= WriteInt(path, section, k.key, v);
        } else {
            float v = 0.0f;
            block->GetValue(k.param, t, v, valid);
            all &= WriteFloat(path, section, k.key, v);
        }
    }
    return all;
}

void ReadTopDefaults(const std::string& path, const char* section, IParamBlock2* block,
                     TimeValue t) {
    if (block == nullptr) return;
    const auto read_colour = [&](const char* red, const char* green, const char* blue,
                                 const char* alpha) {
        AColor c(0.0f, 0.0f, 0.0f, 0.0f);
        ReadIniFloat(path, section, red, &c.r);
        ReadIniFloat(path, section, green, &c.g);
        ReadIniFloat(path, section, blue, &c.b);
        ReadIniFloat(path, section, alpha, &c.a);
        return c;
    };
    const AColor clean = read_colour("clean-red", "clean-green", "clean-blue", "clean-alpha");
    block->SetValue(pid::kClean, t, clean);
    const AColor dirt = read_colour("dirt-red", "dirt-green", "dirt-blue", "dirt-alpha");
    block->SetValue(pid::kDirt, t, dirt);
}

bool WriteTopDefaults(const std::string& path, const char* section, IParamBlock2* block,
                      TimeValue t) {
    if (block == nullptr) return false;
    bool all = true;
    Interval valid = FOREVER;
    AColor clean, dirt;
    block->GetValue(pid::kClean, t, clean, valid);
    all &= WriteFloat(path, section, "clean-red", clean.r);
    all &= WriteFloat(path, section, "clean-green", clean.g);
    all &= WriteFloat(path, section, "clean-blue", clean.b);
    all &= WriteFloat(path, section, "clean-alpha", clean.a);
    block->GetValue(pid::kDirt, t, dirt, valid);
    all &= WriteFloat(path, section, "dirt-red", dirt.r);
    all &= WriteFloat(path, section, "dirt-green", dirt.g);
    all &= WriteFloat(path, section, "dirt-blue", dirt.b);
    all &= WriteFloat(path, section, "dirt-alpha", dirt.a);
    int samples = 0;
    block->GetValue(pid::kSamples, t, samples, valid);
    all &= WriteInt(path, section, "samples", samples);
    return all;
}

bool SetIgnoreAllDefaults(const std::string& path, int ignore) {
    return WriteInt(path, kIgnoreSection, kIgnoreKey, ignore);
}

int IgnoreAllDefaults(const std::string& path) {
    int v = 1;
    if (!ReadIniInt(path, kIgnoreSection, kIgnoreKey, &v)) return 1;
    return v;
}

}  // namespace patinova
