/*
 * Writes an error line to standard error and hands the status back, so a caller can report and
 * return in one statement.
 */
#include "exit_status.h"

#include <cstdio>

namespace patinova_maps {

int report_error(int status, const std::string& text) {
    std::fprintf(stderr, "patinova: error: %s\n", text.c_str());
    return status;
}

int fail(const std::string& text) {
    return report_error(kExitFailed, text);
}

int refuse(const std::string& text) {
    return report_error(kExitUsage, text);
}

}  // namespace patinova_maps
