#include "cli_options.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "bake_command.h"
#include "edit_session.h"
#include "exit_status.h"
#include "guide_page.h"
#include "info_command.h"
#include "map_commands.h"
#include "name_suggestions.h"
#include "params_command.h"
#include "pv/mr_declaration.h"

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

// `edit`: its options record and sub-command come from the editor.
void register_edit(CLI::App& app, CommandRun* run) {
    auto o = std::make_shared<EditOptions>();
    bool chosen = false;  // the callback below takes the place of this flag
    add_edit_subcommand(&app, o.get(), &chosen);
    app.get_subcommand("edit")->callback([o, run] { *run = [o] { return run_edit(*o); }; });
}

// `farm` parses its own arguments: main() hands `farm ...` to it before this
// command line is read. It is listed here for `help` and the closest names.
void list_farm(CLI::App& app) {
    app.add_subcommand("farm", "Split a render across a Slurm cluster (patinova help farm)");
}

// Every command in the order `help` lists them. render: the caller's options
// record when given (nothing then runs), else the command's own.
void register_commands(CLI::App& app, CommandRun* run, RenderOptions* render_options,
                       const std::string& command_line) {
    if (render_options != nullptr)
        add_render_options(app, render_options);
    else
        register_render(app, run);
    list_farm(app);
    register_bake(app, run, command_line);
    patinova_maps::register_map_commands(app, run);
    register_edit(app, run);
    register_params(app, run);
    register_info(app, run);
    // `help [COMMAND...]` is answered before parsing; listed here for the
    // command list and the closest-name search.
    app.add_subcommand("help", "List the commands, or show one command's usage (help render)");
}

int parse(int argc, char** argv, CommandRun* run, RenderOptions* render_options) {
    CLI::App app{"Patinova: procedural weathering for architectural rendering", "patinova"};
    app.require_subcommand(1);
    std::string command_line = "patinova";
    for (int i = 1; i < argc; ++i) command_line += " " + std::string(argv[i]);
    register_commands(app, run, render_options, command_line);

    app.set_version_flag("--version", version_text());
    app.footer(patinova_maps::usage_footer("README.md"));
    app.failure_message([](const CLI::App* a, const CLI::Error& e) {
        // The usage to look at is the command's given ("defaults save").
        std::string command;
        for (std::vector<CLI::App*> given = a->get_subcommands(); !given.empty();
             given = given.front()->get_subcommands())
            command += given.front()->get_name() + " ";
        return std::string("patinova: error: ") + e.what() + "\nRun 'patinova " + command +
               "--help' for more information (usage errors exit with 2).\n";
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
        return parse(int(args.size()), args.data(), run, render_options);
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
    return -1;
}

}  // namespace

int parse_command_line(int argc, char** argv, CommandRun* run) {
    return parse(argc, argv, run, nullptr);
}

int parse_command_line(int argc, char** argv, RenderOptions* options) {
    CommandRun unused;
    return parse(argc, argv, &unused, options);
}

std::string version_text() {
    std::string text = std::string("patinova ") + PATINOVA_VERSION;
    if (const pv::mr::ShaderDecl* d = pv::mr::find_declaration("Patinova2"))
        text += " (shader " + d->name + " version " + std::to_string(d->version) + ")";
    return text;
}

}  // namespace patinova_cli
