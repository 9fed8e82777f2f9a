// `patinova edit`: the weathering map of a scene in the host's material
// editor, shown in the browser.
//
// The session loads the plug-in, takes the scene's first map (or makes a new
// one, with the creation defaults, for a scene without maps or the built-in
// facade) and opens the host's material editor on it: the six rollouts with
// the plug-in's own dialog procedures. The editor server (loopback only,
// session token) serves the page, which draws the rollouts and sends the
// user's actions back; they reach the map exactly as the host's controls
// would deliver them. After every change the preview is rendered again
// through the chosen renderer path, coarse first, then finer; a change
// cancels the pass in flight.
//
// API of the page (besides the actions of dialog_view.h):
//   GET  /api/state            the whole state (rollouts, message box, objects,
//                              renderer, preview information)
//   GET  /api/events?state=V&preview=P
//                              waits (up to 20 s) until the state version is
//                              not V or the preview serial not P, then answers
//                              {"state": version, "preview": {...}}
//   GET  /api/preview[?alpha=0] the newest preview image: the PNG that
//                              `patinova render` writes of it (sRGB colours,
//                              alpha as rendered); alpha=0: alpha 1 everywhere
//   GET  /api/layer?name=ao|io|sill|mask
//                              a layer behind the full image (grey PNG);
//                              ?object=i: object i outlined (PNG over it)
//   GET  /api/pick?x=X&y=Y     the object at that pixel and its values
//   GET  /api/image?rollout=R&control=C
//                              the image of custom image control C (BMP)
//   POST /api/action           {"action": ..., ...}; also
//                              {"action": "answer", "serial": n, "answer": "ok"}
//                              {"action": "renderer", "name": "vray"}
//                              {"action": "save_scene", "path": "/x/scene.json"}
//                              (the scene file it opened: 409 unless
//                              "overwrite": true)
//                              {"action": "reset_parameter", "parameter": "Radius"}
//                              puts a parameter back to the value it has
//                              after the preset chosen last (a new map's
//                              start value before any), as listed in the
//                              state's "changed"
//                              {"action": "clear_file", "parameter": "reuseFile"}
//                              empties a file button's file name
//                              {"action": "object_id", "index": i, "label": n}
//                              {"action": "camera", "orbit": [yaw, pitch]}
//                              (or "pan": [x, y], "zoom": f, "reset": true):
//                              the preview's view, not a change of the scene
//                              {"action": "compare", "against": "saved"}
//                              (or "preset" with "index": n, or "off"): the
//                              other image of the A/B view, GET /api/compare
//                              {"action": "undo"} / {"action": "redo"}
//                              {"action": "clear_override", "parameter": "Iradius"}
//                              The reply is {"state": {...}, "message": text}
//                              or {"error": text} (400 malformed, 409 while a
//                              message box waits, 422 refused by the editor).
//
// Everything that touches the map runs on the thread that calls run() (the
// host's user-interface thread); the server's threads only queue work for it
// and read what it published.
//
// Thread safety: open() and run() on one thread; stop() and the server's
// handlers from any thread.
#pragma once

#include <memory>
#include <string>

namespace CLI {
class App;
}

namespace patinova_cli {

struct EditOptions {
    std::string scene;                   // empty: the built-in facade
    std::string renderer = "mentalray";  // mentalray, vray, scanline
    std::string config_dir;              // empty: the host's configuration directory
    std::string plugin;                  // empty: patinova2.dlt beside the renderer
    int port = 0;                        // 0: a free port
    int threads = 0;                     // preview render threads; 0: all
};

class EditSession {
  public:
    EditSession();
    ~EditSession();
    EditSession(const EditSession&) = delete;
    EditSession& operator=(const EditSession&) = delete;

    // Loads everything and starts the server. False with a text on failure.
    bool open(const EditOptions& options, std::string* error);
    // http://127.0.0.1:PORT/?token=...
    std::string url() const;
    int port() const;
    const std::string& token() const;

    // Serves until stop(): runs the editor's work and the preview passes.
    void run();
    void stop();

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

// The subcommand `edit` with its options; *chosen becomes true when it is
// the command given.
void add_edit_subcommand(CLI::App* app, EditOptions* options, bool* chosen);

// The whole command: open, print the address, serve until SIGINT or SIGTERM.
int run_edit(const EditOptions& options);

}  // namespace patinova_cli
