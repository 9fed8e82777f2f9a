/*
 * Runs the browser editor for a scene's map: open() prepares scene, map and material editor and
 * starts the server, and run() turns its caller into the editor's thread. Requests arrive on the
 * server's threads; an action is queued as a Task, which run() carries out before any preview
 * pass, and the reply to a success is built from the state that after_change() has just published.
 * The mutex m guards the queue, the published state and the preview shown, while scene, map and
 * material editor are worked on by the editor's thread without it. stop() sets a flag that ends
 * the waits on both sides.
 */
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
#include "preview_renderer.h"
#include "pv/facade_scene.h"
#include "pv/image_io.h"
#include "pv/regular_file.h"
#include "pv/text.h"
#include "pv/write_target.h"
#include "renderer_paths.h"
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

// The parameters of a map record by internal name (over all its blocks).
std::map<std::string, const json*> record_params(const json& record) {
    // The pointers lead into the record passed in, so it must outlive the map and stay unchanged.
    // emplace keeps the first value when two blocks have a parameter of the same name.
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
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8
        // names with such bytes would be refused. The position counts bytes from 1: "a", a tab and
        // "b" give U+0009 at position 2.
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
    // Run with m released, because it may publish or wait for a message box, both of which take m.
    // reply and done are written with m held.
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
};

