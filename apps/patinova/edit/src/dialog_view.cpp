/*
 * Translates between the material editor's dialogs and JSON. On the way out, rollouts and their
 * controls become nested objects, message boxes become a text with named buttons, and custom
 * images are replaced by a content key while their BMP bytes go into a cache the caller owns. On
 * the way in, one action object is checked field by field and then turned into a single call on
 * the editor. The checks run before that call, so a malformed action leaves the editor as it was
 * and comes back as an error text.
 */
#include "editor/dialog_view.h"

#include <cmath>
#include <cstdio>

#include "editor/bmp_image.h"
#include "max/param_block2.h"
#include "max/reference.h"
#include "maxhost/class_directory.h"
#include "maxhost/param_text.h"
#include "win/win_message_box.h"

namespace pv::editor {

namespace {

using nlohmann::json;

// A number JSON can hold (NaN and infinities become null otherwise).
json number(double v) {
    return std::isfinite(v) ? json(v) : json(nullptr);
}

// FNV-1a over the pixels and the size: the image's key.
std::string image_key(const maxhost::RgbImage& img) {
    // The size is mixed in after the pixels, so a 2x3 and a 3x2 image with the same bytes differ.
    // The key is 16 hex digits; the 17th char of the buffer is the terminator.
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::uint8_t b) {
        h ^= b;
        h *= 1099511628211ull;
    };
    for (std::uint8_t b : img.rgb) mix(b);
    for (int v : {img.width, img.height})
        for (int i = 0; i < 4; ++i) mix(static_cast<std::uint8_t>(v >> (8 * i)));
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// Needs at least width * height * 3 bytes in img.rgb; control_json checks that first. Bytes become
// floats from 0 to 1, which encode_bmp rounds back to the same bytes: 128 becomes about 0.502 and
// then 128 again. Alpha just fills the fourth float that encode_bmp steps over.
std::string image_bmp(const maxhost::RgbImage& img) {
    std::vector<float> rgba(static_cast<std::size_t>(img.width) * img.height * 4);
    for (std::size_t i = 0, n = rgba.size() / 4; i < n; ++i) {
        for (int c = 0; c < 3; ++c) rgba[i * 4 + c] = img.rgb[i * 3 + c] / 255.0f;
        rgba[i * 4 + 3] = 1.0f;
    }
    return encode_bmp(img.width, img.height, rgba.data());
}

// Reads the parameters of the map plugged into one map button. No block, a negative parameter, an
// empty slot or a map without block 0 all give an empty object, so the reader of the JSON need not
// tell these cases apart.
json submap_values(IParamBlock2* block, int param) {
    json values = json::object();
    if (block == nullptr || param < 0) return values;
    Texmap* sub = block->GetTexmap(static_cast<ParamID>(param), 0);
    IParamBlock2* sb = sub != nullptr ? sub->GetParamBlockByID(0) : nullptr;
    if (sb == nullptr) return values;
    for (const ParamDef& d : sb->GetDesc()->paramdefs)
        values[d.int_name] = maxhost::ParamValueText(sb, d.id, 0);
    return values;
}

json control_json(MapID rollout, const maxhost::ControlView& c, IParamBlock2* block,
                  ControlImages* images) {
    json j;
    j["id"] = c.id;
    j["kind"] = maxhost::ControlKindName(c.kind);
    j["label"] = c.label;
    j["text"] = c.text;
    j["rect"] = {c.rect.x, c.rect.y, c.rect.w, c.rect.h};
    j["visible"] = c.visible;
    j["enabled"] = c.enabled;
    j["tooltip"] = c.tooltip;
    j["paramName"] = c.paramName;
    j["integer"] = c.integer;
    j["length"] = c.length;
    j["value"] = number(c.value);
    j["valueText"] = c.valueText;
    // With a range this is [minimum, maximum], and a bound that is not finite becomes null inside
    // the pair; without one the whole field is null.
    j["range"] = c.hasRange ? json{number(c.minimum), number(c.maximum)} : json(nullptr);
    j["step"] = number(c.step);
    j["partner"] = c.partner;
    j["checked"] = c.checked;
    j["radioGroup"] = c.radioGroup;
    j["radioValue"] = c.radioValue;
    j["items"] = c.items;
    j["selection"] = c.selection;
    j["color"] = {number(c.color[0]), number(c.color[1]), number(c.color[2]), number(c.color[3])};
    j["subMapClass"] = c.subMapClass;
    j["subMapKinds"] = c.subMapKinds;
    // Controls of other kinds do not get this field at all, unlike the fields that are set to
    // null.
    if (c.kind == maxhost::ControlKind::MapButton)
        j["subMapValues"] = submap_values(block, c.param);
    j["fileName"] = c.fileName;
    j["fileCaption"] = c.fileCaption;
    j["fileFilter"] = c.fileFilter;
    j["image"] = nullptr;
    // The byte count is checked against the stated size because image_bmp indexes by width and
    // height, not by the length of the buffer. An image that fails keeps the null set above.
    if (c.kind == maxhost::ControlKind::CustomImage && c.image.width > 0 && c.image.height > 0 &&
        c.image.rgb.size() >= static_cast<std::size_t>(c.image.width) * c.image.height * 3) {
        const std::string key = image_key(c.image);
        j["image"] = {{"key", key}, {"width", c.image.width}, {"height", c.image.height}};
        if (images != nullptr) {
            // The rollout is part of the slot's name, as in "5:1003", so equal control ids in two
            // rollouts do not overwrite each other's picture.
            ControlImage& slot = (*images)[std::to_string(rollout) + ":" + std::to_string(c.id)];
            // Encoding is the costly part and is skipped while the key is unchanged. Key and bytes
            // are replaced together, so a slot's bytes belong to its key.
            if (slot.key != key) slot = {key, image_bmp(c.image)};
        }
    }
    return j;
}

// Returns false so that callers can report and leave in one statement; a null error drops the
// text.
bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// The integer field `name`; false with a text when missing or not an integer.
bool get_int(const json& a, const char* name, int* out, std::string* error) {
    auto it = a.find(name);
    if (it == a.end())
        return fail(error, std::string("malformed action: missing \"") + name + "\"");
    if (!it->is_number_integer())
        return fail(error, std::string("malformed action: \"") + name + "\" must be an integer");
    const long long v = it->get<long long>();
    // The range is tested in 64 bits, before the narrowing cast could change the value. The lowest
    // int, -2147483648, is refused as well.
    if (v < -2147483647LL || v > 2147483647LL)
        return fail(error, std::string("malformed action: \"") + name + "\" is out of bounds");
    *out = static_cast<int>(v);
    return true;
}

bool get_string(const json& a, const char* name, std::string* out, std::string* error) {
    auto it = a.find(name);
    if (it == a.end() || !it->is_string())
        return fail(error, std::string("malformed action: \"") + name + "\" must be a text");
    *out = it->get<std::string>();
    return true;
}

// Integers pass too, so 3 and 3.0 are equally good. *out may already be written when this returns
// false, so callers must not use it then.
bool get_number(const json& a, const char* name, double* out, std::string* error) {
    auto it = a.find(name);
    if (it == a.end() || !it->is_number())
        return fail(error, std::string("malformed action: \"") + name + "\" must be a number");
    *out = it->get<double>();
    if (!std::isfinite(*out))
        return fail(error, std::string("malformed action: \"") + name + "\" must be finite");
    return true;
}

}  // namespace

// Keeps the order of the rollouts and of their controls. One block serves the map buttons of all
// the rollouts. With null images the JSON still names each picture's key and size, but nothing is
// encoded.
json rollouts_json(const std::vector<maxhost::RolloutView>& rollouts, IParamBlock2* block,
                   ControlImages* images) {
    json out = json::array();
    for (const maxhost::RolloutView& r : rollouts) {
        json jr;
        jr["id"] = r.id;
        jr["dialog"] = r.dialog;
        jr["title"] = r.title;
        jr["open"] = r.open;
        jr["width"] = r.width;
        jr["height"] = r.height;
        jr["font"] = r.font;
        jr["pointSize"] = r.pointSize;
        json controls = json::array();
        for (const maxhost::ControlView& c : r.controls)
            controls.push_back(control_json(r.id, c, block, images));
        jr["controls"] = std::move(controls);
        out.push_back(std::move(jr));
    }
    return out;
}

json message_json(const maxhost::MessageBoxView& box) {
    json buttons;
    switch (box.buttons) {
        case maxhost::MessageBoxButtons::OkCancel:
            buttons = {"ok", "cancel"};
            break;
        case maxhost::MessageBoxButtons::YesNo:
            buttons = {"yes", "no"};
            break;
        // Button sets other than the two above are shown with a single "ok".
        default:
            buttons = {"ok"};
            break;
    }
    // The error flag looks at bits 4 to 7 of the type alone: 0x10 and 0x11 give true, 0x30 gives
    // false.
    return {{"serial", box.serial},
            {"text", box.text},
            {"caption", box.caption},
            {"buttons", buttons},
            {"error", (box.type & 0xF0u) == 0x10u}};
}

// Takes the button names that message_json hands out and accepts one only if this box has that
// button: "yes" on an OkCancel box gives 0, as does an unknown word.
int answer_button(const maxhost::MessageBoxView& box, const std::string& answer) {
    using B = maxhost::MessageBoxButtons;
    if (answer == "ok" && (box.buttons == B::Ok || box.buttons == B::OkCancel)) return IDOK;
    if (answer == "cancel" && box.buttons == B::OkCancel) return IDCANCEL;
    if (answer == "yes" && box.buttons == B::YesNo) return IDYES;
    if (answer == "no" && box.buttons == B::YesNo) return IDNO;
    return 0;
}

// Builds a map of each kind to read the values it starts with. A kind that cannot be created is
// left out, while a map without block 0 is listed with an empty array.
json submap_params_json(const maxhost::ClassDirectory& classes,
                        const std::vector<std::string>& kinds) {
    json out = json::object();
    for (const std::string& kind : kinds) {
        std::string why;
        Texmap* m = classes.CreateTexmap(kind, false, &why);
        if (m == nullptr) continue;
        RefHolder hold(m);
        json params = json::array();
        if (IParamBlock2* b = m->GetParamBlockByID(0))
            for (const ParamDef& d : b->GetDesc()->paramdefs)
                params.push_back(
                    {{"name", d.int_name}, {"value", maxhost::ParamValueText(b, d.id, 0)}});
        out[kind] = std::move(params);
    }
    return out;
}

// False means that nothing was applied by the checks here, or that the editor refused the call;
// *error is filled by whichever of them it was. Only "spinner_text" passes the note on, and it is
// cleared at the start so that no old text remains.
bool apply_dialog_action(maxhost::MaterialEditor& ed, const json& a, std::string* error,
                         std::string* note) {
    if (note) note->clear();
    std::string action;
    if (!get_string(a, "action", &action, error)) return false;
    int rollout = 0;
    if (!get_int(a, "rollout", &rollout, error)) return false;
    const MapID r = static_cast<MapID>(rollout);
    if (action == "rollout") {
        auto it = a.find("open");
        if (it == a.end() || !it->is_boolean())
            return fail(error, "malformed action: \"open\" must be true or false");
        return ed.SetRolloutOpen(r, it->get<bool>(), error);
    }
    int control = 0;
    // Actions other than "rollout" need a control, and this is read before their name is looked
    // up. An unknown action without "control" is therefore reported as a missing field.
    if (!get_int(a, "control", &control, error)) return false;
    if (action == "spinner") {
        double v = 0;
        // The && stops at a bad value, so the editor is not called with the placeholder 0. The
        // other short branches below work the same way.
        return get_number(a, "value", &v, error) && ed.SetSpinner(r, control, v, error);
    }
    if (action == "spinner_text") {
        std::string text;
        return get_string(a, "text", &text, error) &&
               ed.SetSpinnerText(r, control, text, error, note);
    }
    if (action == "check") {
        auto it = a.find("on");
        if (it == a.end() || !it->is_boolean())
            return fail(error, "malformed action: \"on\" must be true or false");
        return ed.SetCheck(r, control, it->get<bool>(), error);
    }
    if (action == "radio") return ed.PickRadio(r, control, error);
    if (action == "list") {
        int index = 0;
        return get_int(a, "index", &index, error) && ed.SelectListItem(r, control, index, error);
    }
    if (action == "button") return ed.ClickButton(r, control, error);
    if (action == "color") {
        auto it = a.find("color");
        if (it == a.end() || !it->is_array() || (it->size() != 3 && it->size() != 4))
            return fail(error, "malformed action: \"color\" must be [r, g, b] or [r, g, b, a]");
        // Alpha starts at 1, so [1, 0, 0] is picked as opaque red (1, 0, 0, 1).
        float c[4] = {0, 0, 0, 1};
        // The channels are all checked before the pick, so a bad fourth value cannot leave half a
        // colour behind.
        for (std::size_t i = 0; i < it->size(); ++i) {
            const json& v = (*it)[i];
            if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0.0 ||
                v.get<double>() > 1.0)
                return fail(error, "malformed action: colour channels must be numbers 0 to 1");
            c[i] = v.get<float>();
        }
        return ed.PickColor(r, control, AColor(c[0], c[1], c[2], c[3]), error);
    }
    if (action == "file") {
        std::string path;
        return get_string(a, "path", &path, error) && ed.SetFileName(r, control, path, error);
    }
    if (action == "submap") {
        std::string kind;
        if (!get_string(a, "kind", &kind, error)) return false;
        std::vector<std::pair<std::string, std::string>> params;
        // A missing "params" is fine and means an empty list. Texts are gathered first and handed
        // over in one call, so a wrong entry stops the action before the map changes.
        if (auto it = a.find("params"); it != a.end()) {
            if (!it->is_object())
                return fail(error, "malformed action: \"params\" must be an object of texts");
            for (auto p = it->begin(); p != it->end(); ++p) {
                if (!p->is_string())
                    return fail(error, "malformed action: sub-map parameter \"" + p.key() +
                                           "\" must be a text");
                params.emplace_back(p.key(), p->get<std::string>());
            }
        }
        return ed.SetSubMap(r, control, kind, params, error);
    }
    return fail(error, "malformed action: unknown action \"" + action + "\"");
}

}  // namespace pv::editor
