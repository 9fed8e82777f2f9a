#include "edit_session.h"

#include <pthread.h>
#include <signal.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <cmath>
#include <thread>

#include "editor/bmp_image.h"
#include "editor/dialog_view.h"
#include "editor/editor_page.h"
#include "editor/editor_server.h"
#include "guide_page.h"
#include "map_commands.h"
#include "default_look.h"
#include "map_scene.h"
#include "max/core_interface.h"
#include "max/inode.h"
#include "maxhost/material_editor.h"
#include "maxhost/scene_maps_io.h"
#include "plugin/params/wire_ids.h"
#include "plugin_bridge.h"
#include "preview_layers.h"
#include "preview_renderer.h"
#include "pv/facade_scene.h"
#include "pv/image_io.h"
#include "pv/regular_file.h"
#include "pv/replacing_file.h"
#include "pv/json_text.h"
#include "pv/text.h"
#include "pv/up_axis.h"
#include "pv/write_target.h"
#include "renderer_paths.h"
#include "scene_layout.h"
#include "scene_overrides.h"
#include "win/win_message_box.h"

namespace patinova_cli {

namespace fs = std::filesystem;
using nlohmann::json;
using pv::editor::HttpReply;

namespace {

constexpr auto kEventWait = std::chrono::seconds(20);
constexpr auto kActionWait = std::chrono::seconds(120);
constexpr std::size_t kOpenedKept = 16;
constexpr int kMainRollout = patinova::wire::kRolloutMain;
constexpr int kPresetList = patinova::wire::main_ui::kPresetList;
// Preview work after a change: the passes of PreviewRenderer, then the
// layers behind the full image; kPreviewDone when nothing is left.
constexpr int kLayersPass = PreviewRenderer::kPasses;
constexpr int kPreviewDone = kLayersPass + 1;
constexpr std::uint32_t kLargestLabel = 0x7fffffffu;  // as scene files take them

std::vector<float> camera_numbers(const pv::CameraDesc& c) {
    return {c.position.x, c.position.y, c.position.z, c.look_at.x, c.look_at.y,
            c.look_at.z,  c.up.x,       c.up.y,       c.up.z,      c.fov_degrees};
}

// The camera turned about the point it looks at: yaw about its up axis,
// pitch about its right axis (kept short of looking straight along up).
pv::CameraDesc orbit_camera(pv::CameraDesc c, float yaw_degrees, float pitch_degrees) {
    const float rad = 3.14159265f / 180.0f;
    const pv::Vec3f up = pv::normalize(c.up);
    pv::Vec3f d = c.position - c.look_at;
    auto rotate = [](pv::Vec3f v, pv::Vec3f axis, float angle) {
        const float cs = std::cos(angle), sn = std::sin(angle);
        return v * cs + pv::cross(axis, v) * sn + axis * (pv::dot(axis, v) * (1.0f - cs));
    };
    d = rotate(d, up, -yaw_degrees * rad);
    const pv::Vec3f right = pv::normalize(pv::cross(-d, up));
    const float len = pv::length(d);
    const float now = std::acos(std::clamp(pv::dot(d, up) / len, -1.0f, 1.0f));
    const float limit = 2.0f * rad;
    const float after = std::clamp(now - pitch_degrees * rad, limit, 3.14159265f - limit);
    d = rotate(d, right, now - after);
    c.position = c.look_at + d;
    return c;
}

// The camera and the point it looks at moved across the view: fx, fy in
// widths of the view at that point, x to the right, y up.
pv::CameraDesc pan_camera(pv::CameraDesc c, float fx, float fy) {
    const pv::Vec3f d = c.position - c.look_at;
    const pv::Vec3f right = pv::normalize(pv::cross(-d, c.up));
    const pv::Vec3f up = pv::normalize(pv::cross(right, -d));
    const float width = 2.0f * pv::length(d) * std::tan(c.fov_degrees * 3.14159265f / 360.0f);
    const pv::Vec3f move = right * (fx * width) + up * (fy * width);
    c.position = c.position + move;
    c.look_at = c.look_at + move;
    return c;
}

// The parameters of a map record by internal name (over all its blocks).
std::map<std::string, const json*> record_params(const json& record) {
    std::map<std::string, const json*> out;
    if (!record.is_object() || !record.contains("blocks")) return out;
    for (const json& b : record["blocks"])
        if (b.contains("params") && b["params"].is_object())
            for (auto it = b["params"].begin(); it != b["params"].end(); ++it)
                out.emplace(it.key(), &*it);
    return out;
}

Class_ID renderer_class(RendererKind kind) {
    switch (kind) {
        case RendererKind::vray:
            return VRAY_RENDERER_CLASS_ID;
        case RendererKind::scanline:
            return SCANLINE_RENDERER_CLASS_ID;
        case RendererKind::mentalray:
            break;
    }
    return MENTALRAY_RENDERER_CLASS_ID;
}

// What an action answered: an error, or success with a message; the reply
// to a success carries the state published after the action.
struct Outcome {
    HttpReply error;
    bool ok = false;
    std::string message;
};

Outcome refused(int status, const std::string& text) {
    return {HttpReply::error(status, text), false, std::string()};
}

// A file name from a request with a control character in it (a NUL would
// cut the name short where the system reads it, after the checks of its
// extension). The text says which character and where.
std::string control_character_in(const std::string& name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7f) {
            char code[8];
            std::snprintf(code, sizeof code, "U+%04X", c);
            return "the file name has the control character " + std::string(code) +
                   " at position " + std::to_string(i + 1);
        }
    }
    return std::string();
}

// Work for the editor's thread and what it answered.
struct Task {
    std::function<Outcome()> fn;
    HttpReply reply;
    bool done = false;
};

struct PreviewState {
    std::uint64_t serial = 0;  // grows with every image published
    std::uint64_t generation = 0;
    int pass = 0, passes = PreviewRenderer::kPasses;
    int width = 0, height = 0, fullWidth = 0, fullHeight = 0;
    double seconds = 0.0;
    std::string renderer, error;
    bool data = false;         // linear values, not colours
    bool clearHits = false;    // every pixel's alpha is 0: drawn with it, nothing shows
    std::string png, opaquePng;  // as rendered; with alpha 1
    // The layers behind the full image of generation layersGeneration.
    std::shared_ptr<const PreviewLayers> layers;
    std::uint64_t layersGeneration = 0;
    std::string layersError;
    bool layersReady() const { return layers != nullptr && layersGeneration == generation; }
};

