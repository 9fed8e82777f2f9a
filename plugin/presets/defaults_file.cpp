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

// The colour channels' keys: "<colour>-red", "<colour>-green", ...
constexpr const char* kChannels[4] = {"red", "green", "blue", "alpha"};

std::string ChannelKey(const char* colour, int channel) {
    return std::string(colour) + "-" + kChannels[channel];
}

// Every value of the file is written and read under the "C" locale, so that
// a float's decimal point is '.' whatever the host's locale: format writes
// the value's text into the buffer it is handed, parse reads the key's text
// (only when the key is there).
template <typename Format>
bool WriteUnderCLocale(const std::string& path, const char* section, const char* key,
                       Format format) {
    MaxLocaleHandler c_locale(LC_ALL, "C");
    char text[256];  // at most 255 characters, as the file format allows
    format(text, sizeof text);
    return WritePrivateProfileStringA(section, key, text, path.c_str()) != FALSE;
}

template <typename Parse>
bool ReadUnderCLocale(const std::string& path, const char* section, const char* key, Parse parse) {
    char buf[kReadBufferSize];
    MaxLocaleHandler c_locale(LC_ALL, "C");
    const DWORD n =
        GetPrivateProfileStringA(section, key, nullptr, buf, kReadBufferSize, path.c_str());
    if (n > 0) parse(buf, n);
    return n > 0;
}

bool WriteInt(const std::string& path, const char* section, const char* key, int value) {
    return WriteUnderCLocale(path, section, key, [&](char* text, std::size_t size) {
        std::snprintf(text, size, "%d", value);
    });
}

bool WriteFloat(const std::string& path, const char* section, const char* key, float value) {
    return WriteUnderCLocale(path, section, key, [&](char* text, std::size_t size) {
        std::snprintf(text, size, "%f", static_cast<double>(value));
    });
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
    std::string text;
    ReadUnderCLocale(path, section, key, [&](const char* buf, DWORD n) { text.assign(buf, n); });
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
    return ReadUnderCLocale(path, section, key,
                            [&](const char* text, DWORD) { *value = ParseIniInt(text); });
}

bool ReadIniFloat(const std::string& path, const char* section, const char* key, float* value) {
    return ReadUnderCLocale(path, section, key, [&](const char* text, DWORD) {
        *value = static_cast<float>(std::atof(text));
    });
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
    const auto read_colour = [&](const char* colour) {
        AColor c(0.0f, 0.0f, 0.0f, 0.0f);
        float* channels[4] = {&c.r, &c.g, &c.b, &c.a};
        for (int i = 0; i < 4; ++i) {
            const std::string key = ChannelKey(colour, i);
            ReadIniFloat(path, section, key.c_str(), channels[i]);
            // Colours have no range; a channel that is not a finite number is 0.
            if (!std::isfinite(*channels[i])) {
                NoteRepairedValue(path, section, key.c_str(), RawText(path, section, key.c_str()),
                                  "is not a finite number; 0 is used");
                *channels[i] = 0.0f;
            }
        }
        return c;
    };
    block->SetValue(pid::kClean, t, read_colour("clean"));
    block->SetValue(pid::kDirt, t, read_colour("dirt"));
}

bool WriteTopDefaults(const std::string& path, const char* section, IParamBlock2* block,
                      TimeValue t) {
    if (block == nullptr) return false;
    bool all = true;
    Interval valid = FOREVER;
    const auto write_colour = [&](const char* colour, ParamID param) {
        AColor c;
        block->GetValue(param, t, c, valid);
        const float channels[4] = {c.r, c.g, c.b, c.a};
        for (int i = 0; i < 4; ++i)
            all &= WriteFloat(path, section, ChannelKey(colour, i).c_str(), channels[i]);
    };
    write_colour("clean", pid::kClean);
    write_colour("dirt", pid::kDirt);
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
