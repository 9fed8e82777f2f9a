// patinova: command-line renderer for the weathering shader.
#include "cli_options.h"
#include "render_command.h"

int main(int argc, char** argv) {
    patinova_cli::RenderOptions options;
    const int code = patinova_cli::parse_command_line(argc, argv, &options);
    // A code of 0 or more from parsing is the exit code itself; a negative one means the options
    // still have to be run.
    if (code >= 0) return code;
    if (options.command.kind != patinova_maps::MapCommand::Kind::none)
        return patinova_maps::run_map_command(options.command);
    return patinova_cli::run_render(options);
}
