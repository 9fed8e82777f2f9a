#include "exit_status.h"

#include <cstdio>

namespace patinova_maps {

int report_error(int status, const std::string& text) {
    std::fprintf(stderr, "patinova: error: %s\n", text.c_str());
    return status;
}

}  // namespace patinova_maps