json preview_json(const PreviewState& p) {
    return {{"serial", p.serial},       {"generation", p.generation},
            {"pass", p.pass},           {"passes", p.passes},
            {"width", p.width},         {"height", p.height},
            {"fullWidth", p.fullWidth}, {"fullHeight", p.fullHeight},
            {"seconds", p.seconds},     {"renderer", p.renderer},
            {"data", p.data},           {"clearHits", p.clearHits},
            {"error", p.error},
            {"layers",
             {{"ready", p.layersReady()},
              {"weathering", p.layersReady() && !p.layers->ao.empty()},
              {"error", p.layersError}}}};
}

}  // namespace

struct EditSession::Impl {
    EditOptions options;
    pv::SceneDescription scene;
    std::string scenePath;  // "" for the built-in facade
    patinova_maps::MapSession maps;
    maxhost::MaterialEditor editor;
    PreviewRenderer preview;
    pv::editor::EditorServer server;
    RendererKind kind = RendererKind::mentalray;
    json submapParams;

    // Shared between the editor's thread and the server's threads.
    mutable std::mutex m;
    std::condition_variable cv;
    std::deque<std::shared_ptr<Task>> tasks;
    std::shared_ptr<Task> current;
    std::atomic<bool> cancel{false};
    bool stopping = false;
    json published_objects;  // the state's "objects"
    std::string stateText;  // published state without its version
    std::string stateBody;  // the same with the version
    std::uint64_t version = 0;
    pv::editor::ControlImages images;
    std::optional<maxhost::MessageBoxView> pending;
    int answer = 0;
    std::deque<json> opened;  // addresses for the page to open: {"serial", "url"}
    std::uint64_t openedSerial = 0;
    PreviewState shown;
    // Preview work, guarded by m as well.
    std::uint64_t generation = 0;
    int nextPass = 0;

    // The A/B view's other image (B), guarded by m: the full-size preview of
    // the map as last saved (as opened before any save) or of the map with
    // another preset, through the same renderer and camera.
    std::string comparePng, compareOpaquePng;
    json compare = nullptr;  // {"against": "saved"|"preset", "index": n, "serial": k}
    std::uint64_t compareSerial = 0;

    // Editor's thread only.
    json savedMap;  // the map's record as last saved (as opened)
    pv::CameraDesc openedCamera;  // the scene's camera as opened
    std::string fingerprint;
    // The preview's camera when the user orbits, pans or zooms (a view, like
    // the renderer switch: not a change of the scene, not undone).
    std::optional<pv::CameraDesc> view;
    pv::editor::ControlImages workImages;

    // Undo and redo: what the user can change (the map, the objects' IDs,
    // the scene's parameters) before each change, for as long as the editor
    // runs. The renderer switch is a view, not a change.
    struct Snapshot {
        json map;
        std::vector<std::uint32_t> labels;
        std::vector<std::pair<std::string, std::string>> parameters;
        pv::CameraDesc camera;  // the scene's own ("Save camera to scene" changes it)
        int preset = -1;  // the preset chosen last (-1: none), what changes are measured from
        std::string key;  // map, IDs and parameters as one text, to see a change
    };
    std::vector<Snapshot> undoStack, redoStack;
    Snapshot shownSnapshot;
    bool restoring = false;  // an undo or redo is the change in progress

    // What "changed from the preset" compares with: the record of a new map
    // (its start values as the host creates it for the user), with the
    // preset chosen last applied to it when the user chose one.
    int chosenPreset = -1;
    json baseline;

    void make_baseline() {
        patinova_maps::PluginBridge& bridge = maps.bridge();
        std::string error;
        Texmap* fresh = bridge.new_map(&error);
        if (fresh == nullptr) {
            baseline = json();
            return;
        }
        if (!patinova_maps::saved_defaults_apply())
            patinova_maps::apply_default_look(bridge, fresh, true, &error);
        if (chosenPreset >= 0) bridge.apply_preset(fresh, std::to_string(chosenPreset), &error);
        baseline = maxhost::SaveMap(fresh);
    }

    // The parameters whose value differs from the baseline's, with that value.
    json changed_parameters() const {
        json out = json::array();
        const auto base = record_params(baseline);
        for (const auto& [name, value] : record_params(shownSnapshot.map)) {
            const auto it = base.find(name);
            if (it != base.end() && *it->second != *value)
                out.push_back({{"parameter", name}, {"value", *it->second}});
        }
        return out;
    }

    // Puts one parameter back to the baseline's value (an undoable change).
    Outcome reset_parameter(const std::string& name) {
        const auto base = record_params(baseline);
        const auto from = base.find(name);
        if (from == base.end()) return refused(422, "the map has no parameter '" + name + "'");
        return set_parameter(name, *from->second, "reset",
                             "already the value it is measured from");
    }

    // Clears a file button's file name (the reuse image): an undoable change.
    Outcome clear_file(const std::string& name) {
        const auto now = record_params(shownSnapshot.map);
        const auto it = now.find(name);
        if (it == now.end()) return refused(422, "the map has no parameter '" + name + "'");
        if (!it->second->is_string())
            return refused(422, name + ": not a file name, nothing to clear");
        return set_parameter(name, json(""), "file cleared", "no file to clear");
    }

    // One parameter of the map set to value: the map is loaded from its
    // record with that value and the rollouts opened on it again, as after
    // an undo. *done and *same name the outcome for the message.
    Outcome set_parameter(const std::string& name, const json& value, const char* done,
                          const char* same) {
        Snapshot s = snapshot();
        json* slot = nullptr;
        for (json& b : s.map["blocks"])
            if (b.contains("params") && b["params"].contains(name)) slot = &b["params"][name];
        if (slot == nullptr) return refused(422, "the map has no parameter '" + name + "'");
        if (*slot == value) return ok_reply(name + ": " + same);
        *slot = value;
        std::string error;
        if (!restore(s, &error)) return refused(500, "cannot change " + name + ": " + error);
        return ok_reply(name + ": " + done);
    }

