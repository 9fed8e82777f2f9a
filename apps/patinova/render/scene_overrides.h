// Which rollout values a scene's own shader "parameters" override: on the
// mental ray path they are applied on top of the map's translation, so the
// map parameters that feed an overridden shader parameter change nothing in
// that render. The editor marks those controls and can clear the override.
//
// Thread safety: pure functions over constant tables.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace patinova_cli {

// The map parameters (internal names, as the rollouts' controls name them)
// that the map's translation writes into shader parameter `shader_name`
// (matched without regard to case; "Flags" and "Flags2" stand for all their
// option bits). Empty for a parameter no map parameter feeds.
const std::vector<std::string>& map_parameters_of(const std::string& shader_name);

struct SceneOverride {
    std::string parameter;  // as the scene file spells it
    std::string value;
    std::vector<std::string> mapParameters;
};

// The scene's parameters that override map parameters, in scene order.
std::vector<SceneOverride> scene_overrides(
    const std::vector<std::pair<std::string, std::string>>& parameters);

}  // namespace patinova_cli
