/*
 * Describes one parameter of a block in display texts: label, type, unit, default, range, list
 * items, tooltip and rollout. DescribeParam picks the definition by index and fills the fields
 * through String, which loads resource texts, TypeName and ValueText. It reads the descriptor and
 * not the current values, so the result does not depend on time.
 */
#include "maxhost/param_info.h"

#include "max/class_desc2.h"
#include "max/param_block_desc2.h"
#include "max/units.h"
#include "maxhost/param_text.h"
#include "win/win_resource.h"

namespace maxhost {

namespace {

// Gives an empty string for an ID of 0 or less, a block without a class, or a missing resource.
// Text beyond the buffer is cut off.
std::string String(IParamBlock2* block, StringResID id) {
    ClassDesc2* cd = block->GetDesc()->cd;
    char buf[1024];
    if (id <= 0 || cd == nullptr ||
        LoadStringA(cd->HInstance(), static_cast<UINT>(id), buf, sizeof buf) <= 0)
        return std::string();
    std::string s = buf;
    while (!s.empty() && s.back() == ' ') s.pop_back();  // some titles end in a blank
    return s;
}

std::string TypeName(const ParamDef& d) {
    // The order of these tests matters. A radio group stored as TYPE_INT would otherwise be called
    // "int", and a TYPE_FLOAT with a universe spinner "float" instead of "length".
    if (!d.list_items.empty() || d.ctrl_type == TYPE_INTLISTBOX || d.ctrl_type == TYPE_RADIO)
        return "list";
    if (IsLengthParam(d)) return "length";
    switch (d.type) {
        case TYPE_FLOAT:
            return "float";
        case TYPE_INT:
            return "int";
        case TYPE_BOOL:
            return "bool";
        case TYPE_RGBA:
            return "colour";
        case TYPE_FRGBA:
            return "colour (with alpha)";
        case TYPE_POINT3:
            return "point";
        case TYPE_ANGLE:
            return "angle";
        case TYPE_PCNT_FRAC:
            return "percent";
        case TYPE_WORLD:
            return "length";
        case TYPE_STRING:
            return "text";
        case TYPE_FILENAME:
            return "file name";
        case TYPE_TEXMAP:
            return "map";
    }
    return "?";
}

// Formats a default or a range limit by its kind of storage, with lengths in display units. A map
// has no value to show here and gives "None".
std::string ValueText(const ParamDef& d, const PB2Value& v) {
    switch (KindOf(d.type)) {
        case ValueKind::Float:
            return IsLengthParam(d) ? FormatUniverseValue(v.f) : NumberText(v.f);
        case ValueKind::Int:
            return std::to_string(v.i);
        case ValueKind::Color:
            return NumberText(v.c.r) + " " + NumberText(v.c.g) + " " + NumberText(v.c.b) + " " +
                   NumberText(v.c.a);
        case ValueKind::Point:
            return NumberText(v.p.x) + " " + NumberText(v.p.y) + " " + NumberText(v.p.z);
        case ValueKind::Text:
            return v.s.empty() ? std::string("(empty)") : v.s;
        case ValueKind::Map:
            return "None";
    }
    return std::string();
}

}  // namespace

ParamInfo DescribeParam(IParamBlock2* block, int index) {
    ParamInfo info;
    // A null block or an index outside the descriptor gives an info with its initial values.
    if (block == nullptr || index < 0 || index >= block->GetDesc()->Count()) return info;
    const ParamBlockDesc2& desc = *block->GetDesc();
    const ParamDef& d = desc.paramdefs[std::size_t(index)];
    info.int_name = d.int_name;
    info.label = String(block, d.local_name);
    info.type = TypeName(d);
    if (IsLengthParam(d)) {
        // The display unit is what "0" is shown with.
        std::string shown = FormatUniverseValue(0.0f);
        // Skips the digits and the point of the zero. If zero is shown as "0.0cm", this leaves
        // "cm"; if it is a bare "0", nothing is left and the text says system units.
        const std::size_t digits = shown.find_first_not_of("0.");
        shown = digits == std::string::npos ? std::string() : shown.substr(digits);
        info.unit = "length; typed with mm, cm, m, in or ft, a bare number in " +
                    (shown.empty() ? std::string("system units") : shown);
    }
    info.default_value = ValueText(d, d.def);
    // For a list the default is an index, so the item's name is added, as in "1 (Name)". An index
    // outside the list keeps the bare number.
    if (!d.list_items.empty() && d.def.i >= 0 && d.def.i < int(d.list_items.size()))
        info.default_value += " (" + String(block, d.list_items[std::size_t(d.def.i)]) + ")";
    if (d.has_range) info.range = ValueText(d, d.range_low) + " to " + ValueText(d, d.range_high);
    // Items are numbered from 0, the same numbers that the parameter stores.
    for (std::size_t i = 0; i < d.list_items.size(); ++i)
        info.list_items.push_back(std::to_string(i) + " " + String(block, d.list_items[i]));
    info.tooltip = String(block, d.tooltip);
    if (const ParamRollout* r = desc.GetRollout(d.rollout)) info.rollout = String(block, r->title);
    info.animatable = d.Animatable();
    return info;
}

}  // namespace maxhost