    Snapshot snapshot() const {
        Snapshot s;
        s.map = maxhost::SaveMap(maps.map());
        for (const pv::SceneObject& o : scene.objects) s.labels.push_back(o.label);
        s.parameters = scene.parameters;
        s.camera = scene.camera;
        s.preset = chosenPreset;
        s.key = s.map.dump();
        for (float v : camera_numbers(scene.camera)) s.key += "," + std::to_string(v);
        for (std::uint32_t l : s.labels) s.key += "," + std::to_string(l);
        for (const auto& [name, value] : s.parameters) s.key += "," + name + "=" + value;
        return s;
    }

    // Puts back an earlier state: the map is loaded from its record and the
    // material editor opened on it again, as the host does for a loaded scene.
    bool restore(const Snapshot& s, std::string* error) {
        std::vector<std::string> warnings;
        Texmap* map = maps.bridge().load_map(s.map, &warnings, error);
        if (map == nullptr) return false;
        editor.Close();
        maps.adopt(map);
        for (std::size_t i = 0; i < scene.objects.size() && i < s.labels.size(); ++i)
            scene.objects[i].label = s.labels[i];
        scene.parameters = s.parameters;
        scene.camera = s.camera;
        if (s.preset != chosenPreset) {
            chosenPreset = s.preset;
            make_baseline();
        }
        make_scene_nodes();
        patinova_maps::PluginBridge& bridge = maps.bridge();
        return editor.Open(bridge.map_class(), maps.map(), &bridge.classes(), 0, error);
    }

    Outcome undo_or_redo(bool undo) {
        std::vector<Snapshot>& from = undo ? undoStack : redoStack;
        std::vector<Snapshot>& to = undo ? redoStack : undoStack;
        if (from.empty()) return refused(409, undo ? "nothing to undo" : "nothing to redo");
        Snapshot target = std::move(from.back());
        from.pop_back();
        std::string error;
        if (!restore(target, &error)) {
            from.push_back(std::move(target));
            return refused(500, std::string(undo ? "cannot undo: " : "cannot redo: ") + error);
        }
        to.push_back(shownSnapshot);
        restoring = true;
        return ok_reply(undo ? "undone" : "redone");
    }

    // --- editor's thread ---------------------------------------------------

    json build_state() {
        json s;
        IParamBlock2* block = editor.Block();
        s["rollouts"] = pv::editor::rollouts_json(editor.Rollouts(), block, &workImages);
        s["renderer"] = renderer_name(kind);
        s["renderers"] = {"mentalray", "vray", "scanline"};
        s["scene"] = scenePath;
        s["savePath"] =
            scenePath.empty() ? (fs::current_path() / "patinova-scene.json").string() : scenePath;
        // An object ID that an object of another name has too (0 is no ID)
        // is flagged: the ID then picks both in exclusion lists and ID
        // passes. Parts of one object (one name, as the facade's stair)
        // share its ID.
        std::map<std::uint32_t, std::set<std::string>> names;
        for (const pv::SceneObject& o : scene.objects)
            if (o.label != 0) names[o.label].insert(o.name);
        json objects = json::array();
        for (const pv::SceneObject& o : scene.objects)
            objects.push_back({{"name", o.name},
                               {"label", o.label},
                               {"duplicate", o.label != 0 && names[o.label].size() > 1}});
        s["objects"] = std::move(objects);
        s["camera"] = {{"view", view.has_value()}};
        {
            std::lock_guard<std::mutex> lock(m);
            s["compare"] = compare;
        }
        s["subMapParams"] = submapParams;
        s["history"] = {{"undo", undoStack.size()}, {"redo", redoStack.size()}};
        // The scene's shader parameters that the mental ray path applies over
        // rollout values: the page marks those controls.
        json overrides = json::array();
        for (const SceneOverride& o : scene_overrides(scene.parameters))
            overrides.push_back({{"parameter", o.parameter},
                                 {"value", o.value},
                                 {"mapParameters", o.mapParameters},
                                 {"renderer", "mentalray"}});
        s["overrides"] = std::move(overrides);
        s["changed"] = changed_parameters();
        s["changedFrom"] = chosenPreset < 0 ? json("new map") : json(chosenPreset);
        return s;
    }

    // Publishes the state when it changed; m must not be held.
    void publish() {
        json s = build_state();
        std::lock_guard<std::mutex> lock(m);
        s["message"] = pending ? pv::editor::message_json(*pending) : json(nullptr);
        s["opened"] = json(std::vector<json>(opened.begin(), opened.end()));
        s["preview"] = preview_json(shown);
        published_objects = s["objects"];
        s.erase("version");
        std::string text = s.dump();
        if (text != stateText) {
            stateText = std::move(text);
            ++version;
        }
        // The text with the version as its last member, ready to send.
        stateBody = stateText.substr(0, stateText.size() - 1) +
                    ",\"version\":" + std::to_string(version) + "}";
        images = workImages;
        cv.notify_all();
    }

    // {"message": ..., "state": {...}}; m must be held.
    HttpReply state_reply(const std::string& message) const {
        return HttpReply::json_text("{\"message\":" + json(message).dump() +
                                    ",\"state\":" + stateBody + "}");
    }

    // The scene's objects as the host's scene nodes, in scene order: what
    // the object-ID pass of the streak style rollout works on.
    void make_scene_nodes() {
        Interface* core = GetCOREInterface();
        core->DeleteAllSceneNodes();
        for (const pv::SceneObject& o : scene.objects)
            core->CreateSceneNode(o.name.c_str(), o.label);
    }
    // The nodes' object IDs back into the scene (rendered and saved with it).
    void read_scene_nodes() {
        INode* root = GetCOREInterface()->GetRootNode();
        if (root == nullptr) return;
        const int n = std::min<int>(root->NumberOfChildren(), int(scene.objects.size()));
        for (int i = 0; i < n; ++i)
            if (INode* node = root->GetChildNode(i))
                scene.objects[std::size_t(i)].label = static_cast<std::uint32_t>(node->GetGBufID());
    }

    // After any work: a new preview when what it shows changed.
    void after_change() {
        read_scene_nodes();
        Snapshot now = snapshot();
        if (!shownSnapshot.key.empty() && now.key != shownSnapshot.key && !restoring) {
            undoStack.push_back(std::move(shownSnapshot));
            redoStack.clear();
        }
        restoring = false;
        std::string print = now.key + "," + renderer_name(kind);
        if (view)
            for (float v : camera_numbers(*view)) print += "," + std::to_string(v);
        shownSnapshot = std::move(now);
        publish();
        std::lock_guard<std::mutex> lock(m);
        if (print != fingerprint) {
            fingerprint = std::move(print);
            ++generation;
            nextPass = 0;
            shown.error.clear();
        }
    }

