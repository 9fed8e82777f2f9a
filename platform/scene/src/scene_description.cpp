/*
 * Converts between meshes shared by several objects and meshes owned by one, and counts the
 * objects that use each mesh.
 */
#include "pv/scene_description.h"

#include <unordered_map>

namespace pv {

void own_shared_meshes(SceneDescription* scene) {
    for (SceneObject& o : scene->objects) {
        if (!o.shared) continue;
        o.mesh = *o.shared;
        o.shared.reset();
    }
}

// Three objects sharing one mesh give 3, 3, 3; an object without a shared mesh gives 1.
std::vector<std::size_t> instance_counts(const SceneDescription& scene) {
    std::unordered_map<const TriangleMesh*, std::size_t> uses;
    for (const SceneObject& o : scene.objects)
        if (o.shared) ++uses[o.shared.get()];
    std::vector<std::size_t> counts;
    counts.reserve(scene.objects.size());
    for (const SceneObject& o : scene.objects) counts.push_back(o.shared ? uses[o.shared.get()] : 1);
    return counts;
}

}  // namespace pv
