// Whole renders of the built-in facade at several thread counts give the same
// image, with the test shader and, when built, the weathering shader library.
#include <cstring>

#include <gtest/gtest.h>

#include "pv/facade_scene.h"
#include "pv/mr_renderer.h"
#include "pv/tile_scheduler.h"

namespace {

// Renders the facade scene with each available shader library, with and without rain, and compares
// the images across thread counts. The single-threaded image is the reference; every render builds
// its own renderer, so no shader instance is carried from one to the next.
std::vector<std::string> libraries() {
    std::vector<std::string> libs{PV_TEST_SHADERS};
#ifdef PV_WEATHERING_LIBRARY
    libs.push_back(PV_WEATHERING_LIBRARY);
#endif
    return libs;
}

void render_with(const std::string& lib, int threads, bool rain, pv::mr::RenderResult* out) {
    std::string err;
    auto r = pv::mr::Renderer::create(lib, &err);
    ASSERT_TRUE(r) << err;
    const miTag w = r->create_shader("Patinova2", &err);
    ASSERT_NE(w, 0u) << err;
    ASSERT_TRUE(r->set_value(w, "Samples", "8", &err));
    r->set_material(w);
    // With the test library the rain flag changes nothing, so both its passes render the same
    // setup.
    if (rain && lib != PV_TEST_SHADERS) {
        const miTag e = r->create_shader("rainEmitter", &err);
        ASSERT_TRUE(r->set_value(e, "Drops", "3000", &err));
        r->set_environment(e);
        r->add_output_shader(r->create_shader("rain_out", &err));
    }
    pv::SceneDescription s = pv::make_facade_scene();
    s.width = 160;
    s.height = 120;
    pv::mr::RenderSettings rs;
    rs.threads = threads;
    ASSERT_TRUE(r->render(s, rs, nullptr, out, &err)) << err;
}

TEST(Determinism, FacadeAtOneTwoAndAllThreads) {
    for (const std::string& lib : libraries()) {
        for (bool rain : {false, true}) {
            pv::mr::RenderResult ref;
            render_with(lib, 1, rain, &ref);
            for (int t : {2, pv::resolve_thread_count(0)}) {
                pv::mr::RenderResult other;
                render_with(lib, t, rain, &other);
                // The sizes must agree first, since memcmp reads the reference's byte count from
                // both images.
                ASSERT_EQ(ref.film.color().size(), other.film.color().size());
                // Comparing bytes is stricter than comparing floats: even 0.0 and -0.0 would
                // differ.
                EXPECT_EQ(0, std::memcmp(ref.film.color().data(), other.film.color().data(),
                                         ref.film.color().size() * sizeof(pv::Color4f)))
                    << lib << " threads " << t << " rain " << rain;
            }
            // Identical NaNs would pass the byte comparison, so the reference is also checked for
            // finite values.
            for (const pv::Color4f& c : ref.film.color()) ASSERT_TRUE(pv::is_finite(c));
        }
    }
}

}  // namespace
