// `patinova render`: prepares the scene, renders with the mental ray stand-in,
// writes the image (and the "patinova" framebuffer beside it for output modes
// 3 and 4) and prints where. Returns the process exit code.
//
// Thread safety: main thread only.
#pragma once

#include <string>
#include <vector>

#include "cli_options.h"
#include "pv/pixel_window.h"
#include "pv/scene_description.h"

namespace patinova_cli {

int run_render(const RenderOptions& options);

enum class RendererKind;
enum class Layer;
// --layers and --colorspace against the output file and the renderer: the
// layers parsed; false with a text naming what cannot be written.
bool check_output_options(const RenderOptions& options, RendererKind kind,
                          std::vector<Layer>* layers, std::string* error);

// The frame a render shades, from the options, on every renderer path:
// --preview halves the image's width and height (at least 1 pixel each);
// --region (in pixels of the frame without --preview; with it, scaled down
// with the frame and rounded outward) must lie inside the frame. window
// receives the region (empty without one). False with a text naming the
// region and the frame otherwise.
bool plan_frame(const RenderOptions& options, pv::SceneDescription* scene, pv::PixelWindow* window,
                std::string* error);

// The renders one command makes, in order: the region and output of
// --region and -o, then each --next-region "x0,y0,x1,y1=OUTPUT" with its own
// region and output and every other option the same. False with a text
// naming the option when one is malformed, or with --preview (which would
// scale the regions). The command checks every region and output before it
// renders; the shader library's path renders the smallest window holding
// all regions once and cuts each region's images from it, the map path
// renders the regions in turn. When writing a later one fails, the images of
// those before it stay (each one whole).
bool tile_renders(const RenderOptions& options, std::vector<RenderOptions>* renders,
                  std::string* error);

// The weathering's probe sample count for --preview: a quarter, at least 4
// (never more than samples).
int preview_probe_samples(int samples);

// Eye samples per pixel the render takes: 1 with --preview.
int eye_samples(const RenderOptions& options);

// "out/img.png" -> "out/img.patinova.png": where the framebuffer goes.
std::string framebuffer_path(const std::string& output, const std::string& buffer);

}  // namespace patinova_cli
