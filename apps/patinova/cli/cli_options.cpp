#include "cli_options.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "bake_command.h"
#include "exit_status.h"
#include "guide_page.h"
#include "name_suggestions.h"
#include "pv/mr_declaration.h"
#include "pv/pixel_window.h"

namespace patinova_cli {

namespace {

using patinova_maps::kExitUsage;

int usage_error(const std::string& text) {
    return patinova_maps::report_error(
        kExitUsage, text + " (patinova help lists the commands; usage errors exit with 2)");
}

bool is_option(const char* arg) {
    return arg[0] == '-';
}

std::vector<std::string> command_names(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* sub : app.get_subcommands({})) names.push_back(sub->get_name());
    return names;
}

// A command word that is not one of app's commands: an error naming the
// closest ones. "" when the word is a command.
std::string unknown_command(const CLI::App& app, const std::string& prefix,
                            const std::string& word) {
    std::vector<std::string> names = command_names(app);
    if (std::find(names.begin(), names.end(), word) != names.end()) return std::string();
    for (std::string& n : names) n = prefix + n;
    return "unknown command '" + prefix + word + "'" +
           patinova_maps::did_you_mean(prefix + word, names);
}

// Every command with one line each: "defaults save", "defaults reset", ...
std::string command_list(const CLI::App& app, const std::string& footer) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const CLI::App* sub : app.get_subcommands({})) {
        const std::vector<const CLI::App*> nested = sub->get_subcommands({});
        if (nested.empty()) rows.push_back({sub->get_name(), sub->get_description()});
        for (const CLI::App* n : nested)
            rows.push_back({sub->get_name() + " " + n->get_name(), n->get_description()});
    }
    std::size_t width = 0;
    for (const auto& r : rows) width = std::max(width, r.first.size());
    std::string text = "Usage: patinova COMMAND [OPTIONS]\n\nCommands:\n";
    for (const auto& r : rows)
        text += "  " + r.first + std::string(width + 2 - r.first.size(), ' ') + r.second + "\n";
    text += "\n'patinova help COMMAND' or 'patinova COMMAND --help' shows a command's usage.\n";
    return text + footer + "\n";
}

}  // namespace

