// Shader instances from declarations, the frame lifecycle and small renders.
#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "pv/mr_declaration.h"
#include "test_fixture.h"
#include "weathering/patinova2_declaration.h"

namespace {

using namespace pvtest;
using pv::mr::find_declaration;

// The renderer's declaration of Patinova2 is the library's own table: every
// parameter, in record order, with its name, type, default and the offset of
// its field in the shader's record (the table itself is checked against the
// record type when it is compiled).
TEST(Declarations, RecordLayoutsAreTheShaderLibrarysOwn) {
    const pv::mr::ShaderDecl* w = find_declaration("Patinova2");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->size, sizeof(Patinova2Params));
    EXPECT_EQ(w->version, kPatinova2Version);
    ASSERT_EQ(w->params.size(), kPatinova2Declaration.count);
    for (std::size_t i = 0; i < w->params.size(); ++i) {
        const pv::mr::ParamDecl& p = w->params[i];
        const miParamDeclaration& q = kPatinova2Params[i];
        SCOPED_TRACE(q.name);
        EXPECT_EQ(p.name, q.name);
        EXPECT_EQ(p.offset, q.offset);
        EXPECT_EQ(p.ideflt, q.integer);
        EXPECT_EQ(0, std::memcmp(p.deflt, q.value, sizeof p.deflt));
        EXPECT_EQ(pv::mr::param_size(p.type), miParamBytes(q.kind));
    }
    // Spot checks of the contract the plug-in writes by name.
    EXPECT_EQ(w->find("Samples")->offset, offsetof(Patinova2Params, samples));
    EXPECT_EQ(w->find("More Sill")->offset, offsetof(Patinova2Params, more_sill));
    EXPECT_EQ(w->find("Streak Map")->type, pv::mr::ParamType::shader);
    EXPECT_EQ(w->find("valuesInFile")->type, pv::mr::ParamType::color_texture);
    EXPECT_EQ(w->at_offset(offsetof(Patinova2Params, reserved2))->type,
              pv::mr::ParamType::reserved);
    const pv::mr::ShaderDecl* rain = find_declaration("rainEmitter");
    EXPECT_EQ(rain->find("Drops")->offset, 0u);
    EXPECT_EQ(rain->find("Max Flight Length")->offset, 28u);
    EXPECT_EQ(find_declaration("rain_out")->size, 0u);
}

// The member order matters: err must exist before r, whose initializer may write to it, and r is
// destroyed before err and lib.
struct Instances : ::testing::Test {
    TestLibrary lib;
    std::string err;
    std::unique_ptr<pv::mr::Renderer> r = pv::mr::Renderer::create(PV_TEST_SHADERS, &err);
    miTag w = 0;
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so tests can use r and w
        // without checking them.
        ASSERT_TRUE(r) << err;
        w = r->create_shader("Patinova2", &err);
        ASSERT_NE(w, 0u) << err;
    }
    // Reads a parameter straight from the instance's record. T must have the parameter's stored
    // type, and the name must be declared, because the result of find is used unchecked.
    template <class T>
    T word(const char* name) {
        T v;
        std::memcpy(&v,
                    static_cast<const char*>(r->record(w, nullptr)) +
                        find_declaration("Patinova2")->find(name)->offset,
                    sizeof v);
        return v;
    }
};