    int answer_box(const maxhost::MessageBoxView& box) {
        {
            std::lock_guard<std::mutex> lock(m);
            pending = box;
            answer = 0;
        }
        publish();
        int a = 0;
        {
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [&] { return answer != 0 || stopping; });
            a = answer != 0 ? answer
                            : (box.buttons == maxhost::MessageBoxButtons::Ok ? IDOK : IDCANCEL);
            pending.reset();
            answer = 0;
        }
        publish();
        return a;
    }

    bool open_address(const std::string& url) {
        const std::string l = pv::lower(url);
        if (l.rfind("http://", 0) != 0 && l.rfind("https://", 0) != 0) return false;
        std::lock_guard<std::mutex> lock(m);
        opened.push_back({{"serial", ++openedSerial}, {"url", url}});
        while (opened.size() > kOpenedKept) opened.pop_front();
        return true;
    }

    static Outcome ok_reply(const std::string& message = std::string()) {
        return {HttpReply(), true, message};
    }

    // {"action": "object_id", "index": i, "label": n}: the object ID of the
    // scene's object i (0-based), as the host's object properties set it.
    Outcome set_object_id(const json& a) {
        if (!a.contains("index") || !a["index"].is_number_integer())
            return refused(400, "malformed action: \"index\" must be a whole number");
        if (!a.contains("label") || !a["label"].is_number())
            return refused(400, "malformed action: \"label\" must be a number");
        const long long index = a["index"].get<long long>();
        if (index < 0 || index >= static_cast<long long>(scene.objects.size()))
            return refused(422, "Object ID: the scene has no object " + std::to_string(index + 1) +
                                    " (it has " + std::to_string(scene.objects.size()) + ")");
        const double v = a["label"].get<double>();
        if (!(v >= 0 && v <= double(kLargestLabel)) || v != std::floor(v))
            return refused(422, "Object ID: " + a["label"].dump() +
                                    " is not a whole number from 0 to " +
                                    std::to_string(kLargestLabel));
        INode* root = GetCOREInterface()->GetRootNode();
        INode* node = root != nullptr ? root->GetChildNode(int(index)) : nullptr;
        if (node == nullptr) return refused(500, "the scene has no node for that object");
        node->SetGBufID(static_cast<ULONG>(v));
        const pv::SceneObject& o = scene.objects[std::size_t(index)];
        return ok_reply("Object ID of " + (o.name.empty() ? "object " + std::to_string(index + 1)
                                                           : o.name) +
                        ": " + std::to_string(static_cast<std::uint32_t>(v)));
    }

    // {"action": "compare", "against": "saved"} or {..., "against": "preset",
    // "index": n}: renders the other image of the A/B view, at full size, as
    // the preview now renders (renderer, camera, scene); "off" drops it.
    Outcome render_compare(const json& a) {
        const std::string against = a.value("against", "");
        if (against == "off") {
            std::lock_guard<std::mutex> lock(m);
            compare = nullptr;
            comparePng.clear();
            compareOpaquePng.clear();
            return ok_reply();
        }
        if (against != "saved" && against != "preset")
            return refused(400, "malformed action: \"against\" must be \"saved\", \"preset\" or \"off\"");
        patinova_maps::PluginBridge& bridge = maps.bridge();
        std::string error;
        std::vector<std::string> warnings;
        Texmap* other = bridge.load_map(against == "saved" ? savedMap : shownSnapshot.map,
                                        &warnings, &error);
        if (other == nullptr) return refused(500, "cannot load the map to compare: " + error);
        json what = {{"against", against}};
        if (against == "preset") {
            if (!a.contains("index") || !a["index"].is_number_integer())
                return refused(400, "malformed action: \"index\" must be a preset's number");
            const int index = a["index"].get<int>();
            if (!bridge.apply_preset(other, std::to_string(index), &error))
                return refused(422, "Preset: " + error);
            what["index"] = index;
        }
        const pv::CameraDesc sceneCamera = scene.camera;
        if (view) scene.camera = *view;
        PreviewImage img;
        bool cancelled = false;
        const bool ok = preview.render_pass(scene, *other, bridge, kind, PreviewRenderer::kPasses - 1,
                                            nullptr, &img, &cancelled, &error);
        scene.camera = sceneCamera;
        std::string png, opaque;
        if (!ok || !encode_preview_png(img, true, &png, &error) ||
            !encode_preview_png(img, false, &opaque, &error))
            return refused(500, "cannot render the image to compare: " + error);
        std::lock_guard<std::mutex> lock(m);
        comparePng = std::move(png);
        compareOpaquePng = std::move(opaque);
        what["serial"] = ++compareSerial;
        compare = std::move(what);
        return ok_reply();
    }

    // {"action": "camera", ...}: the preview's view; one of
    //   "orbit": [yaw, pitch] degrees about the point looked at,
    //   "pan": [x, y] in widths of the view, "zoom": f (distance times f),
    //   "reset": true (the scene's camera again).
    Outcome move_camera(const json& a) {
        auto numbers = [&](const char* key, std::size_t n, float* out) {
            const json& v = a[key];
            if (!v.is_array() || v.size() != n) return false;
            for (std::size_t i = 0; i < n; ++i) {
                if (!v[i].is_number() || !std::isfinite(v[i].get<double>())) return false;
                out[i] = v[i].get<float>();
            }
            return true;
        };
        pv::CameraDesc c = view ? *view : scene.camera;
        float f[2] = {0, 0};
        if (a.contains("reset")) {
            view.reset();
            return ok_reply("the scene's camera");
        } else if (a.contains("save")) {
            if (!view) return ok_reply("the view is the scene's camera already");
            scene.camera = *view;
            view.reset();
            return ok_reply("the view is the scene's camera now (written with Save scene)");
        } else if (a.contains("orbit")) {
            if (!numbers("orbit", 2, f))
                return refused(400, "malformed action: \"orbit\" must be [yaw, pitch] in degrees");
            c = orbit_camera(c, f[0], f[1]);
        } else if (a.contains("pan")) {
            if (!numbers("pan", 2, f))
                return refused(400, "malformed action: \"pan\" must be [x, y]");
            c = pan_camera(c, f[0], f[1]);
        } else if (a.contains("zoom")) {
            const json& z = a["zoom"];
            if (!z.is_number() || !(z.get<double>() > 0.01 && z.get<double>() < 100))
                return refused(400, "malformed action: \"zoom\" must be a factor from 0.01 to 100");
            c.position = c.look_at + (c.position - c.look_at) * z.get<float>();
        } else {
            return refused(400, "malformed action: give \"orbit\", \"pan\", \"zoom\", \"reset\" or \"save\"");
        }
        const char* why = nullptr;
        pv::Camera check;
        if (!pv::Camera::create(c, std::max(1, scene.width), std::max(1, scene.height), &check, &why))
            return refused(422, std::string("the camera cannot go there: ") + (why ? why : ""));
        view = c;
        return ok_reply();
    }

    Outcome do_action(const json& a) {
        const std::string action = a.value("action", "");
        std::string error;
        if ((action == "save_scene" || action == "file") && a.contains("path") &&
            a["path"].is_string()) {
            const std::string why = control_character_in(a["path"].get<std::string>());
            if (!why.empty()) return refused(400, "malformed action: " + why);
        }
        if (action == "renderer") {
            RendererKind k;
            if (!a.contains("name") || !a["name"].is_string())
                return refused(400, "malformed action: \"name\" must be a text");
            if (!parse_renderer_kind(a["name"].get<std::string>(), &k, &error))
                return refused(422, error);
            kind = k;
            GetCOREInterface()->SetCurrentRendererClassID(renderer_class(kind));
            return ok_reply("renderer " + std::string(renderer_name(kind)));
        }
        if (action == "undo" || action == "redo") return undo_or_redo(action == "undo");
        if (action == "object_id") return set_object_id(a);
        if (action == "camera") return move_camera(a);
        if (action == "compare") return render_compare(a);
        if (action == "clear_override") {
            // Drops one of the scene's own shader parameters (kept so until
            // the scene is saved), so the rollout values it hid count again.
            if (!a.contains("parameter") || !a["parameter"].is_string())
                return refused(400, "malformed action: \"parameter\" must be a text");
            const std::string name = a["parameter"].get<std::string>();
            auto& ps = scene.parameters;
            const auto it = std::find_if(ps.begin(), ps.end(),
                                         [&](const auto& p) { return pv::iequal(p.first, name); });
            if (it == ps.end())
                return refused(422, "the scene sets no parameter '" + name + "'");
            const std::string cleared = it->first;
            ps.erase(it);
            return ok_reply("cleared the scene's parameter " + cleared);
        }
        if (action == "save_scene") {
            if (!a.contains("path") || !a["path"].is_string())
                return refused(400, "malformed action: \"path\" must be a text");
            std::string target;
            if (!check_save_path(a["path"].get<std::string>(), &target, &error))
                return refused(422, error);
            // The scene file the editor opened is replaced only when the
            // user said so (the page asks first, or offers another name).
            const bool overwrite = a.contains("overwrite") && a["overwrite"].is_boolean() &&
                                   a["overwrite"].get<bool>();
            std::error_code ec;
            if (!scenePath.empty() && !overwrite && fs::exists(target, ec) &&
                fs::equivalent(target, scenePath, ec))
                return refused(409, "'" + target +
                                        "' is the scene file the editor opened: confirm "
                                        "replacing it, or save under another name");
            // The opened file's text, to keep its comments and layout.
            std::string original;
            const bool haveOriginal =
                !scenePath.empty() &&
                pv::read_regular_file(scenePath, pv::kTextFileLimit, &original, &error);
            if (!maps.save_scene(target, scenePath, scene, {}, &error)) return refused(422, error);
            savedMap = shownSnapshot.map;
            const bool cameraMoved = camera_numbers(scene.camera) != camera_numbers(openedCamera);
            return ok_reply("saved the scene to " + target +
                            finish_save(haveOriginal ? &original : nullptr,
                                        cameraMoved ? &scene.camera : nullptr, scene.up, target));
        }
        if (action == "file") {
            // The file dialog's answer: an image file the user named.
            if (!a.contains("path") || !a["path"].is_string())
                return refused(400, "malformed action: \"path\" must be a text");
            const std::string path = a["path"].get<std::string>();
            if (!path.empty()) {
                std::string why;
                if (!pv::check_regular_file(path, 0, &why))
                    return refused(422, "cannot use '" + path + "': " + why);
                json b = a;
                b["path"] = fs::absolute(path).lexically_normal().string();
                if (!pv::editor::apply_dialog_action(editor, b, &error)) return refused(422, error);
                return ok_reply();
            }
        }
        if (action == "submap" && a.contains("params") && a["params"].is_object()) {
            // A bitmap's file is an image the user named: only a readable one.
            for (auto it = a["params"].begin(); it != a["params"].end(); ++it) {
                if (pv::lower(it.key()) != "filename" || !it->is_string()) continue;
                const std::string path = it->get<std::string>();
                std::string why = control_character_in(path);
                if (!why.empty()) return refused(400, "malformed action: Filename: " + why);
                pv::Image img;
                if (!pv::check_regular_file(path, 0, &why) || !pv::read_image(path, &img, &why))
                    return refused(422, "Filename: cannot use '" + path + "': " + why);
            }
        }
        if (action == "clear_file") {
            if (!a.contains("parameter") || !a["parameter"].is_string())
                return refused(400, "malformed action: \"parameter\" must be a text");
            return clear_file(a["parameter"].get<std::string>());
        }
        if (action == "reset_parameter") {
            if (!a.contains("parameter") || !a["parameter"].is_string())
                return refused(400, "malformed action: \"parameter\" must be a text");
            return reset_parameter(a["parameter"].get<std::string>());
        }
        std::string note;
        if (!pv::editor::apply_dialog_action(editor, a, &error, &note))
            return refused(error.rfind("malformed", 0) == 0 ? 400 : 422, error);
        if (action == "list" && a.value("rollout", 0) == kMainRollout &&
            a.value("control", 0) == kPresetList && a.contains("index") &&
            a["index"].is_number_integer()) {
            chosenPreset = a["index"].get<int>();
            make_baseline();
        }
        return ok_reply(note);
    }

    // Rewrites the scene just saved to target (whole or not at all): with
    // camera (the camera saved to the scene, in the file's coordinates with
    // `up` up) as its "camera", and in the layout of the opened file's text
    // (original) where the save left its members unchanged. The saved file
    // stays as written when that cannot be done. The note for the message.
    static std::string finish_save(const std::string* original, const pv::CameraDesc* camera,
                                   pv::UpAxis up, const std::string& target) {
        std::string saved, text, why, note;
        if (!pv::read_regular_file(target, pv::kTextFileLimit, &saved, &why))
            return " (as written: it cannot be read back: " + why + ")";
        text = saved;
        if (camera != nullptr) {
            nlohmann::ordered_json j;
            if (!pv::parse_json_text(saved, target, &j, &why) || !j.is_object())
                return " (without the camera: " + why + ")";
            float rows[3][3];
            pv::up_axis_rotation(up, rows);
            // File coordinates from the z-up world: the rotation's transpose.
            auto to_file = [&](float x, float y, float z) {
                return nlohmann::ordered_json::array(
                    {rows[0][0] * x + rows[1][0] * y + rows[2][0] * z,
                     rows[0][1] * x + rows[1][1] * y + rows[2][1] * z,
                     rows[0][2] * x + rows[1][2] * y + rows[2][2] * z});
            };
            nlohmann::ordered_json& c = j["camera"];
            if (!c.is_object()) c = nlohmann::ordered_json::object();
            c["position"] = to_file(camera->position.x, camera->position.y, camera->position.z);
            c["look_at"] = to_file(camera->look_at.x, camera->look_at.y, camera->look_at.z);
            c["up"] = to_file(camera->up.x, camera->up.y, camera->up.z);
            c["fov"] = camera->fov_degrees;
            text = j.dump(2) + "\n";
            saved = text;
            note = ", with the camera of the view";
        }
        int kept = 0;
        if (original != nullptr) {
            if (keep_scene_layout(*original, saved, &text, &kept))
                note += std::string(", the opened file's comments and layout kept in ") +
                        std::to_string(kept) + (kept == 1 ? " unchanged part" : " unchanged parts");
            else
                note += ", written anew: the opened file's layout could not be kept";
        }
        std::string current;
        pv::read_regular_file(target, pv::kTextFileLimit, &current, &why);
        pv::ReplacingFile file;
        if (text != current &&
            (!file.create(target, &why) || !pv::write_all(file.fd(), text.data(), text.size(), &why) ||
             !file.commit(pv::Durability::synced, &why)))
            return " (as first written: rewriting it failed: " + why + ")";
        return note.empty() ? std::string() : " (" + note.substr(2) + ")";
    }

    // The scene file the user asked to write: a .json file that is a regular
    // file or a new name in an existing folder (pv/write_target.h). *target
    // gets the absolute path.
    static bool check_save_path(const std::string& path, std::string* target, std::string* error) {
        if (path.empty()) {
            *error = "give the scene file to write";
            return false;
        }
        const fs::path p = fs::absolute(path).lexically_normal();
        if (pv::lower(p.extension().string()) != ".json") {
            *error = "cannot save the scene to '" + path + "': the file name must end in .json";
            return false;
        }
        // A regular file or a new name in an existing folder; a link is
        // followed when the scene is written, so it stays a link.
        std::string why;
        if (!pv::check_write_target(p.string(), nullptr, &why)) {
            *error = "cannot save the scene to '" + path + "': " + why;
            return false;
        }
        *target = p.string();
        return true;
    }

    // --- server's threads --------------------------------------------------

    // Runs fn on the editor's thread; answers when it is done, or when it
    // waits for the answer to a message box (the reply then shows the box).
    HttpReply run_task(std::function<Outcome()> fn) {
        auto task = std::make_shared<Task>();
        task->fn = std::move(fn);
        std::unique_lock<std::mutex> lock(m);
        if (pending)
            return HttpReply::error(
                409, "a message box waits for its answer: \"" + pending->caption + "\"");
        if (stopping) return HttpReply::error(503, "the editor is closing");
        tasks.push_back(task);
        cancel = true;
        cv.notify_all();
        const bool answered = cv.wait_for(lock, kActionWait, [&] {
            return task->done || stopping || (pending && current == task);
        });
        if (task->done) return task->reply;
        if (!answered || stopping) return HttpReply::error(503, "the editor did not answer");
        return state_reply("");
    }

    HttpReply answer_action(const json& a) {
        if (!a.contains("serial") || !a["serial"].is_number_unsigned())
            return HttpReply::error(400, "malformed action: \"serial\" must be a number");
        if (!a.contains("answer") || !a["answer"].is_string())
            return HttpReply::error(400, "malformed action: \"answer\" must be a text");
        std::unique_lock<std::mutex> lock(m);
        if (!pending || pending->serial != a["serial"].get<std::uint64_t>())
            return HttpReply::error(409, "no message box waits for this answer");
        const int code = pv::editor::answer_button(*pending, a["answer"].get<std::string>());
        if (code == 0)
            return HttpReply::error(
                400, "the message box has no button \"" + a["answer"].get<std::string>() + "\"");
        const std::uint64_t serial = pending->serial;
        std::shared_ptr<Task> task = current;
        answer = code;
        cv.notify_all();
        cv.wait_for(lock, kActionWait, [&] {
            if (stopping) return true;
            if (pending && pending->serial != serial) return true;  // the next box
            return !pending && (task == nullptr || task->done);
        });
        if (task != nullptr && task->done && !pending) return task->reply;
        return state_reply("");
    }

    HttpReply events(const pv::editor::Query& q) {
        std::uint64_t v = 0, p = 0;
        bool vs = false, ps = false;
        try {
            if (q.count("state") && q.at("state") != "-1") {
                v = std::stoull(q.at("state"));
                vs = true;
            }
            if (q.count("preview") && q.at("preview") != "-1") {
                p = std::stoull(q.at("preview"));
                ps = true;
            }
        } catch (...) {
            return HttpReply::error(400, "malformed request: state and preview must be numbers");
        }
        std::unique_lock<std::mutex> lock(m);
        cv.wait_for(lock, kEventWait,
                    [&] { return stopping || !vs || !ps || version != v || shown.serial != p; });
        return HttpReply::json({{"state", version}, {"preview", preview_json(shown)}});
    }

    HttpReply image(const pv::editor::Query& q) {
        const std::string key = (q.count("rollout") ? q.at("rollout") : "") + ":" +
                                (q.count("control") ? q.at("control") : "");
        std::lock_guard<std::mutex> lock(m);
        auto it = images.find(key);
        if (it == images.end())
            return HttpReply::error(404, "no image for rollout and control " + key);
        return HttpReply::bytes(it->second.bmp, "image/bmp");
    }

    // The A/B view's other image; ?alpha=0: the colours with alpha 1.
    HttpReply compare_image(const pv::editor::Query& q) {
        const bool alpha = !q.count("alpha") || q.at("alpha") != "0";
        std::lock_guard<std::mutex> lock(m);
        if (comparePng.empty()) return HttpReply::error(404, "nothing to compare with");
        return HttpReply::bytes(alpha ? comparePng : compareOpaquePng, "image/png");
    }

    // ?alpha=0: the colours with alpha 1.
    HttpReply preview_image(const pv::editor::Query& q) {
        const bool alpha = !q.count("alpha") || q.at("alpha") != "0";
        std::lock_guard<std::mutex> lock(m);
        if (shown.png.empty()) return HttpReply::error(404, "no preview yet");
        return HttpReply::bytes(alpha ? shown.png : shown.opaquePng, "image/png");
    }

    // ?name=ao|io|sill|mask: the layer as a grey PNG; ?object=i: object i's
    // pixels in a highlight colour.
    HttpReply layer_image(const pv::editor::Query& q) {
        std::shared_ptr<const PreviewLayers> layers;
        {
            std::lock_guard<std::mutex> lock(m);
            if (shown.layersReady()) layers = shown.layers;
        }
        if (layers == nullptr)
            return HttpReply::error(404, "the layers follow the full-size preview: not ready yet");
        std::string png, error;
        bool ok = false;
        if (q.count("object")) {
            int index = -1;
            try {
                index = std::stoi(q.at("object"));
            } catch (...) {
                return HttpReply::error(400, "malformed request: object must be a number");
            }
            ok = encode_object_png(*layers, index, &png, &error);
        } else {
            ok = encode_layer_png(*layers, q.count("name") ? q.at("name") : "", &png, &error);
        }
        if (!ok) return HttpReply::error(404, error);
        return HttpReply::bytes(std::move(png), "image/png");
    }

    // ?x=X&y=Y (pixels of the full-size image): the object there and its
    // values.
    HttpReply pick(const pv::editor::Query& q) {
        int x = 0, y = 0;
        try {
            x = std::stoi(q.count("x") ? q.at("x") : "");
            y = std::stoi(q.count("y") ? q.at("y") : "");
        } catch (...) {
            return HttpReply::error(400, "malformed request: x and y must be numbers");
        }
        std::shared_ptr<const PreviewLayers> layers;
        std::vector<std::pair<std::string, std::uint32_t>> objects;
        {
            std::lock_guard<std::mutex> lock(m);
            if (shown.layersReady()) layers = shown.layers;
            for (const json& o : published_objects) objects.emplace_back(o["name"], o["label"]);
        }
        if (layers == nullptr)
            return HttpReply::error(404, "the layers follow the full-size preview: not ready yet");
        LayerProbe p;
        std::string error;
        if (!probe_layers(*layers, x, y, &p, &error)) return HttpReply::error(422, error);
        json out = {{"x", x}, {"y", y}, {"object", nullptr}, {"mask", p.mask}};
        if (p.object >= 0 && std::size_t(p.object) < objects.size()) {
            out["object"] = p.object;
            out["name"] = objects[std::size_t(p.object)].first;
            out["label"] = objects[std::size_t(p.object)].second;
        }
        if (p.weathering) {
            out["ao"] = p.ao;
            out["io"] = p.io;
            out["sill"] = p.sill;
        }
        return HttpReply::json(out);
    }

    void register_routes() {
        server.set_page(pv::editor::editor_page());
        server.get("/api/state", [this](const pv::editor::Query&) {
            std::lock_guard<std::mutex> lock(m);
            return HttpReply::json_text(stateBody);
        });
        server.long_poll("/api/events", [this](const pv::editor::Query& q) { return events(q); });
        server.get("/api/image", [this](const pv::editor::Query& q) { return image(q); });
        server.get("/api/preview", [this](const pv::editor::Query& q) { return preview_image(q); });
        server.get("/api/layer", [this](const pv::editor::Query& q) { return layer_image(q); });
        server.get("/api/pick", [this](const pv::editor::Query& q) { return pick(q); });
        server.get("/api/compare", [this](const pv::editor::Query& q) { return compare_image(q); });
        server.post("/api/action", [this](const json& a) {
            if (!a.contains("action") || !a["action"].is_string())
                return HttpReply::error(400, "malformed action: \"action\" must be a text");
            if (a["action"] == "answer") return answer_action(a);
            return run_task([this, a] { return do_action(a); });
        });
    }
};