int parse_command_line(int argc, char** argv, RenderOptions* o) {
    CLI::App app{"Patinova: procedural weathering for architectural rendering", "patinova"};
    app.require_subcommand(1);
    CLI::App* render =
        app.add_subcommand("render", "Render a scene (the built-in facade without one)");
    // Listed for --help only: main() hands `farm ...` to its own parser.
    app.add_subcommand("farm", "Split a render across a Slurm cluster (patinova help farm)");
    BakeOptions bake;  // for --help and `help bake`: main() hands `bake ...` to its own parser
    add_bake_subcommand(&app, &bake);
    render->add_option("scene", o->scene,
                       "Scene file (JSON) or a mesh file (glTF, OBJ, FBX, ...); omit for the "
                       "built-in facade");
    render->add_option("-o,--output", o->output, "Output image (.png 8-bit or .exr float)")
        ->capture_default_str();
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
    render->add_option("--rain-box", o->rain_box,
                       "Ground rectangle and height the rain falls from: X0,Y0,X1,Y1[,HEIGHT] "
                       "in scene units (default: fitted to the scene)");
    render->add_option("--rain-dir", o->rain_dir,
                       "Direction the rain falls along: X,Y,Z in the scene's axes (default: "
                       "straight down)");
    render->add_option("--width", o->width, "Image width (overrides the scene)")
        ->check(CLI::Range(1, 65536));
    render->add_option("--height", o->height, "Image height (overrides the scene)")
        ->check(CLI::Range(1, 65536));
    render->add_option("--shader-lib", o->shader_library,
                       "Shader library file (default: patinova2_mr.so beside the renderer)");
    render
        ->add_option("--shading", o->shading,
                     "lit: shader colour under a sun with shadows; flat: the shader colour "
                     "itself; auto: lit except for false-colour output (useFile 2, 4)")
        ->check(CLI::IsMember({"auto", "lit", "flat"}))
        ->capture_default_str();
    render
        ->add_option("--renderer", o->renderer,
                     "vray: the map evaluates itself (probe passes, adaptive sampler, reuse "
                     "image, \"vrayextratex\" element in reuse modes 3 and 4); mentalray: the "
                     "shader library's Patinova2; scanline: any other renderer (the fixed "
                     "0.7/0.3 blend, flat)")
        ->check(CLI::IsMember({"vray", "mentalray", "scanline"}))
        ->capture_default_str();
    render
        ->add_option("--region", o->region,
                     "Render only the pixels x0 <= x < x1, y0 <= y < y1 of the frame (0,0 is "
                     "the top left; x1, y1 excluded), with the values of the whole render; "
                     "the image holds the region as its data window")
        ->type_name("x0,y0,x1,y1")
        ->check(CLI::Validator(
            [](std::string& text) {
                pv::PixelWindow w;
                std::string error;
                return pv::parse_pixel_window(text, &w, &error) ? std::string() : error;
            },
            "x0,y0,x1,y1"));
    render->add_flag("--preview", o->preview,
                     "Fast look: half the width and height, one eye sample per pixel, a "
                     "quarter of the weathering's probe samples (at least 4)");
    render
        ->add_option("--layers", o->layers,
                     "Compositing layers in the .exr beside the beauty, in one render: ao, io, "
                     "sill, mask, depth, normal, objectid, rain, crypto_object, crypto_material "
                     "(cryptomatte: both) (channels ao.R, N.X, Z, CryptoObject00.R, ...)")
        ->type_name("LAYER,...");
    render
        ->add_option("--colorspace", o->colorspace,
                     "PNG transfer curve: srgb (the default for colour images) or linear (the "
                     "default for false-colour values); EXR is always linear")
        ->check(CLI::IsMember({"srgb", "linear"}));
    patinova_maps::add_map_options(render, &o->maps, true);
    patinova_maps::add_map_subcommands(&app, &o->command);
    add_edit_subcommand(&app, &o->edit, &o->editing);
    bool no_progress = false;
    render->add_flag("--no-progress", no_progress, "No progress bar");
    render->add_flag("--progress-lines", o->progress_lines,
                     "Progress as plain lines on standard error (\"patinova: progress: rendering "
                     "42%\"), for programs that run patinova");

    CLI::App* params =
        app.add_subcommand("params",
                           "List the map's and the shader's parameters (name, label, type, unit, "
                           "default, range, list items, tooltip), or one of them");
    params->add_option("name", o->params.name, "One parameter (internal name)");
    auto* only_map =
        params->add_flag("--map", o->params.map, "Only the map's parameters (--map Name=value)");
    params->add_flag("--shader", o->params.shader, "Only the shader's parameters (--set)")
        ->excludes(only_map);
    params->add_option("--plugin", o->params.plugin, "Plug-in file");
    params->add_flag("--json", o->params.json,
                     "The listing as JSON (typed values; lengths in cm) for programs");
    params->callback([o] { o->params_command = true; });

    CLI::App* info = app.add_subcommand(
        "info", "Show what a scene holds: per object its file, triangles, bounds, unit, up "
                "axis, UV sets, label and map; the camera");
    info->add_option("scene", o->info.scene, "Scene file (JSON) or a mesh file")->required();
    info->add_flag("--json", o->info.json, "The same as one JSON document for scripts");
    info->callback([o] { o->info_command = true; });

    // `help [COMMAND...]` is answered before parsing; listed here for the
    // command list and the closest-name search.
    app.add_subcommand("help", "List the commands, or show one command's usage (help render)");

    app.set_version_flag("--version", version_text());
    const std::string exit_status =
        "Exit status: 0 when the command did its work, 1 when it failed (a file it could not "
        "read or write, a scene with faults; the message names it), 2 for a usage error (an "
        "unknown command, option or name, a missing argument, a value that is not of its "
        "kind or outside its range, options that do not go together).";
    app.footer(exit_status + "\n" + patinova_maps::guide_line("README.md"));
    render->footer(exit_status + "\n" + patinova_maps::guide_line("rendering.md"));
    params->footer(exit_status + "\n" + patinova_maps::guide_line("maps-presets-parameters.md"));
    info->footer(exit_status + "\n" + patinova_maps::guide_line("scenes.md"));
    app.failure_message([](const CLI::App* a, const CLI::Error& e) {
        std::string text = std::string("patinova: error: ") + e.what() + "\n";
        text += "Run 'patinova " +
                (a->get_name() == "patinova" ? std::string() : a->get_name() + " ") +
                "--help' for more information (usage errors exit with 2).\n";
        return text;
    });
    // The command words before CLI11 sees them: CLI11 would answer an
    // unknown or missing one with "A subcommand is required".
    if (argc < 2) return usage_error("a command is required");
    if (std::string(argv[1]) == "help") {
        if (argc == 2) {
            std::printf("%s", command_list(app, app.get_footer()).c_str());
            return 0;
        }
        // `help defaults save` is `defaults save --help`.
        std::vector<std::string> words(argv + 2, argv + argc);
        words.insert(words.begin(), argv[0]);
        words.push_back("--help");
        std::vector<char*> args;
        for (std::string& w : words) args.push_back(w.data());
        return parse_command_line(int(args.size()), args.data(), o);
    }
    if (!is_option(argv[1])) {
        const std::string unknown = unknown_command(app, "", argv[1]);
        if (!unknown.empty()) return usage_error(unknown);
        const CLI::App* command = app.get_subcommand(argv[1]);
        if (!command->get_subcommands({}).empty()) {
            const std::string prefix = std::string(argv[1]) + " ";
            std::string names;
            for (const std::string& n : command_names(*command))
                names += (names.empty() ? "" : " or ") + n;
            if (argc < 3 || (is_option(argv[2]) && std::string(argv[2]) != "--help" &&
                             std::string(argv[2]) != "-h"))
                return usage_error(std::string(argv[1]) + " needs a command: " + names);
            if (!is_option(argv[2])) {
                const std::string nested = unknown_command(*command, prefix, argv[2]);
                if (!nested.empty()) return usage_error(nested);
            }
        }
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : kExitUsage;
    }
    o->progress = !no_progress;
    return -1;
}

std::string version_text() {
    std::string text = std::string("patinova ") + PATINOVA_VERSION;
    if (const pv::mr::ShaderDecl* d = pv::mr::find_declaration("Patinova2"))
        text += " (shader " + d->name + " version " + std::to_string(d->version) + ")";
    return text;
}

}  // namespace patinova_cli
