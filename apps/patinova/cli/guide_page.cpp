/*
 * Builds the closing text of a command's usage, the meaning of the exit statuses and then the
 * guide line. Neither string ends in a newline, so command_list adds one itself.
 */
#include "guide_page.h"

namespace patinova_maps {

std::string guide_line(const std::string& page) {
    return "Guide: docs/" + page + " (in the source checkout)";
}

std::string usage_footer(const std::string& page) {
    return "Exit status: 0 when the command did its work, 1 when it failed (a file it could not "
           "read or write, a scene with faults; the message names it), 2 for a usage error (an "
           "unknown command, option or name, a missing argument, a value that is not of its "
           "kind or outside its range, options that do not go together).\n" +
           guide_line(page);
}

}  // namespace patinova_maps