EditSession::EditSession() : impl_(std::make_unique<Impl>()) {}

EditSession::~EditSession() {
    stop();
    impl_->server.stop();
    impl_->editor.Close();
}

bool EditSession::open(const EditOptions& o, std::string* error) {
    Impl& d = *impl_;
    d.options = o;
    d.preview = PreviewRenderer(o.threads);
    if (!parse_renderer_kind(o.renderer, &d.kind, error)) return false;
    json sceneMaps;
    if (o.scene.empty()) {
        d.scene = pv::make_facade_scene();
    } else {
        if (!patinova_maps::load_scene_with_maps(o.scene, &d.scene, &sceneMaps, error))
            return false;
        d.scenePath = fs::absolute(o.scene).lexically_normal().string();
    }
    patinova_maps::MapOptions mo;
    mo.config_dir = o.config_dir;
    mo.plugin = o.plugin;
    if (!d.maps.prepare(mo, d.scene, sceneMaps, error, renderer_class(d.kind))) return false;
    patinova_maps::PluginBridge& bridge = d.maps.bridge();
    d.editor.SetMessageBoxAnswerer(
        [&d](const maxhost::MessageBoxView& box) { return d.answer_box(box); });
    d.editor.SetAddressOpener([&d](const std::string& url) { return d.open_address(url); });
    d.make_scene_nodes();
    d.make_baseline();
    if (!d.editor.Open(bridge.map_class(), d.maps.map(), &bridge.classes(), 0, error)) return false;
    d.submapParams = pv::editor::submap_params_json(bridge.classes(), {"Noise", "Bitmap", "Color"});
    d.savedMap = maxhost::SaveMap(d.maps.map());
    d.openedCamera = d.scene.camera;
    d.after_change();
    {
        std::lock_guard<std::mutex> lock(d.m);
        d.shown.fullWidth = d.scene.width;
        d.shown.fullHeight = d.scene.height;
    }
    d.register_routes();
    return d.server.start(o.port, error);
}

