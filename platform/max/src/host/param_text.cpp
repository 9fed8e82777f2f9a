/*
 * Turns typed text into parameter values and parameter values into text, guided by each
 * parameter's ParamDef. SetParamFromText finds the parameter by name, picks a reader by the kind
 * of its type, and stores only once the checks for that kind have passed, so a refused text leaves
 * the block as it was. ParamValueText goes the other way, and the range messages share its number
 * formats so that they read like the fields. Lengths pass through the universe unit functions;
 * other floating-point numbers are read in "C" notation.
 */
#include "maxhost/param_text.h"

#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

#include "max/class_desc2.h"
#include "max/texmap.h"
#include "max/units.h"
#include "win/win_resource.h"

namespace maxhost {

namespace {

// Strips spaces and tabs only; a text of nothing else becomes empty.
std::string Trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return std::string();
    std::size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// Whole-text numbers in the "C" notation, independent of the process locale.
bool ParseFloat(const std::string& text, float* out) {
    std::istringstream in(Trim(text));
    in.imbue(std::locale::classic());
    double v = 0.0;
    in >> v;
    // The eof test demands that the number reach the end of the text: "1.5" passes, while "1.5x"
    // and "1,5" leave characters behind and are refused. Empty text already fails the extraction.
    if (in.fail() || !in.eof() || !std::isfinite(v)) return false;
    *out = static_cast<float>(v);
    return true;
}

// Takes decimal digits with one optional sign: "+7" is 7, while "12.0" and a lone "-" are refused.
bool ParseInt(const std::string& text, int* out) {
    std::string t = Trim(text);
    if (t.empty()) return false;
    std::size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (i == t.size()) return false;
    long long v = 0;
    for (; i < t.size(); ++i) {
        // The cast is needed because isdigit is undefined for negative char values other than EOF.
        if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
        v = v * 10 + (t[i] - '0');
        // The magnitude may reach 2147483648, one more than the largest int, so that "-2147483648"
        // can be read; the check after the sign refuses the positive form. Stopping here also
        // keeps v from overflowing on long digit runs.
        if (v > 2147483647LL + 1) return false;
    }
    if (t[0] == '-') v = -v;
    if (v < -2147483648LL || v > 2147483647LL) return false;
    *out = static_cast<int>(v);
    return true;
}

std::string ItemText(IParamBlock2* block, StringResID id) {
    ClassDesc2* cd = block->GetDesc()->cd;
    char buf[256];
    // A string that cannot be loaded gives an empty text, which the list search in
    // SetParamFromText skips.
    if (cd == nullptr || LoadStringA(cd->HInstance(), static_cast<UINT>(id), buf, sizeof buf) <= 0)
        return std::string();
    return buf;
}

bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

int FindParamIndex(IParamBlock2* block, const std::string& name) {
    if (block == nullptr) return -1;
    // An exact match wins, so two names that differ only in case can both be reached.
    int i = block->GetDesc()->NameToIndex(name.c_str());
    return i >= 0 ? i : block->GetDesc()->NameToIndexNoCase(name.c_str());
}

bool ParseParamNumber(const ParamDef& d, const std::string& text, double* value,
                      std::string* error) {
    // Reads the number without looking at the range, because callers differ there:
    // SetParamFromText refuses a value outside it, while RolloutDialog::SetSpinnerText moves it to
    // the nearer end.
    const std::string t = Trim(text);
    float v = 0.0f;
    if (IsLengthParam(d)) {
        BOOL ok = FALSE;
        v = DecodeUniverseValue(t.c_str(), &ok);
        if (!ok || !std::isfinite(v))
            return Fail(error, std::string(d.int_name) + ": \"" + text +
                                   "\" is not a length (a number with an optional unit: "
                                   "mm, cm, m, km, in, ft)");
    } else if (!ParseFloat(t, &v) || !std::isfinite(v)) {
        return Fail(error, std::string(d.int_name) + ": \"" + text + "\" is not a number");
    }
    *value = v;
    return true;
}

bool SetParamFromText(IParamBlock2* block, const std::string& name, const std::string& text,
                      TimeValue t, std::string* error) {
    if (block == nullptr) return Fail(error, "no parameter block");
    const int index = FindParamIndex(block, name);
    if (index < 0)
        return Fail(error, "unknown parameter \"" + name + "\" (block \"" +
                               block->GetDesc()->int_name + "\")");
    const ParamDef& d = block->GetDesc()->paramdefs[index];
    const std::string& pname = d.int_name;
    const std::string value = Trim(text);

    switch (KindOf(d.type)) {
        case ValueKind::Float: {
            double typed = 0.0;
            if (!ParseParamNumber(d, text, &typed, error)) return false;
            // The value came from a float, so nothing is lost. Comparing as float also lets a
            // typed "0.1" meet a limit of 0.1f exactly.
            const float v = static_cast<float>(typed);
            if (d.has_range && (v < d.range_low.f || v > d.range_high.f))
                return Fail(error, OutsideRangeText(d, pname, v));
            block->SetValue(d.id, t, v);
            return true;
        }
        case ValueKind::Int: {
            int v = 0;
            // A whole number is tried first, then the switch words, then the item names. A list
            // entry whose text is itself a number is therefore not found by that text; the number
            // counts as a position.
            bool ok = ParseInt(value, &v);
            if (!ok && d.type == TYPE_BOOL) {
                if (strcasecmp(value.c_str(), "on") == 0 ||
                    strcasecmp(value.c_str(), "true") == 0 || strcasecmp(value.c_str(), "yes") == 0)
                    v = 1, ok = true;
                else if (strcasecmp(value.c_str(), "off") == 0 ||
                         strcasecmp(value.c_str(), "false") == 0 ||
                         strcasecmp(value.c_str(), "no") == 0)
                    v = 0, ok = true;
            }
            if (!ok && !d.list_items.empty()) {
                for (std::size_t i = 0; i < d.list_items.size(); ++i) {
                    std::string item = Trim(ItemText(block, d.list_items[i]));
                    // An item without text must not match, or an empty input would select it.
                    if (!item.empty() && strcasecmp(item.c_str(), value.c_str()) == 0) {
                        // The stored value is the item's position: with items Low, Mid and High,
                        // "mid" stores 1.
                        v = static_cast<int>(i);
                        ok = true;
                        break;
                    }
                }
            }
            if (!ok) {
                std::string what = d.type == TYPE_BOOL    ? "a switch (0, 1, on, off)"
                                   : d.list_items.empty() ? "a whole number"
                                                          : "an item of the list";
                return Fail(error, pname + ": \"" + text + "\" is not " + what);
            }
            // ParseInt takes any int, so a "2" typed for a switch gets this far and is refused
            // here.
            if (d.type == TYPE_BOOL && v != 0 && v != 1)
                return Fail(error,
                            pname + ": " + std::to_string(v) + " is outside the range 0 to 1");
            // A list of three items takes 0 to 2.
            if (!d.list_items.empty() && (v < 0 || v >= static_cast<int>(d.list_items.size())))
                return Fail(error, pname + ": " + std::to_string(v) +
                                       " is outside the range 0 to " +
                                       std::to_string(d.list_items.size() - 1));
            if (d.has_range && (v < d.range_low.i || v > d.range_high.i))
                return Fail(error, OutsideRangeText(d, pname, v));
            block->SetValue(d.id, t, v);
            return true;
        }
        case ValueKind::Color: {
            // Commas count as blanks, so "1,0.5,0" and "1 0.5 0" give the same colour.
            std::string s = value;
            for (char& c : s)
                if (c == ',') c = ' ';
            std::istringstream in(s);
            in.imbue(std::locale::classic());
            std::vector<float> ch;
            std::string tok;
            while (in >> tok) {
                float f = 0.0f;
                if (!ParseFloat(tok, &f))
                    return Fail(error, pname + ": \"" + text + "\" is not a colour (r g b [a])");
                ch.push_back(f);
            }
            if (ch.size() != 3 && ch.size() != 4)
                return Fail(error, pname + ": \"" + text + "\" is not a colour (r g b [a])");
            // Three numbers leave the alpha at 1; a fourth sets it.
            block->SetValue(d.id, t, AColor(ch[0], ch[1], ch[2], ch.size() == 4 ? ch[3] : 1.0f));
            return true;
        }
        case ValueKind::Point: {
            std::string s = value;
            for (char& c : s)
                if (c == ',') c = ' ';
            std::istringstream in(s);
            std::string a, b, c;
            float x, y, z;
            if (!(in >> a >> b >> c) || !ParseFloat(a, &x) || !ParseFloat(b, &y) ||
                !ParseFloat(c, &z))
                return Fail(error, pname + ": \"" + text + "\" is not a point (x y z)");
            block->SetValue(d.id, t, Point3(x, y, z));
            return true;
        }
        case ValueKind::Text:
            // Stores the text as given, not the trimmed copy, since blanks may belong to it.
            block->SetValue(d.id, t, text.c_str());
            return true;
        case ValueKind::Map:
            return Fail(error, pname + ": a map slot takes a map, not a text");
    }
    return Fail(error, pname + ": unsupported parameter type");
}

// An unknown parameter or a null block gives an empty text, and an empty map slot gives "None".
std::string ParamValueText(IParamBlock2* block, ParamID id, TimeValue t) {
    const ParamDef* d = block ? block->GetParamDefByID(id) : nullptr;
    if (d == nullptr) return std::string();
    switch (KindOf(d->type)) {
        case ValueKind::Float: {
            float v = block->GetFloat(id, t);
            return IsLengthParam(*d) ? FormatUniverseValue(v) : NumberText(v);
        }
        case ValueKind::Int:
            // Switches and lists come out as their number, not as "on" or an item's name.
            return std::to_string(block->GetInt(id, t));
        case ValueKind::Color: {
            AColor c = block->GetAColor(id, t);
            return NumberText(c.r) + " " + NumberText(c.g) + " " + NumberText(c.b) + " " +
                   NumberText(c.a);
        }
        case ValueKind::Point: {
            Point3 p = block->GetPoint3(id, t);
            return NumberText(p.x) + " " + NumberText(p.y) + " " + NumberText(p.z);
        }
        case ValueKind::Text:
            return block->GetStr(id, t);
        case ValueKind::Map: {
            Texmap* m = block->GetTexmap(id, t);
            return m ? static_cast<MtlBase*>(m)->GetFullName() : std::string("None");
        }
    }
    return std::string();
}

bool IsLengthParam(const ParamDef& d) {
    // Either sign is enough: a parameter of another type still counts as a length when its spinner
    // works in universe units.
    return d.type == TYPE_WORLD || d.spin_type == EDITTYPE_UNIVERSE ||
           d.spin_type == EDITTYPE_POS_UNIVERSE;
}

std::string NumberText(double v) {
    char buf[64];
    // %g keeps six significant digits, which hides float noise: 0.1f widened to double prints as
    // "0.1". Larger numbers turn to exponents, 1234567 to "1.23457e+06". A locale's decimal comma
    // becomes a point below.
    std::snprintf(buf, sizeof buf, "%g", v);
    for (char* c = buf; *c; ++c)
        if (*c == ',') *c = '.';
    return buf;
}

std::string ShownNumber(const ParamDef& d, double v) {
    // The length test comes first, so a length is shown in units whatever its kind.
    if (IsLengthParam(d)) return FormatUniverseValue(static_cast<float>(v));
    if (KindOf(d.type) == ValueKind::Int) return std::to_string(static_cast<long long>(v));
    return NumberText(v);
}

std::string RangeText(const ParamDef& d) {
    // The limits are stored in member i for whole-number kinds and in f for the others; the
    // parameter's kind tells which one to read.
    const bool whole = KindOf(d.type) == ValueKind::Int;
    return ShownNumber(d, whole ? d.range_low.i : d.range_low.f) + " to " +
           ShownNumber(d, whole ? d.range_high.i : d.range_high.f);
}

std::string OutsideRangeText(const ParamDef& d, const std::string& what, double value) {
    // For a plain float with limits 0 and 10, the value 12 and the name Size, this gives "Size: 12
    // is outside the range 0 to 10".
    return what + ": " + ShownNumber(d, value) + " is outside the range " + RangeText(d);
}

}  // namespace maxhost
