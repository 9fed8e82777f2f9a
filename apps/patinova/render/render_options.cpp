/*
 * Declares the render sub-command and binds its options to the fields of one RenderOptions record,
 * which CLI11 fills during the parse. Some values are checked or turned into enums right there;
 * others stay text that is interpreted once the scene is known. register_render owns the record
 * and, when the sub-command is chosen, stores a closure in *run, so rendering starts only when the
 * caller invokes that closure.
 */
#include "render_options.h"

#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "enum_choice.h"
#include "guide_page.h"
#include "pv/pixel_window.h"
#include "render_command.h"

namespace patinova_cli {

// CLI11 keeps references to the fields of *o and writes them while parsing. An option that is not
// given leaves its field alone, which is how 0 or an empty text comes to mean "not asked for".
CLI::App* add_render_options(CLI::App& app, RenderOptions* o) {
    CLI::App* render =
        app.add_subcommand("render", "Render a scene (the built-in facade without one)");
    render->add_option("scene", o->scene,
                       "Scene file (JSON) or a mesh file (glTF, OBJ, FBX, ...); omit for the "
                       "built-in facade");
    // capture_default_str copies the field's present value into the help text, so the record must
    // hold its defaults before this call.
    render->add_option("-o,--output", o->output, "Output image (.png 8-bit or .exr float)")
        ->capture_default_str();
    // A vector field gathers repeated uses in the order given.
    render->add_option("--set", o->sets,
                       "Shader parameter \"Name=value\" (repeatable), e.g. \"Iradius=40\", "
                       "\"Samples=64\" (1 to 1024), \"Flags=AO+IO\", "
                       "\"Streak Map=@noise3d(Size=20)\"");
    render->add_option("--threads", o->threads, "Render threads (0: all)")
        ->check(CLI::Range(0, 4096));
    render->add_option("--samples", o->samples, "Eye samples per pixel (1 to 4096)")
        ->check(CLI::Range(1, 4096))
        ->capture_default_str();
    render->add_option("--rain", o->rain, "Rain drops to emit (attaches rainEmitter and rain_out)")
        ->check(CLI::Range(0, 100000000));
    // This text and the direction's are stored as typed; the parser checks neither.
    render->add_option("--rain-box", o->rain_box,
                       "Ground rectangle and height the rain falls from: X0,Y0,X1,Y1[,HEIGHT] "
                       "in scene units (default: fitted to the scene)");
    render->add_option("--rain-dir", o->rain_dir,
                       "Direction the rain falls along: X,Y,Z in the scene's axes (default: "
                       "straight down)");
    // The range starts at 1, so a 0 left in the record means that the option is absent and the
    // scene's size holds.
    render->add_option("--width", o->width, "Image width (overrides the scene)")
        ->check(CLI::Range(1, 65536));
    render->add_option("--height", o->height, "Image height (overrides the scene)")
        ->check(CLI::Range(1, 65536));
    render->add_option("--shader-lib", o->shader_library,
                       "Shader library file (default: patinova2_mr.so beside the renderer)");
    // The transform swaps the word for its enum value before it reaches the field, and an unlisted
    // word fails the parse. default_str changes only the help text, so "auto" has to agree with
    // the initial value in RenderOptions.
    render
        ->add_option("--shading", o->shading,
                     "lit: shader colour under a sun with shadows; flat: the shader colour "
                     "itself; auto: lit except for false-colour output (useFile 2, 4)")
        ->transform(enum_choice<Shading>(
            {{"auto", Shading::automatic}, {"lit", Shading::lit}, {"flat", Shading::flat}}))
        ->type_name("TEXT")
        ->default_str("auto");
    // Here too the "mentalray" shown in the help must agree with the record's initial value.
    render
        ->add_option("--renderer", o->renderer,
                     "vray: the map evaluates itself (probe passes, adaptive sampler, reuse "
                     "image, \"vrayextratex\" element in reuse modes 3 and 4); mentalray: the "
                     "shader library's Patinova2; scanline: any other renderer (the fixed "
                     "0.7/0.3 blend, flat)")
        ->transform(enum_choice<RendererKind>({{"vray", RendererKind::vray},
                                               {"mentalray", RendererKind::mentalray},
                                               {"scanline", RendererKind::scanline}}))
        ->type_name("TEXT")
        ->default_str("mentalray");
    render
        ->add_option("--region", o->region,
                     "Render only the pixels x0 <= x < x1, y0 <= y < y1 of the frame (0,0 is "
                     "the top left; x1, y1 excluded), with the values of the whole render; "
                     "the image holds the region as its data window")
        ->type_name("x0,y0,x1,y1")
        ->check(CLI::Validator(
            [](std::string& text) {
                // The parsed window is dropped: an empty string tells CLI11 that the text is
                // accepted, another one is the error it shows. The record keeps the text, because
                // the frame's size is not known yet and the region cannot be compared with it
                // here.
                pv::PixelWindow w;
                std::string error;
                return pv::parse_pixel_window(text, &w, &error) ? std::string() : error;
            },
            "x0,y0,x1,y1"));
    // No validator runs on these texts; run_map_renderer has tile_renders take them apart before
    // the first region is rendered.
    render
        ->add_option("--next-region", o->next_regions,
                     "After the image of -o and --region, render this region too, into its own "
                     "image, from the same loaded scene (repeatable; what farm tasks run)")
        ->type_name("x0,y0,x1,y1=OUTPUT");
    render->add_flag("--preview", o->preview,
                     "Fast look: half the width and height, one eye sample per pixel, a "
                     "quarter of the weathering's probe samples (at least 4)");
    render
        ->add_option("--layers", o->layers,
                     "Compositing layers in the .exr beside the beauty, in one render: ao, io, "
                     "sill, mask, depth, normal, objectid, rain, crypto_object, crypto_material "
                     "(cryptomatte: both) (channels ao.R, N.X, Z, CryptoObject00.R, ...)")
        ->type_name("LAYER,...");
    // No default is shown as a value, because it depends on what the image holds; an absent option
    // leaves Colorspace::automatic for later code to resolve.
    render
        ->add_option("--colorspace", o->colorspace,
                     "PNG transfer curve: srgb (the default for colour images) or linear (the "
                     "default for false-colour values); EXR is always linear")
        ->transform(
            enum_choice<Colorspace>({{"srgb", Colorspace::srgb}, {"linear", Colorspace::linear}}))
        ->type_name("TEXT");
    patinova_maps::add_map_options(render, &o->maps, true);
    // progress starts true and a plain flag would set it to true again, so a callback clears it.
    render->add_flag_callback(
        "--no-progress", [o] { o->progress = false; }, "No progress bar");
    render->add_flag("--progress-lines", o->progress_lines,
                     "Progress as plain lines on standard error (\"patinova: progress: rendering "
                     "42%\"), for programs that run patinova");
    render->footer(patinova_maps::usage_footer("rendering.md"));
    return render;
}

CLI::App* register_render(CLI::App& app, CommandRun* run) {
    auto options = std::make_shared<RenderOptions>();
    CLI::App* render = add_render_options(app, options.get());
    // Both closures share ownership of the record, so it outlives this function and lasts as long
    // as either closure does. The callback writes through run during the parse, so the object it
    // points to must still exist then.
    render->callback([options, run] { *run = [options] { return run_render(*options); }; });
    return render;
}

}  // namespace patinova_cli