std::string EditSession::url() const {
    return impl_->server.url();
}

int EditSession::port() const {
    return impl_->server.port();
}

const std::string& EditSession::token() const {
    return impl_->server.token();
}

void EditSession::run() {
    Impl& d = *impl_;
    std::unique_lock<std::mutex> lock(d.m);
    for (;;) {
        d.cv.wait(lock, [&] {
            return d.stopping || !d.tasks.empty() || d.nextPass < kPreviewDone;
        });
        if (d.stopping) break;
        if (!d.tasks.empty()) {
            std::shared_ptr<Task> task = d.tasks.front();
            d.tasks.pop_front();
            d.current = task;
            lock.unlock();
            Outcome outcome = task->fn();
            d.after_change();
            lock.lock();
            task->reply = outcome.ok ? d.state_reply(outcome.message) : std::move(outcome.error);
            task->done = true;
            d.current = nullptr;
            d.cv.notify_all();
            continue;
        }
        // A preview pass; any new work sets the cancel flag. The scene is
        // changed on this thread only, so it takes the view's camera while
        // the pass renders.
        d.cancel = false;
        const int pass = d.nextPass;
        const std::uint64_t generation = d.generation;
        lock.unlock();
        const pv::CameraDesc sceneCamera = d.scene.camera;
        if (d.view) d.scene.camera = *d.view;
        if (pass == kLayersPass) {
            auto layers = std::make_shared<PreviewLayers>();
            bool cancelled = false;
            std::string error;
            const bool ok = d.preview.render_layers(d.scene, *d.maps.map(), d.maps.bridge(),
                                                    &d.cancel, layers.get(), &cancelled, &error);
            d.scene.camera = sceneCamera;
            lock.lock();
            if (cancelled || generation != d.generation) continue;
            PreviewState& s = d.shown;
            s.layersError = ok ? std::string() : error;
            if (ok) {
                s.layers = std::move(layers);
                s.layersGeneration = generation;
            }
            ++s.serial;
            d.nextPass = kPreviewDone;
            d.cv.notify_all();
            continue;
        }
        PreviewImage img;
        bool cancelled = false;
        std::string error;
        const bool ok = d.preview.render_pass(d.scene, *d.maps.map(), d.maps.bridge(), d.kind, pass,
                                              &d.cancel, &img, &cancelled, &error);
        d.scene.camera = sceneCamera;
        std::string png, opaquePng;
        const bool encoded = ok && encode_preview_png(img, true, &png, &error) &&
                             encode_preview_png(img, false, &opaquePng, &error);
        const bool clearHits =
            std::all_of(img.pixels.begin(), img.pixels.end(),
                        [](const pv::Color4f& c) { return c.a == 0.0f; });
        lock.lock();
        if (cancelled || generation != d.generation) continue;
        if (!encoded) {
            d.shown.error = error;
            d.nextPass = kPreviewDone;
            ++d.shown.serial;
        } else {
            PreviewState& s = d.shown;
            ++s.serial;
            s.generation = generation;
            s.pass = img.pass;
            s.passes = img.passes;
            s.width = img.width;
            s.height = img.height;
            s.fullWidth = d.scene.width;
            s.fullHeight = d.scene.height;
            s.seconds = img.seconds;
            s.renderer = renderer_name(d.kind);
            s.error.clear();
            s.data = img.data;
            s.clearHits = clearHits;
            s.png = std::move(png);
            s.opaquePng = std::move(opaquePng);
            d.nextPass = pass + 1;
        }
        d.cv.notify_all();
    }
}

