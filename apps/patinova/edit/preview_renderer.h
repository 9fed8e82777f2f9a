// The editor's live preview: the scene with the edited map, rendered through
// one of the three renderer paths as `patinova render` renders it, in passes
// from coarse to fine (an eighth, a quarter, then the full image size), so a
// first image appears at once after a change and the full image follows.
//
// A pass renders the same camera at a smaller image size; only the last pass
// is the image `patinova render` writes for the same scene, map and renderer
// (one sample per pixel, all threads, shading "auto"). Every pass can be
// cancelled through a flag that any thread may set; the pass then stops
// within one pixel row (one tile under mental ray) and reports "cancelled".
//
// Thread safety: main thread only (the host's thread: a pass reads the map
// and runs its Update); the renderers use their own worker threads.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "pv/film.h"
#include "preview_layers.h"
#include "pv/scene_description.h"
#include "renderer_paths.h"

class Texmap;

namespace patinova_maps {
class PluginBridge;
}

namespace patinova_cli {

struct PreviewImage {
    int pass = 0;  // 1-based
    int passes = 0;
    int width = 0, height = 0;
    std::vector<pv::Color4f> pixels;  // rows top-down
    double seconds = 0.0;             // the pass alone
    // Values rather than colours (the false colours of useFile / ReuseMode
    // 2): written linear, as `patinova render` writes their PNG.
    bool data = false;
};

// The preview as `patinova render` writes its default PNG: the same encoder,
// the float colours through the same sRGB curve (linear for data), 8 bits
// once at the end, alpha as rendered. with_alpha false: alpha 1 everywhere,
// colours unchanged (for viewing colours whose alpha is 0). False with a
// text when the image cannot be encoded.
bool encode_preview_png(const PreviewImage& image, bool with_alpha, std::string* png,
                        std::string* error);

class PreviewRenderer {
  public:
    static constexpr int kPasses = 4;
    // Image size divisor of pass p (0-based): 8, 4, 1, 1.
    static int divisor(int pass);
    // Eye samples per pixel of pass p: 1 until the last pass, which has as
    // many as `patinova render` takes by default, so the finished preview
    // is the image a render of the saved scene delivers.
    static int eye_samples(int pass);

    // threads 0: all hardware threads.
    explicit PreviewRenderer(int threads = 0) : threads_(threads) {}

    // Renders pass `pass` (0-based) of scene with map. False with a text on
    // failure; with "cancelled" (and *cancelled true) when cancel was set.
    bool render_pass(const pv::SceneDescription& scene, Texmap& map,
                     patinova_maps::PluginBridge& bridge, RendererKind kind, int pass,
                     const std::atomic<bool>* cancel, PreviewImage* out, bool* cancelled,
                     std::string* error);

    // The layers behind the full-size image (preview_layers.h), always
    // through the mental ray path, whichever renderer draws the preview:
    // its weathering values are the map's, and its eye rays name the
    // objects. Cancelled as render_pass is.
    bool render_layers(const pv::SceneDescription& scene, Texmap& map,
                       patinova_maps::PluginBridge& bridge, const std::atomic<bool>* cancel,
                       PreviewLayers* out, bool* cancelled, std::string* error);

  private:
    int threads_;
};

}  // namespace patinova_cli