TEST_F(Instances, ValuesByNameAndClearErrors) {
    ASSERT_TRUE(r->set_value(w, "iradius", "42.5", &err)) << err;  // case-insensitive
    EXPECT_EQ(word<float>("Iradius"), 42.5f);
    // Hexadecimal is accepted: 0x20 is 32.
    ASSERT_TRUE(r->set_value(w, "Samples", "0x20", &err)) << err;
    EXPECT_EQ(word<int>("Samples"), 32);
    ASSERT_TRUE(r->set_value(w, "Occluded Color", "0.1, 0.2, 0.3", &err)) << err;
    // Only three components were given; alpha becomes 1.
    EXPECT_EQ(word<miColor>("Occluded Color").a, 1.0f);
    // The renderer remembers which parameters were given, not just their values. The unit scale
    // test below depends on that difference.
    EXPECT_TRUE(r->was_set(w, "Iradius"));
    EXPECT_FALSE(r->was_set(w, "Ifalloff"));
    // Values are refused rather than adjusted: "2.5" is not cut to 2, "1e99" does not fit a float,
    // and unlike the length texts of the 3ds Max side no unit may follow a number. A leading @
    // names a shader to attach, whose own parameters are checked too.
    const struct {
        const char* name;
        const char* value;
        const char* expect;
    } bad[] = {
        {"Radius", "3", "'Radius'"},
        {"Samples", "many", "'Samples'"},
        {"Samples", "2.5", "integer"},
        {"Iradius", "1.5cm", "'Iradius'"},
        {"Iradius", "1e99", "'Iradius'"},
        {"Occluded Color", "1 2", "colour"},
        {"Streak Map", "marble", "'Streak Map'"},
        {"valuesInFile", "/no/such/image.exr", "/no/such/image.exr"},
        {"Streak Map", "@nosuch", "nosuch"},
        {"Streak Map", "@noise3d(Bogus=1)", "'Bogus'"},
        {"Streak Map", "@noise3d(Size=big)", "'Size'"},
    };
    for (const auto& b : bad) {
        // Cleared so that the message of the case before cannot satisfy the search.
        err.clear();
        EXPECT_FALSE(r->set_value(w, b.name, b.value, &err)) << b.name << "=" << b.value;
        EXPECT_NE(err.find(b.expect), std::string::npos) << err;
    }
    // Tag 0 stands for failure.
    EXPECT_EQ(r->create_shader("NoSuchShader", &err), 0u);
    EXPECT_NE(err.find("NoSuchShader"), std::string::npos);
    // A library that cannot be loaded still gives a renderer object; the failure shows as tag 0,
    // with the path in the message.
    auto missing = pv::mr::Renderer::create("/no/such/library.so", &err);
    EXPECT_EQ(missing->create_shader("Patinova2", &err), 0u);
    EXPECT_NE(err.find("/no/such/library.so"), std::string::npos);
}

// Attached shaders inside attached shaders: commas inside a shader's
// parentheses belong to it, nesting is limited, and long or deep texts are
// read in one pass and answered with a short message.
// Integer parameters read back by name, as the command line reads "Samples"
// and "useFile"; other types, unknown names and unknown instances say no.
TEST_F(Instances, IntegerValuesByName) {
    ASSERT_TRUE(r->set_value(w, "Samples", "48", &err)) << err;
    std::int32_t v = 0;
    EXPECT_TRUE(r->integer_value(w, "samples", &v));
    EXPECT_EQ(v, 48);
    EXPECT_TRUE(r->integer_value(w, "useFile", &v));
    EXPECT_EQ(v, 0);
    v = 7;
    EXPECT_FALSE(r->integer_value(w, "Iradius", &v));  // a scalar
    EXPECT_FALSE(r->integer_value(w, "No Such Parameter", &v));
    EXPECT_FALSE(r->integer_value(w + 1000, "Samples", &v));
    EXPECT_EQ(v, 7);
}