void EditSession::stop() {
    Impl& d = *impl_;
    std::lock_guard<std::mutex> lock(d.m);
    d.stopping = true;
    d.cancel = true;
    d.cv.notify_all();
}

void add_edit_subcommand(CLI::App* app, EditOptions* o, bool* chosen) {
    CLI::App* edit =
        app->add_subcommand("edit",
                            "Edit the scene's weathering map in the browser: prints one address "
                            "(http://127.0.0.1:PORT/?token=...) and serves until interrupted");
    edit->add_option("scene", o->scene, "Scene file (JSON); omit for the built-in facade");
    edit->add_option("--renderer", o->renderer, "Preview renderer (can be switched in the page)")
        ->check(CLI::IsMember({"vray", "mentalray", "scanline"}))
        ->capture_default_str();
    edit->add_option("--config-dir", o->config_dir,
                     "Folder of patinova.ini and the preset files (default "
                     "$XDG_CONFIG_HOME/patinova, else ~/.config/patinova)");
    edit->add_option("--plugin", o->plugin,
                     "Plug-in file (default patinova2.dlt beside the renderer)");
    edit->add_option("--port", o->port, "Port on 127.0.0.1 (default: a free one)")
        ->check(CLI::Range(0, 65535));
    edit->add_option("--threads", o->threads, "Preview render threads (0: all)")
        ->check(CLI::Range(0, 4096));
    edit->footer(patinova_maps::guide_line("editor.md"));
    edit->callback([chosen] { *chosen = true; });
}

int run_edit(const EditOptions& options) {
    // SIGINT and SIGTERM are taken by a thread of their own, which ends the
    // session; every other thread starts with them blocked.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    EditSession session;
    std::string error;
    if (!session.open(options, &error)) {
        std::fprintf(stderr, "patinova: error: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", session.url().c_str());
    std::fflush(stdout);
    std::thread waiter([&session, signals] {
        int sig = 0;
        sigwait(&signals, &sig);
        session.stop();
    });
    session.run();
    // Wake the waiter if the session ended otherwise.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    return 0;
}

}  // namespace patinova_cli
