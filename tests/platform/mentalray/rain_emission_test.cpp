// The rain emitter flies its drops on as many threads of its own as the
// render uses: with one, three or eight of them the particle file and the image come out the same,
// byte for byte; the file holds up to the count asked for, each drop with its own random flight.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "pv/facade_scene.h"
#include "pv/mr_renderer.h"

#ifdef PV_WEATHERING_LIBRARY

namespace {

struct Emitted {
    std::string particles;
    std::vector<pv::Color4f> image;
};

Emitted render_rain(const std::filesystem::path& dir, int render_threads) {
    setenv("TMPDIR", dir.c_str(), 1);
    std::string err;
    auto r = pv::mr::Renderer::create(PV_WEATHERING_LIBRARY, &err);
    EXPECT_TRUE(r) << err;
    Emitted out;
    if (!r) return out;
    const miTag w = r->create_shader("Patinova2", &err);
    const miTag e = r->create_shader("rainEmitter", &err);
    EXPECT_TRUE(r->set_value(w, "Samples", "2", &err)) << err;
    EXPECT_TRUE(r->set_value(e, "Drops", "30000", &err)) << err;
    r->set_material(w);
    r->set_environment(e);
    r->add_output_shader(r->create_shader("rain_out", &err));
    pv::SceneDescription s = pv::make_facade_scene();
    s.width = 96;
    s.height = 72;
    pv::mr::RenderSettings rs;
    rs.threads = render_threads;
    pv::mr::RenderResult result;
    EXPECT_TRUE(r->render(s, rs, nullptr, &result, &err)) << err;
    std::ifstream in(dir / "VLR1267.TMP", std::ios::binary);
    out.particles.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    out.image = result.film.color();
    return out;
}

TEST(RainEmission, SameDropsAndImageForAnyThreadCount) {
    char pattern[] = "/tmp/pv_rain_threads_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    const Emitted one = render_rain(dir, 1);
    const std::size_t at = one.particles.find("NumParticles=");
    ASSERT_NE(at, std::string::npos);
    const long stored = std::atol(one.particles.c_str() + at + 13);
    EXPECT_GT(stored, 1000);
    EXPECT_LE(stored, 30000);
    // The header ends with the layout's last name; 36 bytes per drop follow.
    const std::string tail = "HiddenLength;";
    const std::size_t records = 36 * std::size_t(stored);
    ASSERT_GE(one.particles.size(), records + tail.size());
    EXPECT_EQ(one.particles.substr(one.particles.size() - records - tail.size(), tail.size()),
              tail);
    // Each drop has random numbers of its own: no two of the first drops
    // fly in the same direction.
    const char* first = one.particles.data() + one.particles.size() - records;
    int same_direction = 0;
    for (long a = 0; a < 64 && a < stored; ++a)
        for (long b = a + 1; b < 64 && b < stored; ++b)
            same_direction += std::memcmp(first + 36 * a + 12, first + 36 * b + 12, 12) == 0;
    EXPECT_EQ(same_direction, 0);
    for (const int threads : {3, 8}) {
        const Emitted other = render_rain(dir, threads);
        EXPECT_TRUE(other.particles == one.particles) << threads << " threads";
        ASSERT_EQ(other.image.size(), one.image.size());
        EXPECT_EQ(0, std::memcmp(other.image.data(), one.image.data(),
                                 one.image.size() * sizeof(pv::Color4f)))
            << threads << " threads";
    }
    std::filesystem::remove_all(dir);
}

// An emitter attached to a parameter of the weathering shader emits when
// the parameter is first read, and no output shader takes its drops. They
// belong to the library that stored them: unloading it releases them.
TEST(RainEmission, DropsNoOutputShaderTookAreReleasedWithTheLibrary) {
    char pattern[] = "/tmp/pv_rain_param_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    setenv("TMPDIR", dir.c_str(), 1);
    const std::size_t before = pv::mr::allocated_bytes("rain_emitter");
    {
        std::string err;
        auto r = pv::mr::Renderer::create(PV_WEATHERING_LIBRARY, &err);
        ASSERT_TRUE(r) << err;
        const miTag w = r->create_shader("Patinova2", &err);
        ASSERT_TRUE(r->set_value(w, "Samples", "2", &err)) << err;
        ASSERT_TRUE(r->set_value(w, "Iradius", "@rainEmitter(Drops=3000)", &err)) << err;
        r->set_material(w);
        pv::SceneDescription s = pv::make_facade_scene();
        s.width = 32;
        s.height = 24;
        pv::mr::RenderSettings rs;
        rs.threads = 2;
        pv::mr::RenderResult result;
        ASSERT_TRUE(r->render(s, rs, nullptr, &result, &err)) << err;
        // The drops wait in the library's store for an output shader.
        EXPECT_GT(pv::mr::allocated_bytes("rain_emitter"), before);
    }
    EXPECT_EQ(pv::mr::allocated_bytes("rain_emitter"), before);
    std::filesystem::remove_all(dir);
}

}  // namespace

#endif