// Attached shaders inside attached shaders: commas inside a shader's
// parentheses belong to it, nesting is limited, and long or deep texts are
// read in one pass and answered with a short message.
TEST_F(Instances, NestedShaderTextsSplitByParenthesesWithADepthLimit) {
    // Two levels around "0.5" give @constant(Color=@constant(Color=0.5)).
    auto nested = [](int levels, const std::string& inner) {
        std::string t;
        for (int i = 0; i < levels; ++i) t += "@constant(Color=";
        t += inner;
        t += std::string(std::size_t(levels), ')');
        return t;
    };
    // Taken from the renderer, so the cases stay on both sides of the limit if it changes: exactly
    // this depth passes, one more is refused.
    const int limit = pv::mr::Renderer::kMaxShaderNesting;
    // In the first case the commas of "Color=2, 2, 2" belong to the inner shader, and those of
    // "Color A=0, 0, 0" do not start new parameters. In the second, Bogus must be blamed on
    // 'constant', not on the shader around it.
    const struct {
        std::string value;
        bool ok;
        const char* expect;
    } cases[] = {
        {"@noise3d(Size=@constant(Color=2, 2, 2), Color A=0, 0, 0, Color B=1)", true, ""},
        {"@noise3d(Size=@constant(Color=2, Bogus=1), Color A=0)", false,
         "shader 'constant' has no parameter 'Bogus'"},
        {nested(limit, "0.5"), true, ""},
        {nested(limit + 1, "0.5"), false, "nested deeper than"},
        {nested(100000, "0.5"), false, "nested deeper than"},
        {"@constant(Color=" + std::string(400000, '(') + ")", false, "constant"},
        {"@constant(Color=0.5", false, "missing ')'"},
    };
    for (const auto& c : cases) {
        // The deepest text has about 1.7 million characters (17 for each of 100000 levels), so
        // only its start goes into the trace.
        SCOPED_TRACE(c.value.substr(0, 80));
        err.clear();
        EXPECT_EQ(r->set_value(w, "Streak Map", c.value, &err), c.ok) << err.substr(0, 300);
        if (!c.ok) {
            EXPECT_NE(err.find(c.expect), std::string::npos) << err.substr(0, 300);
            // The message must not repeat the whole value back.
            EXPECT_LT(err.size(), 400u);
        }
    }
    // A value of a million commas is one colour too many, said briefly.
    std::string commas = "1";
    for (int i = 0; i < 1000000; ++i) commas += ",1";
    EXPECT_FALSE(r->set_value(w, "Occluded Color", commas, &err));
    EXPECT_NE(err.find("colour"), std::string::npos);
    EXPECT_LT(err.size(), 400u);
    // The same long list inside a shader's parentheses must be answered as briefly.
    EXPECT_FALSE(r->set_value(w, "Streak Map", "@noise3d(Size=1" + commas + ")", &err));
    EXPECT_LT(err.size(), 400u);
}

TEST_F(Instances, AttachedShadersAreEvaluatedAndTagsStored) {
    // A plain number can also be fed by a shader: the constant colour 0.25 is read back as the
    // radius 0.25.
    ASSERT_TRUE(r->set_value(w, "Iradius", "@constant(Color=0.25)", &err)) << err;
    ASSERT_TRUE(r->set_value(w, "Unoccluded Color", "@constant(Color=0.1 0.2 0.3 0.4)", &err))
        << err;
    ASSERT_TRUE(r->set_value(w, "Streak Map", "@noise3d(Size=20, Color A=0 0 0, Color B=1)", &err))
        << err;
    // For a parameter of shader type the record holds the attached shader's tag, and 0 would mean
    // none.
    EXPECT_NE(word<miTag>("Streak Map"), 0u);
    r->set_material(w);
    pv::mr::RenderSettings rs;
    rs.threads = 1;
    auto session = r->begin(small_scene(), rs, &err);
    ASSERT_TRUE(session) << err;
    float radius = 0;
    miColor unocc{}, streak{};
    lib.set_body([&](miColor*, miState* s, void* params) {
        char* p = static_cast<char*>(params);
        // The offsets are those of the declaration: 48 is Iradius, 16 "Unoccluded Color" and 144
        // "Streak Map". mi_phen_eval gives a pointer to the value, which is the attached shader's
        // result where there is one.
        radius = *static_cast<float*>(mi_phen_eval(s, p + 48));
        unocc = *static_cast<miColor*>(mi_phen_eval(s, p + 16));
        // A shader parameter is not evaluated: its word holds the tag itself.
        EXPECT_EQ(mi_phen_eval(s, p + 144), p + 144);
        // The attached table has one entry per 4-byte word, so the byte offset is divided by 4:
        // 144 becomes entry 36 and 48 entry 12.
        EXPECT_EQ(s->shader->attached[144 / 4], 0u);
        EXPECT_NE(s->shader->attached[48 / 4], 0u);
        // The shader has to call the map itself, with the tag found in its record.
        EXPECT_TRUE(
            mi_call_shader(&streak, miSHADER_TEXTURE, s, *reinterpret_cast<miTag*>(p + 144)));
    });
    pv::Color4f c;
    session->shade_sample(24, 16, 0, miRAY_EYE, &c);
    // The body refers to local variables of this test, so it is removed before they go out of
    // scope.
    lib.set_body(nullptr);
    EXPECT_EQ(radius, 0.25f);
    EXPECT_EQ(unocc.b, 0.3f);
    EXPECT_EQ(unocc.a, 0.4f);
    EXPECT_TRUE(streak.r >= 0 && streak.r <= 1 && streak.a == 1.0f);
    // A plain value replaces the attached shader.
    ASSERT_TRUE(r->set_value(w, "Iradius", "3", &err));
}

