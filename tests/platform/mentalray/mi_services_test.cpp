// The mi_ services on real shading states of a small scene.
#include <cmath>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "test_fixture.h"

namespace {

using namespace pvtest;

struct Services : ::testing::Test {
    TestLibrary lib;
    std::string err;
    std::unique_ptr<pv::mr::Renderer> r = pv::mr::Renderer::create(PV_TEST_SHADERS, &err);
    miTag shader = 0;
    void SetUp() override {
        ASSERT_TRUE(r) << err;
        shader = r->create_shader("Patinova2", &err);
        ASSERT_NE(shader, 0u) << err;
        r->set_material(shader);
    }
    // Shades one sample of pixel (x, y) with `body` run on its state.
    void shade(int x, int y, std::function<void(miColor*, miState*, void*)> body,
               miRay_type type = miRAY_EYE, std::vector<std::string> fbs = {}) {
        pv::mr::RenderSettings rs;
        rs.threads = 1;
        rs.framebuffers = std::move(fbs);
        auto session = r->begin(small_scene(), rs, &err);
        ASSERT_TRUE(session) << err;
        lib.set_body(std::move(body));
        pv::Color4f c;
        session->shade_sample(x, y, 0, type, &c);
        lib.set_body(nullptr);
    }
};

TEST_F(Services, ProbeHonoursExclusionFalloffAndFillsTheChild) {
    bool ran = false;
    // Pixel (38, 16) sees the floor beside the block.
    shade(38, 16, [&](miColor*, miState* s, void*) {
        ran = true;
        ASSERT_NEAR(s->point.z, 0.0f, 1e-4);
        EXPECT_NEAR(s->normal_geom.z, 1.0f, 1e-5);  // faces the eye ray
        EXPECT_LT(s->dot_nd, 0.0);
        ASSERT_NE(s->pri, nullptr);
        EXPECT_EQ(static_cast<miInstance*>(mi_db_access(s->instance))->label, 11u);

        const miVector up{0, 0, 1}, down{0, 0, -1};
        const miVector under_block{0.2f, 0.1f, 0.001f};
        ASSERT_TRUE(mi_trace_probe(s, &up, &under_block));
        miState* c = s->child;
        EXPECT_NEAR(c->dist, 1.999, 1e-4);
        EXPECT_NEAR(c->point.z, 2.0f, 1e-4);
        EXPECT_NEAR(c->normal.z, -1.0f, 1e-5);
        EXPECT_NEAR(c->normal_geom.z, -1.0f, 1e-5);
        EXPECT_EQ(c->type, miRAY_PROBE);
        EXPECT_NE(c->pri, nullptr);
        auto* inst = static_cast<miInstance*>(mi_db_access(c->instance));
        ASSERT_NE(inst, nullptr);
        EXPECT_EQ(inst->label, 12u);
        // Object space of the block: its centre is at z = 2.5.
        miVector obj;
        const miTag saved = s->instance;
        s->instance = c->instance;
        mi_point_to_object(s, &obj, &c->point);
        EXPECT_NEAR(obj.z, -0.5f, 1e-4);
        miVector n_obj{0, 0, 1}, n_world;
        mi_normal_from_object(s, &n_world, &n_obj);
        EXPECT_NEAR(n_world.z, 1.0f, 1e-6);
        s->instance = saved;

        // The falloff stops probes and gives back the previous distances.
        double start = 1.5, stop = 1.5;
        mi_ray_falloff(s, &start, &stop);
        EXPECT_GT(stop, 1e20);
        EXPECT_FALSE(mi_trace_probe(s, &up, &s->point));
        mi_ray_falloff(s, &start, &stop);
        EXPECT_DOUBLE_EQ(stop, 1.5);
        // A stop distance of 0 sets no limit (a probe pass of radius 0).
        start = stop = 0.0;
        mi_ray_falloff(s, &start, &stop);
        EXPECT_TRUE(mi_trace_probe(s, &up, &under_block));
        mi_ray_falloff(s, &start, &stop);

        // The shaded triangle is skipped: straight down reaches the floor's bottom.
        ASSERT_TRUE(mi_trace_probe(s, &down, &s->point));
        EXPECT_NEAR(s->child->dist, 1.0, 1e-4);
        // Without a current primitive the origin's own surface can be hit.
        const void* pri = s->pri;
        s->pri = nullptr;
        const miVector above{s->point.x, s->point.y, 0.5f};
        ASSERT_TRUE(mi_trace_probe(s, &down, &above));
        EXPECT_NEAR(s->child->dist, 0.5, 1e-4);
        s->pri = pri;

        miVector *a, *b, *cc;
        ASSERT_TRUE(mi_tri_vectors(s, miTRI_NORMALS, 0, &a, &b, &cc));
        EXPECT_NEAR(a->z, 1.0f, 1e-6);
        EXPECT_NEAR(cc->z, 1.0f, 1e-6);

        miVector raster;
        mi_point_to_raster(s, &raster, &s->point);
        EXPECT_NEAR(raster.x, s->raster_x, 1e-2);
        EXPECT_NEAR(raster.y, s->raster_y, 1e-2);
        const miVector origin{0, 0, 0};
        miVector eye;
        mi_point_from_camera(s, &eye, &origin);
        EXPECT_NEAR(eye.z, 10.0f, 1e-4);
    });
    EXPECT_TRUE(ran);
}

TEST_F(Services, RayTypesAreSetHonestly) {
    std::vector<miRay_type> seen;
    auto record = [&](miColor*, miState* s, void*) { seen.push_back(s->type); };
    shade(24, 16, record, miRAY_SHADOW);
    shade(24, 16, record, miRAY_DISPLACE);
    shade(24, 16, record, miRAY_EYE);
    r->set_environment(shader);  // a miss of the eye ray calls it as environment
    pv::mr::RenderSettings rs;
    pv::SceneDescription sky = small_scene();
    sky.camera.look_at = {0.3f, 0.2f, 20};
    sky.camera.position = {0.3f, 0.2f, 10};
    sky.camera.up = {0, 1, 0};
    auto session = r->begin(sky, rs, &err);
    ASSERT_TRUE(session) << err;
    lib.set_body(record);
    pv::Color4f c;
    EXPECT_TRUE(session->shade_sample(0, 0, 0, miRAY_EYE, &c));
    lib.set_body(nullptr);
    EXPECT_EQ(seen, (std::vector<miRay_type>{miRAY_SHADOW, miRAY_DISPLACE, miRAY_EYE,
                                             miRAY_ENVIRONMENT}));
}

// First n points of mi_sample at a pixel, after mi_srandom(seed).
std::vector<std::pair<double, double>> points_at(Services& t, int x, int y, long seed, int n) {
    std::vector<std::pair<double, double>> pts;
    t.shade(x, y, [&](miColor*, miState* s, void*) {
        mi_srandom(seed);
        int i = 0;
        double v[2];
        const miUint count = miUint(n);
        while (mi_sample(v, &i, s, 2, &count)) pts.emplace_back(v[0], v[1]);
        EXPECT_EQ(i, n);
        EXPECT_FALSE(mi_sample(v, &i, s, 2, &count));
    });
    return pts;
}

TEST_F(Services, SampleIsALowDiscrepancySequenceDecorrelatedPerPixel) {
    const auto a = points_at(*this, 10, 10, 17, 256);
    ASSERT_EQ(a.size(), 256u);
    // Every elementary interval of area 1/256 holds exactly one point.
    for (int k = 0; k <= 8; ++k) {
        const int nx = 1 << k, ny = 1 << (8 - k);
        std::vector<int> cells(256, 0);
        for (auto [u, v] : a) {
            ASSERT_TRUE(u >= 0 && u < 1 && v >= 0 && v < 1);
            ++cells[int(u * nx) * ny + int(v * ny)];
        }
        for (int c : cells) ASSERT_EQ(c, 1) << "intervals " << nx << " x " << ny;
    }
    EXPECT_EQ(points_at(*this, 10, 10, 17, 256), a);        // deterministic
    EXPECT_NE(points_at(*this, 11, 10, 17, 256)[0], a[0]);  // other pixel
    EXPECT_NE(points_at(*this, 10, 10, 18, 256)[0], a[0]);  // other seed (pass)
    // The first point over many pixels spreads over the square.
    double mean = 0;
    for (int x = 8; x < 40; ++x) mean += points_at(*this, x, 10, 17, 1).at(0).first;
    EXPECT_NEAR(mean / 32, 0.5, 0.15);
}

// On the render thread mi_srandom makes the new seed's scramble key right
// away; on a thread the shader starts, mi_sample makes it when it needs it.
// Both give the same points, also after a seed replaced before any point
// was drawn and for seeds whose upper half is set.
TEST_F(Services, KeyMadeAtSeedingGivesThePointsOfTheKeyMadeWhenSampling) {
    const miUint n = 20;
    auto draw = [&](miState* s, long seed, long replaced) {
        std::vector<double> pts;
        mi_srandom(replaced);
        mi_srandom(seed);
        int i = 0;
        double v[2];
        while (mi_sample(v, &i, s, 2, &n)) {
            pts.push_back(v[0]);
            pts.push_back(v[1]);
        }
        return pts;
    };
    const struct {
        long seed, replaced;
    } cases[] = {{3, 3}, {34429, 7}, {-1, 0}, {-2147483647L - 1, 5}, {0x123456789aL, 1}};
    for (const auto& c : cases) {
        shade(24, 16, [&](miColor*, miState* s, void*) {
            const std::vector<double> here = draw(s, c.seed, c.replaced);
            std::vector<double> there;
            std::thread t([&] { there = draw(s, c.seed, c.replaced); });
            t.join();
            ASSERT_EQ(here.size(), 2u * n) << c.seed;
            EXPECT_EQ(std::memcmp(here.data(), there.data(), here.size() * sizeof(double)), 0)
                << c.seed;
        });
    }
}

TEST_F(Services, DirectionsFollowTheirDistributions) {
    shade(24, 16, [&](miColor*, miState* s, void*) {
        const int n = 4096;
        double cos_sum = 0, hg_sum = 0, min_cos = 1;
        int i = 0;
        double v[2];
        const miUint count = n;
        s->normal = {0, 0.6f, 0.8f};
        while (mi_sample(v, &i, s, 2, &count)) {
            miVector d;
            mi_reflection_dir_diffuse_x(&d, s, v);
            const double c = d.y * 0.6 + d.z * 0.8;
            cos_sum += c;
            min_cos = std::fmin(min_cos, c);
            EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 1.0, 1e-5);
        }
        EXPECT_NEAR(cos_sum / n, 2.0 / 3.0, 0.01);  // cosine law
        EXPECT_GE(min_cos, -1e-6);
        s->dir = {0, 0, -1};
        for (int k = 0; k < n; ++k) {
            miVector d;
            mi_scattering_dir_directional(&d, s, 0.9f);
            hg_sum += -d.z;
        }
        EXPECT_NEAR(hg_sum / n, 0.9, 0.02);  // mean cosine of the phase function
        // The per-state generator repeats after the same seed at the same sample.
        mi_srandom(5);
        miVector d1, d2;
        mi_reflection_dir_diffuse(&d1, s);
        mi_reflection_dir_diffuse(&d2, s);
        EXPECT_NE(d1.x, d2.x);
    });
}