json preview_json(const PreviewState& p) {
    return {{"serial", p.serial},       {"generation", p.generation},
            {"pass", p.pass},           {"passes", p.passes},
            {"width", p.width},         {"height", p.height},
            {"fullWidth", p.fullWidth}, {"fullHeight", p.fullHeight},
            {"seconds", p.seconds},     {"renderer", p.renderer},
            {"data", p.data},           {"clearHits", p.clearHits},
            {"error", p.error}};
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
    // The task run() is working on, null between tasks. run_task compares it with its own to know
    // that an open message box came from that task.
    std::shared_ptr<Task> current;
    // Atomic because render_pass is given its address and runs with m released, while other
    // threads may set it.
    std::atomic<bool> cancel{false};
    bool stopping = false;
    std::string stateText;  // published state without its version
    std::string stateBody;  // the same with the version
    std::uint64_t version = 0;
    pv::editor::ControlImages images;
    std::optional<maxhost::MessageBoxView> pending;
    // 0 means no answer yet, so no button may have the code 0.
    int answer = 0;
    std::deque<json> opened;  // addresses for the page to open: {"serial", "url"}
    std::uint64_t openedSerial = 0;
    PreviewState shown;
    // Preview work, guarded by m as well.
    std::uint64_t generation = 0;
    // The pass run() renders next; PreviewRenderer::kPasses means the preview is finished or has
    // failed, and run() then sleeps until a task or a stop.
    int nextPass = 0;

    // Editor's thread only.
    std::string fingerprint;
    pv::editor::ControlImages workImages;

    // Undo and redo: what the user can change (the map, the objects' IDs,
    // the scene's parameters) before each change, for as long as the editor
    // runs. The renderer switch is a view, not a change.
    struct Snapshot {
        json map;
        std::vector<std::uint32_t> labels;
        std::vector<std::pair<std::string, std::string>> parameters;
        int preset = -1;  // the preset chosen last (-1: none), what changes are measured from
        // The preset is not part of it, so a preset choice that alters no value adds no undo step.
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
        // Works on a new map, not on the edited one. If none can be made the baseline is null:
        // then nothing counts as changed and reset_parameter refuses every name. A preset that
        // fails to apply is not reported; the baseline is then the map as that call left it.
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
        // Compares the shown snapshot, not the live map, so after_change() has to store the new
        // snapshot before it publishes. The value listed is the one to go back to: with 0.5 in the
        // baseline and 0.8 on the map, the entry has 0.5.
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
        // Changes the value in a full snapshot and restores that, so a reset takes the same path
        // as undo; after_change() then sees a different key and records the step.
        Snapshot s = snapshot();
        json* slot = nullptr;
        for (json& b : s.map["blocks"])
            if (b.contains("params") && b["params"].contains(name)) slot = &b["params"][name];
        if (from == base.end() || slot == nullptr)
            return refused(422, "the map has no parameter '" + name + "'");
        if (*slot == *from->second) return ok_reply(name + ": already the value it is measured from");
        *slot = *from->second;
        std::string error;
        if (!restore(s, &error)) return refused(500, "cannot reset " + name + ": " + error);
        return ok_reply(name + ": reset");
    }

    Snapshot snapshot() const {
        // Labels are taken from scene.objects, not from the host's nodes, so read_scene_nodes()
        // must have run first if a rollout changed the IDs.
        Snapshot s;
        s.map = maxhost::SaveMap(maps.map());
        for (const pv::SceneObject& o : scene.objects) s.labels.push_back(o.label);
        s.parameters = scene.parameters;
        s.preset = chosenPreset;
        // With labels 1 and 3 and a parameter a set to 2, the key is the map's text followed by
        // ",1,3,a=2".
        s.key = s.map.dump();
        for (std::uint32_t l : s.labels) s.key += "," + std::to_string(l);
        for (const auto& [name, value] : s.parameters) s.key += "," + name + "=" + value;
        return s;
    }

    // Puts back an earlier state: the map is loaded from its record and the
    // material editor opened on it again, as the host does for a loaded scene.
    bool restore(const Snapshot& s, std::string* error) {
        std::vector<std::string> warnings;
        // Loading comes first, so a record that cannot be loaded leaves the session as it was. The
        // editor is closed before adopt() replaces the map it is open on.
        Texmap* map = maps.bridge().load_map(s.map, &warnings, error);
        if (map == nullptr) return false;
        editor.Close();
        maps.adopt(map);
        for (std::size_t i = 0; i < scene.objects.size() && i < s.labels.size(); ++i)
            scene.objects[i].label = s.labels[i];
        scene.parameters = s.parameters;
        if (s.preset != chosenPreset) {
            chosenPreset = s.preset;
            make_baseline();
        }
        // The nodes must get the restored IDs, or read_scene_nodes() in after_change() would copy
        // the old ones back over the labels.
        make_scene_nodes();
        patinova_maps::PluginBridge& bridge = maps.bridge();
        return editor.Open(bridge.map_class(), maps.map(), &bridge.classes(), 0, error);
    }

    Outcome undo_or_redo(bool undo) {
        // from gives the state to go to, to receives the one being left. With A and B on the undo
        // stack and C shown, an undo restores B, leaves A for the next undo and puts C on the redo
        // stack.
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
        // after_change() runs next and would otherwise take this for a new change, push it on the
        // undo stack and clear the redo stack.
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
        json objects = json::array();
        for (const pv::SceneObject& o : scene.objects)
            objects.push_back({{"name", o.name}, {"label", o.label}});
        s["objects"] = std::move(objects);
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
        s.erase("version");
        std::string text = s.dump();
        // The version grows only when the text differs, so publishing the same state again does
        // not end a page's wait in events(). For the text {"a":1} and version 3 the body becomes
        // {"a":1,"version":3}.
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
        return HttpReply::bytes(
            "{\"message\":" + json(message).dump() + ",\"state\":" + stateBody + "}",
            "application/json");
    }

    // The scene's objects as the host's scene nodes, in scene order: what
    // the object-ID pass of the streak style rollout works on.
    void make_scene_nodes() {
        Interface* core = GetCOREInterface();
        // Old nodes go first: read_scene_nodes() pairs nodes with objects by index, so the list
        // must start out with the scene's objects and nothing else.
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
        // The order matters: the IDs come back from the nodes first so that the snapshot holds
        // them, and the snapshot is stored before publish() reads it for the changed list.
        // publish() locks m itself, so the lock below is taken only after it.
        read_scene_nodes();
        Snapshot now = snapshot();
        // The key is still empty on the first call, from open(), which therefore leaves no undo
        // step. A new change drops the redo states, since they no longer follow from what is
        // shown.
        if (!shownSnapshot.key.empty() && now.key != shownSnapshot.key && !restoring) {
            undoStack.push_back(std::move(shownSnapshot));
            redoStack.clear();
        }
        restoring = false;
        std::string print = now.key + "," + renderer_name(kind);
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

    // Blocks the editor's thread, which must not hold m, until the page answers or the session
    // stops. The first publish shows the box to the page and wakes run_task, which then replies
    // without waiting for the task's end; the second takes the box away and lets answer_action
    // look at the result.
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
            // When the session stops without an answer, a box with only an OK button counts as
            // confirmed and any other as cancelled.
            a = answer != 0 ? answer
                            : (box.buttons == maxhost::MessageBoxButtons::Ok ? IDOK : IDCANCEL);
            pending.reset();
            answer = 0;
        }
        publish();
        return a;
    }

    bool open_address(const std::string& url) {
        // Only the test uses lower case; the address is passed on as given and reaches the page's
        // state with the next publish(). Serials go on growing as old entries are dropped: the
        // 17th address removes serial 1 and leaves 2 to 17.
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

    Outcome do_action(const json& a) {
        // Runs as a task on the editor's thread. Actions that concern the session as a whole are
        // handled here and return; the others go to apply_dialog_action, after a check of the file
        // where they name one. after_change() follows in run(), so no branch records an undo step
        // or publishes the result by itself.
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
            // equivalent() compares the files themselves, so a link or another spelling of the
            // path is also recognised as the opened scene.
            if (!scenePath.empty() && !overwrite && fs::exists(target, ec) &&
                fs::equivalent(target, scenePath, ec))
                return refused(409, "'" + target +
                                        "' is the scene file the editor opened: confirm "
                                        "replacing it, or save under another name");
            if (!maps.save_scene(target, scenePath, scene, {}, &error)) return refused(422, error);
            return ok_reply("saved the scene to " + target);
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
                // The path is made absolute, so the name does not hang on the working folder: with
                // /work as that folder, "maps/../a.bmp" becomes "/work/a.bmp".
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
                // The image is read in full only to learn that it can be read; the pixels are
                // dropped and the action goes on to apply_dialog_action with its path as given.
                pv::Image img;
                if (!pv::check_regular_file(path, 0, &why) || !pv::read_image(path, &img, &why))
                    return refused(422, "Filename: cannot use '" + path + "': " + why);
            }
        }
        if (action == "reset_parameter") {
            if (!a.contains("parameter") || !a["parameter"].is_string())
                return refused(400, "malformed action: \"parameter\" must be a text");
            return reset_parameter(a["parameter"].get<std::string>());
        }
        // The status depends on the wording: an error that starts with "malformed" is answered
        // with 400, any other with 422. Texts from apply_dialog_action must keep that prefix.
        std::string note;
        if (!pv::editor::apply_dialog_action(editor, a, &error, &note))
            return refused(error.rfind("malformed", 0) == 0 ? 400 : 422, error);
        // Reached only once the dialog has taken the choice, so a refused one leaves the baseline
        // alone. From here on changes are measured from this preset.
        if (action == "list" && a.value("rollout", 0) == kMainRollout &&
            a.value("control", 0) == kPresetList && a.contains("index") &&
            a["index"].is_number_integer()) {
            chosenPreset = a["index"].get<int>();
            make_baseline();
        }
        return ok_reply(note);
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
        // Shared, because this thread may give up after kActionWait while the queue or run() still
        // holds the task.
        auto task = std::make_shared<Task>();
        task->fn = std::move(fn);
        std::unique_lock<std::mutex> lock(m);
        // While a box is open the editor's thread is blocked in answer_box(), so a new task could
        // not start; the box has to be answered first.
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
        // done is tested first, so a finished task gives its own reply even when the session is
        // stopping. The last return is for a box opened by this task: the state carries the box,
        // and the task's result comes through answer_action.
        if (task->done) return task->reply;
        if (!answered || stopping) return HttpReply::error(503, "the editor did not answer");
        return state_reply("");
    }

    // Handled on the server's thread and not as a task, because the editor's thread is the one
    // waiting for the answer.
    HttpReply answer_action(const json& a) {
        if (!a.contains("serial") || !a["serial"].is_number_unsigned())
            return HttpReply::error(400, "malformed action: \"serial\" must be a number");
        if (!a.contains("answer") || !a["answer"].is_string())
            return HttpReply::error(400, "malformed action: \"answer\" must be a text");
        std::unique_lock<std::mutex> lock(m);
        // The serial ties the answer to one box, so a late answer to an earlier box is refused and
        // does not press a button on the current one.
        if (!pending || pending->serial != a["serial"].get<std::uint64_t>())
            return HttpReply::error(409, "no message box waits for this answer");
        const int code = pv::editor::answer_button(*pending, a["answer"].get<std::string>());
        if (code == 0)
            return HttpReply::error(
                400, "the message box has no button \"" + a["answer"].get<std::string>() + "\"");
        const std::uint64_t serial = pending->serial;
        // Kept here because run() clears current when the task is finished, and its reply is still
        // needed then.
        std::shared_ptr<Task> task = current;
        answer = code;
        cv.notify_all();
        // Waits for the task to end, or for it to open another box, recognised by its serial,
        // which the state reply then shows.
        cv.wait_for(lock, kActionWait, [&] {
            if (stopping) return true;
            if (pending && pending->serial != serial) return true;  // the next box
            return !pending && (task == nullptr || task->done);
        });
        if (task != nullptr && task->done && !pending) return task->reply;
        return state_reply("");
    }

    HttpReply events(const pv::editor::Query& q) {
        // A missing number or -1 means the page knows nothing yet and is answered at once. With
        // state=4 and preview=7 the request waits until the version is no longer 4 or the serial
        // no longer 7. The test is for a difference, not for a larger number, so a page whose
        // numbers are ahead of this session's is also answered at once.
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

    // ?alpha=0: the colours with alpha 1.
    HttpReply preview_image(const pv::editor::Query& q) {
        const bool alpha = !q.count("alpha") || q.at("alpha") != "0";
        std::lock_guard<std::mutex> lock(m);
        if (shown.png.empty()) return HttpReply::error(404, "no preview yet");
        return HttpReply::bytes(alpha ? shown.png : shown.opaquePng, "image/png");
    }

    void register_routes() {
        server.set_page(pv::editor::editor_page());
        server.get("/api/state", [this](const pv::editor::Query&) {
            std::lock_guard<std::mutex> lock(m);
            return HttpReply::bytes(stateBody, "application/json");
        });
        server.long_poll("/api/events", [this](const pv::editor::Query& q) { return events(q); });
        server.get("/api/image", [this](const pv::editor::Query& q) { return image(q); });
        server.get("/api/preview", [this](const pv::editor::Query& q) { return preview_image(q); });
        server.post("/api/action", [this](const json& a) {
            if (!a.contains("action") || !a["action"].is_string())
                return HttpReply::error(400, "malformed action: \"action\" must be a text");
            if (a["action"] == "answer") return answer_action(a);
            // The action is captured by copy, since the task can outlast the request that brought
            // it.
            return run_task([this, a] { return do_action(a); });
        });
    }
};

