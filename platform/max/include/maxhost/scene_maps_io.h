// Saving and loading texture maps with a scene: each map is stored as its
// class identity, its name and its parameter blocks; a block as its internal
// name, id and version and every parameter by internal name (animated ones
// with their keys), sub-maps nested in place. Loading creates each map as
// the host does for a scene (loading true: no creation defaults), restores
// its blocks by parameter name and installs them; parameters the file does
// not name keep the block's declared defaults, names the block does not know
// are reported as warnings and skipped.
//
// Thread safety: main thread only.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "max/texmap.h"
#include "maxhost/class_directory.h"

namespace maxhost {

nlohmann::json SaveMap(Texmap* map);
// Null with a text when the class is unknown or the record is malformed.
Texmap* LoadMap(const nlohmann::json& record, const ClassDirectory& classes,
                std::vector<std::string>* warnings, std::string* error);

}  // namespace maxhost
