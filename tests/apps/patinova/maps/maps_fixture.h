// A fresh plug-in configuration directory per test, the plug-in loaded
// through the host, and small renders of the built-in facade.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "max/param_block2.h"
#include "plugin_bridge.h"
#include "pv/facade_scene.h"
#include "pv/mr_renderer.h"
#include "scratch_folder.h"

namespace maps_test {

namespace fs = std::filesystem;

// Gives each test its own configuration folder inside the scratch directory and a bridge loaded
// against it. A test typically makes a map with NewMap, changes it through bridge_, then reads
// values back with Float and Int or translates it into a renderer from NewRenderer. Render and
// SameImage then compare results at one fixed small size.
class MapsTest : public pv_test::ScratchTest {
  protected:
    void SetUp() override {
        fs::create_directories(dir / "config");
        std::string err;
        ASSERT_TRUE(bridge_.load("", config(), &err)) << err;
        // The unit is set through a static call and not held by bridge_, so it is set again here
        // in case an earlier test changed it.
        patinova_maps::PluginBridge::set_scene_unit(pv::Unit::centimetre);
    }

    std::string config() const { return (dir / "config").string(); }
    std::string Contents(const fs::path& p) const { return pv_test::read_text(p); }
    Texmap* NewMap() {
        // Fatal assertions need a function returning void, so a failure is recorded and the
        // pointer is returned regardless.
        std::string err;
        Texmap* m = bridge_.new_map(&err);
        EXPECT_NE(m, nullptr) << err;
        return m;
    }
    float Float(Texmap* m, const char* name) {
        // The name gives an index, but the getter takes a parameter ID, hence the conversion; the
        // value is read at time 0.
        IParamBlock2* pb = m->GetParamBlockByID(0);
        const int i = pb->GetDesc()->NameToIndex(name);
        return pb->GetFloat(pb->IndextoID(i), 0);
    }
    int Int(Texmap* m, const char* name) {
        IParamBlock2* pb = m->GetParamBlockByID(0);
        const int i = pb->GetDesc()->NameToIndex(name);
        return pb->GetInt(pb->IndextoID(i), 0);
    }

    patinova_maps::PluginBridge bridge_;
};

inline std::unique_ptr<pv::mr::Renderer> NewRenderer() {
    std::string err;
    auto r = pv::mr::Renderer::create("", &err);
    EXPECT_TRUE(r) << err;
    return r;
}

// A small render of scene with the material shader.
inline pv::Film Render(pv::mr::Renderer& r, miTag material, pv::SceneDescription scene) {
    // The scene was passed by value, so the caller's copy keeps its size.
    scene.width = 24;
    scene.height = 18;
    r.set_material(material);
    pv::mr::RenderSettings rs;
    rs.threads = 2;
    pv::mr::RenderResult out;
    std::string err;
    EXPECT_TRUE(r.render(scene, rs, nullptr, &out, &err)) << err;
    return out.film;
}

inline bool SameImage(const pv::Film& a, const pv::Film& b) {
    // The match is bit for bit, and two empty films do not count as equal, so renders that both
    // produced nothing cannot pass.
    return a.color().size() == b.color().size() && !a.color().empty() &&
           std::memcmp(a.color().data(), b.color().data(),
                       a.color().size() * sizeof(pv::Color4f)) == 0;
}

inline std::string Record(pv::mr::Renderer& r, miTag shader) {
    // The record is raw bytes that may include zeros, so its length is passed explicitly.
    std::size_t size = 0;
    const void* rec = r.record(shader, &size);
    return rec != nullptr ? std::string(static_cast<const char*>(rec), size) : std::string();
}

}  // namespace maps_test