TEST_F(Instances, UnitScaleUnlessTheUserGaveIt) {
    r->set_material(w);
    pv::SceneDescription s = small_scene(8, 8);
    s.unit = pv::Unit::metre;
    {
        auto session = r->begin(s, {}, &err);
        ASSERT_TRUE(session) << err;
        // begin fills in the scale from the scene's unit: one millimetre is 0.001 metre.
        EXPECT_FLOAT_EQ(word<float>("mmToInternal"), 0.001f);
    }
    s.unit = pv::Unit::inch;
    { auto session = r->begin(s, {}, &err); }
    // The value stays in the record after the session has ended. One millimetre is 1 / 25.4 inch.
    EXPECT_FLOAT_EQ(word<float>("mmToInternal"), float(1.0 / 25.4));
    // Once given by the user, the value is kept by begin, although the scene is still in inches.
    ASSERT_TRUE(r->set_value(w, "mmToInternal", "0.5", &err));
    { auto session = r->begin(s, {}, &err); }
    EXPECT_EQ(word<float>("mmToInternal"), 0.5f);
}

TEST_F(Instances, FrameLifecycleInitEnvironmentOutputExit) {
    // The counters must start at zero, as the checks below compare them with the frame number.
    lib.reset();
    r->set_material(w);
    const miTag env = r->create_shader("rainEmitter", &err);
    const miTag out = r->create_shader("rain_out", &err);
    ASSERT_NE(env, 0u);
    ASSERT_NE(out, 0u);
    r->set_environment(env);
    r->add_output_shader(out);
    pv::SceneDescription s = small_scene(40, 30);
    s.camera.fov_degrees = 120;  // corners see past the floor
    pv::mr::RenderSettings rs;
    rs.threads = 4;
    rs.samples = 2;
    // The counts add up over both frames, so equality with the frame number shows that init and
    // exit run again in each frame, not once per renderer.
    for (int frame = 1; frame <= 2; ++frame) {
        pv::mr::RenderResult res;
        ASSERT_TRUE(r->render(s, rs, nullptr, &res, &err)) << err;
        EXPECT_EQ(lib.count(kInit), frame);  // Patinova2_init once per frame
        EXPECT_EQ(lib.count(kShaderInit), frame);
        EXPECT_EQ(lib.count(kInstInit), frame);
        EXPECT_EQ(lib.count(kInstExit), frame);
        EXPECT_EQ(lib.count(kShaderExit), frame);
        EXPECT_EQ(lib.count(kEmit), frame);  // exactly one emitting call per frame
        // Just a lower bound, since the number of misses depends on how much of the view lies past
        // the floor.
        EXPECT_GT(lib.count(kEnvCalls), 10 * frame);
        EXPECT_EQ(lib.count(kOut), frame);
        // The emitting call was the first miss, sample 0 of pixel (0, 0) (blue 1,
        // sample 1 got the grey 0.2); the output shader then added 0.7.
        const pv::Color4f c = res.film.at(0, 0);
        // The two samples average to (1 + 0.2) / 2 = 0.6 before the output shader adds its 0.7.
        EXPECT_NEAR(c.b, 0.6f + 0.7f, 1e-5);
        EXPECT_LT(c.r, 1.0f);
        // Both samples of the next pixel got the ordinary grey, and the output shader left red
        // alone.
        EXPECT_NEAR(res.film.at(1, 0).r, 0.2f, 1e-6);
    }
}