EditSession::EditSession() : impl_(std::make_unique<Impl>()) {}

EditSession::~EditSession() {
    // Stopping the session first wakes the handlers that wait on cv, so that they do not sit out
    // their time while the server is being stopped.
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
    // The steps from here on have to precede after_change(): it reads the IDs back from the nodes,
    // compares with the baseline and publishes what the editor shows.
    d.make_scene_nodes();
    d.make_baseline();
    if (!d.editor.Open(bridge.map_class(), d.maps.map(), &bridge.classes(), 0, error)) return false;
    d.submapParams = pv::editor::submap_params_json(bridge.classes(), {"Noise", "Bitmap", "Color"});
    // Publishes the first state, so /api/state has a body before the server starts.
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
    // The loop holds m except while a task or a render pass runs. Tasks come first, and a pass is
    // rendered only when none waits. The calling thread serves as the editor's thread until stop()
    // ends the loop.
    Impl& d = *impl_;
    std::unique_lock<std::mutex> lock(d.m);
    for (;;) {
        d.cv.wait(lock, [&] {
            return d.stopping || !d.tasks.empty() || d.nextPass < PreviewRenderer::kPasses;
        });
        if (d.stopping) break;
        if (!d.tasks.empty()) {
            std::shared_ptr<Task> task = d.tasks.front();
            d.tasks.pop_front();
            d.current = task;
            lock.unlock();
            Outcome outcome = task->fn();
            // Done before the reply is built, and after a refusal too, so that the published state
            // is the one the task left.
            d.after_change();
            lock.lock();
            task->reply = outcome.ok ? d.state_reply(outcome.message) : std::move(outcome.error);
            task->done = true;
            d.current = nullptr;
            d.cv.notify_all();
            continue;
        }
        // A preview pass; any new work sets the cancel flag.
        d.cancel = false;
        // The flag is cleared under m with the queue known to be empty. run_task queues its task
        // and sets the flag under m as well, so a task that comes later cannot have its request to
        // cancel wiped out here.
        const int pass = d.nextPass;
        const std::uint64_t generation = d.generation;
        lock.unlock();
        PreviewImage img;
        bool cancelled = false;
        std::string error;
        // Rendered with m released so that requests are still served; scene and map stay as they
        // are meanwhile, because tasks change them on this same thread.
        const bool ok = d.preview.render_pass(d.scene, *d.maps.map(), d.maps.bridge(), d.kind, pass,
                                              &d.cancel, &img, &cancelled, &error);
        std::string png, opaquePng;
        const bool encoded = ok && encode_preview_png(img, true, &png, &error) &&
                             encode_preview_png(img, false, &opaquePng, &error);
        const bool clearHits =
            std::all_of(img.pixels.begin(), img.pixels.end(),
                        [](const pv::Color4f& c) { return c.a == 0.0f; });
        lock.lock();
        // A cancelled pass leaves nextPass as it was, so the same pass is rendered again once the
        // tasks are done, unless a change has set it back to 0.
        if (cancelled || generation != d.generation) continue;
        if (!encoded) {
            // Moving nextPass to the end stops the rendering until the next change; otherwise the
            // loop would try the failing pass again without pause. The new serial brings the error
            // to a page waiting in events().
            d.shown.error = error;
            d.nextPass = PreviewRenderer::kPasses;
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
    // Sets the flags and wakes every wait on cv, but does not wait for run() to end; a second call
    // changes nothing. run() leaves its loop once the task or pass in hand has returned.
    Impl& d = *impl_;
    std::lock_guard<std::mutex> lock(d.m);
    d.stopping = true;
    d.cancel = true;
    d.cv.notify_all();
}

void add_edit_subcommand(CLI::App* app, EditOptions* o, bool* chosen) {
    // o and chosen are bound by address and filled in while the command line is parsed, so both
    // must live until then. The callback only notes that the subcommand was given; the session
    // itself is started by run_edit.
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
    // This must come before open(), because new threads inherit the mask of the thread that starts
    // them. A signal that arrives during open() stays pending until the waiter takes it.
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
    // Without that signal a waiter still in sigwait() would not return, and neither would this
    // join. The join comes before session is destroyed, because the waiter uses it.
    waiter.join();
    return 0;
}

}  // namespace patinova_cli
