// One multi-threaded frame for ThreadSanitizer: the cache built once under
// the map lock by whichever thread comes first, per-thread tables, the
// serialised mode, sub-maps shared by all threads.
#include <string>

#include <gtest/gtest.h>

#include "pv/facade_scene.h"
#include "pv/ray_scene.h"
#include "vray/render.h"
#include "weathering_test_map.h"

namespace patinova {
namespace vray {
namespace {

TEST(VRayThreads, FrameOnFourThreads) {
    pv::SceneDescription desc = pv::make_facade_scene();
    desc.width = 40;
    desc.height = 30;
    pv::RayScene scene;
    std::string error;
    ASSERT_TRUE(scene.build(desc, &error)) << error;

    WeatheringTestMap map;
    plain_weathering(map.rs);
    map.rs.samples = 4;
    map.rs.sillStyle = 1;
    map.rs.sillLength = 20.0f;
    map.rs.sillWidth = 5.0f;
    pv::vray::RenderOptions opt;
    opt.threads = 4;
    opt.tileSize = 4;
    opt.evalsPerHit = 2;
    opt.extraTexElement = true;
    map.rs.reuseMode = 3;
    pv::Film film;
    ASSERT_TRUE(pv::vray::render(scene, map, opt, &film, nullptr, &error)) << error;

    map.rs.ignoreObjectId = kSerialisedObjectId;
    ASSERT_TRUE(pv::vray::render(scene, map, opt, &film, nullptr, &error)) << error;
}

}  // namespace
}  // namespace vray
}  // namespace patinova
