// The host's material editor as the page sees it: the rollouts and their
// controls as JSON, and the page's actions as calls on the editor.
//
// A control in JSON (every field the page may draw; see dialog_model.h):
//   {"id": 1080, "kind": "spinner", "label": "...", "text": "...",
//    "rect": [x, y, w, h] (dialog units), "visible": true, "enabled": true,
//    "tooltip": "...", "paramName": "Radius", "integer": false, "length": true,
//    "value": 150, "valueText": "150.0cm", "range": [0, 1e7] | null,
//    "step": 1, "partner": 1072, "checked": false, "radioGroup": -1,
//    "radioValue": -1, "items": [...], "selection": -1, "color": [r, g, b, a],
//    "subMapClass": "Noise", "subMapKinds": [...], "subMapValues": {...},
//    "fileName": "...", "fileCaption": "...", "fileFilter": "...",
//    "image": {"key": "...", "width": w, "height": h} | null}
//
// Actions, each naming its rollout (map id) and control:
//   {"action": "spinner", "value": 150}        number in system units
//   {"action": "spinner_text", "text": "1.5m"}  as typed, with units
//   {"action": "check", "on": true}   {"action": "radio"}
//   {"action": "list", "index": 5}    {"action": "button"}
//   {"action": "color", "color": [r, g, b, a]}
//   {"action": "file", "path": "/abs/image.exr"}
//   {"action": "submap", "kind": "Noise" | "", "params": {"Size": "20cm"}}
//   {"action": "rollout", "open": false}        (no control)
// A malformed action (missing or mistyped field, unknown action) is refused
// with a text saying what is wrong, before the editor sees it; the editor
// itself refuses unknown controls and values outside their range.
//
// Thread safety: main thread only (the editor's thread).
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "maxhost/dialog_model.h"
#include "maxhost/material_editor.h"

namespace maxhost {
class ClassDirectory;
}

namespace pv::editor {

// An image of a custom image control, encoded for the page.
struct ControlImage {
    std::string key;  // changes whenever the pixels change
    std::string bmp;  // BMP file
};
// Images by "rollout:control".
using ControlImages = std::map<std::string, ControlImage>;

// The rollouts as JSON. images receives the custom image controls' images;
// sub-map values are read from block (the edited map's block; may be null).
nlohmann::json rollouts_json(const std::vector<maxhost::RolloutView>& rollouts, IParamBlock2* block,
                             ControlImages* images);

// A message box: {"serial", "text", "caption", "buttons": ["ok", "cancel"]}.
nlohmann::json message_json(const maxhost::MessageBoxView& box);
// "ok", "cancel", "yes", "no" to the button id (IDOK, ...); 0 when unknown
// or not a button of the box.
int answer_button(const maxhost::MessageBoxView& box, const std::string& answer);

// The parameters of each host map kind with their default values as text:
// {"Noise": [{"name": "Size", "value": "50.0cm"}, ...], ...}.
nlohmann::json submap_params_json(const maxhost::ClassDirectory& classes,
                                  const std::vector<std::string>& kinds);

// Applies one action of the page. False with a text when the action is
// malformed or the editor refuses it (nothing is changed then). *note, when
// given, gets what the user should know about a change that was made (a
// typed value clamped to the range), else "".
bool apply_dialog_action(maxhost::MaterialEditor& editor, const nlohmann::json& action,
                         std::string* error, std::string* note = nullptr);

}  // namespace pv::editor
