#include "plugin/presets/defaults_file.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "max/core_interface.h"
#include "max/locale_handler.h"
#include "max/param_block2.h"
#include "max/param_block_desc2.h"
#include "plugin/presets/main_key_table.h"
#include "plugin/params/param_ids.h"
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

// atoi's reading (blanks, sign, digits up to the first other character, 0
// without digits), with a number beyond the int range taken as the nearest
// int instead of overflowing.
int ParseIniInt(const char* text) {
    const long v = std::strtol(text, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// The key's text as stored (for messages), at most 40 characters.
std::string RawText(const std::string& path, const char* section, const char* key) {
    char buf[kReadBufferSize];
    DWORD n;
    {
        MaxLocaleHandler c_locale(LC_ALL, "C");
        n = GetPrivateProfileStringA(section, key, nullptr, buf, kReadBufferSize, path.c_str());
    }
    std::string text(buf, n);
    if (text.size() > 40) text = text.substr(0, 40) + "...";
    return text;
}

std::string Number(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

std::string NameOf(IParamBlock2* block, ParamID id) {
    const ParamDef* d = block != nullptr ? block->GetParamDefByID(id) : nullptr;
    return d != nullptr ? d->int_name : std::string("the parameter");
}

}  // namespace

void NoteRepairedValue(const std::string& path, const char* section, const char* key,
                       const std::string& read, const std::string& what) {
    Interface* core = GetCOREInterface();
    LogSys* log = core != nullptr ? core->Log() : nullptr;
    if (log != nullptr)
        log->LogEntry(SYSLOG_WARN, NO_DIALOG, "Patinova", "%s: [%s] %s=%s %s", path.c_str(),
                      section, key, read.c_str(), what.c_str());
}

int ClampToDeclared(IParamBlock2* block, ParamID id, int value) {
    const ParamDef* d = block != nullptr ? block->GetParamDefByID(id) : nullptr;
    if (d == nullptr) return value;
    if (d->has_range) return std::clamp(value, d->range_low.i, d->range_high.i);
    if (d->type == TYPE_BOOL) return value != 0 ? 1 : 0;
    if (!d->list_items.empty()) return std::clamp(value, 0, int(d->list_items.size()) - 1);
    return value;
}

bool ClampToDeclared(IParamBlock2* block, ParamID id, float* value) {
    if (std::isnan(*value)) return false;
    const ParamDef* d = block != nullptr ? block->GetParamDefByID(id) : nullptr;
    if (d != nullptr && d->has_range) {
        *value = std::clamp(*value, d->range_low.f, d->range_high.f);
    } else if (!std::isfinite(*value)) {
        *value = *value > 0 ? 3.0e38f : -3.0e38f;
    }
    return true;
}

bool ReadIniInt(const std::string& path, const char* section, const char* key, int* value) {
    char buf[kReadBufferSize];
    bool found;
    {
        MaxLocaleHandler c_locale(LC_ALL, "C");
        found =
            GetPrivateProfileStringA(section, key, nullptr, buf, kReadBufferSize, path.c_str()) > 0;
        if (found) *value = ParseIniInt(buf);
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
        // A value outside what the parameter declares (its range, its list,
        // 0/1 for a switch) is brought to the nearest value it allows, as
        // the parameter's control would; "nan" leaves the parameter as it is.
        // Each repair is noted in the host's log with the file and the key.
        if (k.kind == IniValueKind::kInt) {
            int v = 0;
            if (ReadIniInt(path, section, k.key, &v)) {
                const int c = ClampToDeclared(block, k.param, v);
                if (c != v)
                    NoteRepairedValue(path, section, k.key, RawText(path, section, k.key),
                                      "is outside what " + NameOf(block, k.param) + " allows; " +
                                          std::to_string(c) + " is used");
                block->SetValue(k.param, t, c);
            }
        } else {
            float v = 0.0f;
            if (ReadIniFloat(path, section, k.key, &v)) {
                float c = v;
                if (!ClampToDeclared(block, k.param, &c)) {
                    NoteRepairedValue(
                        path, section, k.key, RawText(path, section, k.key),
                        "is not a number; " + NameOf(block, k.param) + " keeps its value");
                    continue;
                }
                if (c != v)
                    NoteRepairedValue(path, section, k.key, RawText(path, section, k.key),
                                      "is outside what " + NameOf(block, k.param) + " allows; " +
                                          Number(c) + " is used");
                block->SetValue(k.param, t, c);
            }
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
        // Colours have no range; a channel that is not a finite number is 0.
        const char* keys[4] = {red, green, blue, alpha};
        float* channels[4] = {&c.r, &c.g, &c.b, &c.a};
        for (int i = 0; i < 4; ++i)
            if (!std::isfinite(*channels[i])) {
                NoteRepairedValue(path, section, keys[i], RawText(path, section, keys[i]),
                                  "is not a finite number; 0 is used");
                *channels[i] = 0.0f;
            }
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