bool same_bits(const miVector& a, const miVector& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// mi_sample draws two-dimensional points a batch ahead and
// mi_reflection_dir_diffuse_x makes their directions together; both must
// give exactly what the points and directions are one by one: the points of
// the three-dimensional sequence (drawn without a batch) and the directions
// asked for out of order (made one at a time).
TEST_F(Services, BatchedPointsAndDirectionsAreThoseDrawnOneByOne) {
    shade(24, 16, [&](miColor*, miState* s, void*) {
        const miUint n = 40;  // two batches and part of a third
        std::vector<std::pair<double, double>> pts;
        std::vector<miVector> dirs, normals;
        mi_srandom(3);
        int i = 0;
        double v[2];
        while (mi_sample(v, &i, s, 2, &n)) {
            // The normal changes within a batch, and back in the next.
            if (pts.size() == 5) s->normal = {0.36f, -0.48f, 0.8f};
            if (pts.size() == 20) s->normal = {-0.2f, 0.9f, 0.387f};
            if (pts.size() == 39) s->normal = {0.8f, 0.1f, -0.59f};  // the last point alone
            miVector d;
            mi_reflection_dir_diffuse_x(&d, s, v);
            pts.emplace_back(v[0], v[1]);
            dirs.push_back(d);
            normals.push_back(s->normal);
        }
        ASSERT_EQ(pts.size(), std::size_t(n));
        mi_srandom(3);
        int j = 0;
        double w[3];
        for (miUint k = 0; k < n; ++k) {
            ASSERT_TRUE(mi_sample(w, &j, s, 3, &n));
            EXPECT_EQ(std::memcmp(&w[0], &pts[k].first, sizeof(double)), 0) << k;
            EXPECT_EQ(std::memcmp(&w[1], &pts[k].second, sizeof(double)), 0) << k;
        }
        for (miUint k = n; k-- > 0;) {
            s->normal = normals[k];
            const double u[2] = {pts[k].first, pts[k].second};
            miVector d;
            mi_reflection_dir_diffuse_x(&d, s, u);
            EXPECT_TRUE(same_bits(d, dirs[k])) << k;
        }
        // A run that starts inside the sequence (its batches start at 7, 23
        // and 39, the last of one point).
        mi_srandom(3);
        int from = 7;
        for (miUint k = 7; k < n; ++k) {
            ASSERT_TRUE(mi_sample(w, &from, s, 2, &n));
            EXPECT_EQ(std::memcmp(&w[0], &pts[k].first, sizeof(double)), 0) << k;
            EXPECT_EQ(std::memcmp(&w[1], &pts[k].second, sizeof(double)), 0) << k;
        }
        // The first point drawn alone (no count, so no batch) is the first
        // of the sequence, with its direction.
        int one = 0;
        ASSERT_TRUE(mi_sample(w, &one, s, 2, nullptr));
        EXPECT_EQ(std::memcmp(&w[0], &pts[0].first, sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(&w[1], &pts[0].second, sizeof(double)), 0);
        miVector d;
        mi_reflection_dir_diffuse_x(&d, s, w);
        EXPECT_TRUE(same_bits(d, dirs[0]));
    });
}

TEST(Noise, SmoothAndWithinZeroOne) {
    float lo = 1, hi = 0, max_step = 0;
    for (int i = 0; i < 2000; ++i) {
        const miVector p{i * 0.031f, 0.37f * i, -0.2f * i};
        const miVector q{p.x + 1e-3f, p.y, p.z};
        const float a = mi_noise_3d(&p), b = mi_noise_3d(&q), c = mi_noise_2d(p.x, p.y);
        lo = std::fmin(lo, std::fmin(a, c));
        hi = std::fmax(hi, std::fmax(a, c));
        max_step = std::fmax(max_step, std::fabs(a - b));
    }
    EXPECT_GE(lo, 0.0f);
    EXPECT_LE(hi, 1.0f);
    EXPECT_GT(hi - lo, 0.4f);
    EXPECT_LT(max_step, 0.01f);
}

TEST_F(Services, FramebufferByNameAndPut) {
    shade(24, 16,
          [&](miColor*, miState* s, void*) {
              miShaderInterface* iface = mi_get_shader_interface(3);
              ASSERT_NE(iface, nullptr);
              std::size_t index = 99;
              EXPECT_TRUE(
                  iface->framebuffer_get_index(iface, s->camera->buffertag, "patinova", &index));
              EXPECT_EQ(index, 0u);
              EXPECT_FALSE(
                  iface->framebuffer_get_index(iface, s->camera->buffertag, "other", &index));
              miColor c{0.5f, 0.25f, 0.125f, 0};
              EXPECT_TRUE(mi_fb_put(s, index, &c));
              EXPECT_FALSE(mi_fb_put(s, 5, &c));
              iface->release(iface);
              EXPECT_EQ(mi_get_shader_interface(2), nullptr);
          },
          miRAY_EYE, {"patinova"});
}

TEST(Memory, TaggedAllocationAndFailureHook) {
    const std::size_t before = pv::mr::allocated_bytes("rain_emitter");
    auto* p = static_cast<unsigned char*>(mi_mem_int_allocate("rain_emitter", 1, 1000));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0] | p[999], 0);  // zeroed
    EXPECT_EQ(pv::mr::allocated_bytes("rain_emitter"), before + 1000);
    pv::mr::fail_allocations("rain_emitter", 1, 1);
    void* ok = mi_mem_int_allocate("rain_emitter", 2, 10);
    EXPECT_NE(ok, nullptr);
    EXPECT_EQ(mi_mem_int_allocate("rain_emitter", 3, 10), nullptr);
    void* again = mi_mem_int_allocate("rain_emitter", 4, 10);
    EXPECT_NE(again, nullptr);
    mi_mem_int_release(ok);
    mi_mem_int_release(again);
    mi_mem_int_release(p);
    mi_mem_int_release(nullptr);
    EXPECT_EQ(pv::mr::allocated_bytes("rain_emitter"), before);
}

}  // namespace
