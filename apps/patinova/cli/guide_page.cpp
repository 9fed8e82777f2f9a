#include "guide_page.h"

namespace patinova_maps {

std::string guide_line(const std::string& page) {
    return "Guide: docs/" + page + " (in the source checkout)";
}

}  // namespace patinova_maps