TEST_F(Instances, SmallRenderIsIndependentOfThreadCount) {
    r->set_material(w);
    ASSERT_TRUE(r->set_value(w, "Iradius", "3", &err));
    pv::mr::RenderSettings rs;
    rs.samples = 2;
    rs.framebuffers = {"patinova"};
    pv::mr::RenderResult a, b;
    rs.threads = 1;
    ASSERT_TRUE(r->render(small_scene(), rs, nullptr, &a, &err)) << err;
    rs.threads = 5;
    // The tile size changes together with the thread count, so the image may not depend on how it
    // is cut into tiles either.
    rs.tile_size = 7;
    int calls = 0;
    ASSERT_TRUE(r->render(
        small_scene(), rs,
        [&](double f) {
            ++calls;
            // Returning true lets the render go on; f is the progress.
            return f >= 0;
        },
        &b, &err));
    EXPECT_GT(calls, 0);
    ASSERT_EQ(a.film.color().size(), b.film.color().size());
    EXPECT_EQ(0, std::memcmp(a.film.color().data(), b.film.color().data(),
                             a.film.color().size() * sizeof(pv::Color4f)));
    ASSERT_NE(a.film.buffer("patinova"), nullptr);
    // Some pixels are occluded by the block, others open.
    float lo = 1, hi = 0;
    for (const pv::Color4f& c : a.film.color()) {
        lo = std::min(lo, c.r);
        hi = std::max(hi, c.r);
    }
    // Without some contrast, two flat images would pass the comparison above.
    EXPECT_LT(lo, hi - 0.05f);
    // A progress callback that says stop cancels the frame.
    pv::mr::RenderResult c;
    // Cancelling is not an error: render still returns true, and the caller has to look at the
    // cancelled flag.
    ASSERT_TRUE(r->render(
        small_scene(), rs, [](double) { return false; }, &c, &err));
    EXPECT_TRUE(c.cancelled);
}

// A shader that shares out work of its own asks how many threads the frame
// is shaded on.
TEST_F(Instances, ShadersLearnTheFramesThreadCount) {
    r->set_material(w);
    for (const int threads : {1, 3}) {
        std::atomic<int> seen{-1};
        lib.set_body([&](miColor*, miState* s, void*) { seen = mi_render_threads(s); });
        pv::mr::RenderSettings rs;
        rs.threads = threads;
        pv::mr::RenderResult out;
        ASSERT_TRUE(r->render(small_scene(8, 6), rs, nullptr, &out, &err)) << err;
        EXPECT_EQ(seen.load(), threads);
    }
    lib.set_body(nullptr);
    EXPECT_EQ(mi_render_threads(nullptr), 1);
}

// The frame's ray counts are those of its tiles: every eye ray and eye hit,
// every probe that reached the scene and every probe hit, the same on one
// thread and on several (each tile's context counts, the workers' sums are
// added after the frame).
TEST_F(Instances, FrameCountsTheRaysItsTilesTraced) {
    r->set_material(w);
    std::atomic<std::uint64_t> traced{0}, hit{0}, shaded{0};
    lib.set_body([&](miColor*, miState* s, void*) {
        ++shaded;
        const miVector dirs[] = {{0, 0, 1}, {0, 0, -1}, {0.6f, 0, 0.8f}};
        const miVector org{s->point.x, s->point.y, s->point.z + 1e-3f};
        for (const miVector& d : dirs) {
            ++traced;
            hit += mi_trace_probe(s, &d, &org) != miFALSE;
        }
        const miVector none{0, 0, 0};  // refused before it reaches the scene
        EXPECT_FALSE(mi_trace_probe(s, &none, &org));
    });
    const pv::SceneDescription scene = small_scene(40, 30);
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        traced = hit = shaded = 0;
        pv::mr::RenderSettings rs;
        rs.threads = threads;
        rs.tile_size = 7;
        auto session = r->begin(scene, rs, &err);
        ASSERT_TRUE(session) << err;
        bool cancelled = false;
        ASSERT_TRUE(session->render_frame(nullptr, &cancelled));
        std::uint64_t eye_hits = 0;
        pv::Hit h;
        for (int y = 0; y < scene.height; ++y)
            for (int x = 0; x < scene.width; ++x) eye_hits += session->eye_hit(x, y, 0, &h);
        const pv::mr::FrameRayCounts& c = session->ray_counts();
        EXPECT_EQ(c.eye_rays, std::uint64_t(scene.width) * scene.height);
        EXPECT_EQ(c.eye_hits, eye_hits);
        EXPECT_EQ(shaded.load(), eye_hits);
        EXPECT_EQ(c.probes, traced.load());
        EXPECT_EQ(c.probe_hits, hit.load());
        // Both outcomes occur: the block stops some upward probes, not all.
        EXPECT_GT(c.probe_hits, 0u);
        EXPECT_LT(c.probe_hits, c.probes);
    }
    lib.set_body(nullptr);
}

}  // namespace
