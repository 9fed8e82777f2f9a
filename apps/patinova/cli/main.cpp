// patinova: command-line renderer for the weathering shader.
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "cli_options.h"
#include "farm_commands.h"

namespace {

int run(int argc, char** argv) {
    // `patinova farm ...` has its own arguments (the render options it hands on).
    if (argc >= 2 && std::strcmp(argv[1], "farm") == 0)
        return patinova_farm::run_farm_command(argc - 1, argv + 1);
    // `help farm [...]`: the farm's own usage.
    if (argc >= 3 && std::strcmp(argv[1], "help") == 0 && std::strcmp(argv[2], "farm") == 0)
        return patinova_farm::print_farm_usage();
    patinova_cli::CommandRun command;
    const int code = patinova_cli::parse_command_line(argc, argv, &command);
    if (code >= 0) return code;
    return command();
}

}  // namespace

int main(int argc, char** argv) {
    // Every reader reports its faults as error texts; this is the last line
    // of defence, so that nothing ends the program with an abort.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "patinova: error: out of memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "patinova: error: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "patinova: error: unexpected failure\n");
    }
    return 1;
}
