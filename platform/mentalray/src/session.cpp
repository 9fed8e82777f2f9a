// A frame of the renderer: its set-up from the renderer's instances, the
// tile loop, the eye samples and the init / output / exit calls around it.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>

#include "mr_internal.h"
#include "pv/eye_layers.h"
#include "pv/tile_scheduler.h"
#include "qmc.h"
#include "renderer_impl.h"

namespace pv::mr {

namespace {

std::string invalid_rays_text(std::uint64_t n) {
    return std::to_string(n) +
           " rays with a non-finite or out-of-range origin, direction or distance were "
           "treated as misses";
}

}  // namespace

// ---- Session --------------------------------------------------------------

// The framebuffer values of a pixel's samples: their sums and how many
// samples wrote each, stored as each framebuffer's mean over the samples
// that wrote it (non-finite values count as 0).
struct FramebufferSums {
    Color4f sum[kMaxFramebuffers]{};
    int count[kMaxFramebuffers]{};

    // Must run after a sample is shaded and before the next one starts, because start_sample
    // clears the written flags. begin limits nfb to kMaxFramebuffers, which keeps the indices
    // inside the arrays.
    void add(const ShadeContext& ctx, std::size_t nfb) {
        for (std::size_t i = 0; i < nfb; ++i) {
            if (!ctx.fb_written[i]) continue;
            const miColor& v = ctx.fb_value[i];
            Color4f f{v.r, v.g, v.b, v.a};
            if (!is_finite(f)) f = {0, 0, 0, 0};
            sum[i] = sum[i] + f;
            ++count[i];
        }
    }
    // Divides by the samples that wrote the framebuffer, not by all of them: if 3 of 4 wrote it,
    // the sum is divided by 3. A framebuffer that no sample wrote keeps what the film already
    // holds for the pixel.
    void store(FrameData* frame, std::size_t nfb, int x, int y) const {
        for (std::size_t i = 0; i < nfb; ++i) {
            if (count[i] == 0) continue;
            std::vector<Color4f>* buf = frame->film.buffer(frame->fb_names[i]);
            (*buf)[std::size_t(y) * frame->camera.width() + x] = sum[i] * (1.0f / float(count[i]));
        }
    }
};

// Everything one frame needs. States and database entries hold addresses inside this object, so it
// stays in one place on the heap while the Session owns it through a pointer.
struct Session::Impl {
    Renderer::Impl* renderer = nullptr;
    FrameData frame;
    std::vector<InstanceEntry> instance_entries;
    std::vector<ProbeRecord>* recorder = nullptr;
    FrameRayCounts counts;  // of the last frame
    bool have_first_env_pixel = false;
    int first_env_x = -1, first_env_y = -1;
    bool exited = false, finished = false;

    // Ties a cleared state to its context and the frame; shade_ray fills in the ray and hit
    // afterwards. clear_state has to come first, or it would wipe the pointers set here.
    void init_state(miState* s, ShadeContext* ctx, miRay_type type, ShaderInstance* shader) {
        clear_state(s);
        s->child = &ctx->child;
        s->type = type;
        s->camera = &frame.mi_camera;
        s->global_lock = &frame.global_lock;
        s->environment = frame.environment != nullptr ? frame.environment->tag : 0;
        s->shader = shader != nullptr ? &shader->rec.fn : nullptr;
        s->renderer = ctx;
        ctx->frame = &frame;
        set_falloff(ctx, kNoFalloff, kNoFalloff);
        ctx->top = nullptr;
    }

    // Raster offset of sample s inside pixel (x, y).
    void subpixel(int x, int y, int s, float* ox, float* oy) const {
        // With a single sample the ray goes through the pixel centre. Otherwise the offset depends
        // only on x, y and s, so it is the same whichever thread shades the pixel, and eye_hit
        // gets the same ray as shade.
        if (frame.settings.samples <= 1) {
            *ox = *oy = 0.5f;
            return;
        }
        // The key differs per pixel, so neighbours do not share one pattern. The second coordinate
        // is scrambled with a hash of the key, so that the two are not scrambled alike.
        const std::uint32_t key =
            hash_combine(hash_combine(0x3c6ef372u, std::uint32_t(x)), std::uint32_t(y));
        *ox = float(to_unit(owen_scramble(sobol_1(std::uint32_t(s)), key)));
        *oy = float(to_unit(owen_scramble(sobol_2(std::uint32_t(s)), hash_u32(key))));
    }

    // The thread's current sample while one is shaded.
    struct CurrentSample {
        explicit CurrentSample(ShadeContext* c) { set_sample_context(c); }
        ~CurrentSample() { set_sample_context(nullptr); }
    };

    // Makes sample s of pixel (x, y) the context's sample.
    static inline __attribute__((always_inline)) void start_sample(ShadeContext* ctx, int x, int y,
                                                                   int s) {
        ctx->has_pixel = true;
        ctx->px = std::uint32_t(x);
        ctx->py = std::uint32_t(y);
        ctx->sample = std::uint32_t(s);
        // A key computed for the previous sample must not be reused, since the context is shared
        // by the pixels of a tile.
        ctx->sample_key_valid = false;
        ctx->eval_next = 0;
        // Cleared even for a sample that then misses, or the previous sample's framebuffer values
        // would be counted again.
        for (bool& w : ctx->fb_written) w = false;
        // Restarting the seed for each sample keeps its random numbers from depending on what the
        // thread shaded before.
        reset_random_seed(0);
    }

    // One eye sample; false when nothing was shaded (miss, no environment).
    bool shade(int x, int y, int s, int thread, miRay_type type, ShadeContext* ctx, Color4f* out,
               EyeLayerPixel* eye = nullptr) {
        float ox, oy;
        subpixel(x, y, s, &ox, &oy);
        start_sample(ctx, x, y, s);
        CurrentSample current(ctx);
        const Point3f org = frame.camera.position();
        const Vec3f dir = frame.camera.ray_direction(float(x) + ox, float(y) + oy);
        Hit hit;
        const bool hit_any = frame.scene.intersect(org, dir, 0.0f, 3.0e38f, nullptr, &hit);
        // The counts add up in the context over all samples shaded with it; shade_tiles collects
        // them once per tile.
        ++ctx->counts.eye_rays;
        ctx->counts.eye_hits += hit_any;
        if (eye != nullptr)
            eye->add(frame.camera, hit_any ? &hit : nullptr, dir,
                     hit_any ? frame.scene.object(hit.geom).label : 0u);
        // A hit without a material still goes on to shade_ray, which has its own grey for it; only
        // a miss can end early here.
        ShaderInstance* shader = hit_any ? frame.material : frame.environment;
        if (!hit_any && shader == nullptr) {
            // A miss with no environment shader is the background: no state
            // to set up (the next shaded sample sets up its own).
            Color4f c = frame.settings.background;
            if (!is_finite(c)) c = {0, 0, 0, 0};
            *out = c;
            return false;
        }
        return shade_ray(x, y, s, thread, type, ctx, shader, hit_any, hit, org, dir, float(x) + ox,
                         float(y) + oy, out);
    }

    // Shades the ray org + t dir of sample s of pixel (x, y), which has the
    // hit `hit` (hit_any) or misses (then shader is the environment): the
    // material (or the environment) with the state an eye ray gets, lit
    // when the frame is. The context's sample is already (x, y, s).
    inline __attribute__((always_inline)) bool shade_ray(int x, int y, int s, int thread,
                                                         miRay_type type, ShadeContext* ctx,
                                                         ShaderInstance* shader, bool hit_any,
                                                         const Hit& hit, Point3f org, Vec3f dir,
                                                         float raster_x, float raster_y,
                                                         Color4f* out) {
        const int S = std::max(1, frame.settings.samples);
        miState st;
        init_state(&st, ctx, hit_any ? type : miRAY_ENVIRONMENT, shader);
        ctx->recorder = recorder;
        st.thread = thread;
        // Numbers the samples of the frame from 1, so 0 is not used as long as the count fits 32
        // bits. With width 100 and S = 4, sample 1 of pixel (3, 2) gets (203 * 4) + 1 + 1 = 814.
        st.sample_id = miUint((std::uint64_t(y) * frame.camera.width() + x) * S + s + 1);
        st.raster_x = raster_x;
        st.raster_y = raster_y;
        st.org = {org.x, org.y, org.z};
        st.dir = {dir.x, dir.y, dir.z};
        begin_sample_child(ctx, &st);
        // The result starts as the background, so that is what remains if the shader writes
        // nothing to it.
        miColor res{frame.settings.background.r, frame.settings.background.g,
                    frame.settings.background.b, frame.settings.background.a};
        bool shaded = false;
        if (hit_any) {
            fill_hit_state(&st, frame, hit, org, dir);
            if (shader != nullptr) {
                call_instance(shader, &res, &st);
            } else {
                // Without a material the surface is a grey that depends on its angle to the ray:
                // 0.8 seen head-on, 0.2 edge-on. The absolute value makes both sides look alike.
                const float k = 0.2f + 0.6f * float(std::fabs(st.dot_nd));
                res = {k, k, k, 1.0f};
            }
            // Only eye rays are lit, so shade_sample with another ray type returns the shader's
            // plain result.
            if (frame.settings.lit && type == miRAY_EYE) {
                const Vec3f sun = normalize(frame.settings.sun);
                const Vec3f n{st.normal.x, st.normal.y, st.normal.z};
                const Vec3f ng{st.normal_geom.x, st.normal_geom.y, st.normal_geom.z};
                float k = std::fmax(0.0f, dot(n, sun));
                // Both normals must face the sun. A shading normal can lean towards it while the
                // real surface faces away, and such a point gets no direct light, so no shadow ray
                // is needed either.
                if (k > 0.0f && dot(ng, sun) > 0.0f) {
                    PrimitiveRef ex{hit.geom, hit.prim};
                    Hit blocker;
                    // The shadow ray starts a little off the surface along the geometric normal
                    // and leaves out the primitive that was hit, so the surface does not shadow
                    // itself.
                    if (frame.scene.intersect(hit.point + ng * 0.01f, sun, 0.0f, 3.0e38f, &ex,
                                              &blocker))
                        k = 0.0f;
                } else {
                    k = 0.0f;
                }
                // Keeps a base light of 0.45 in shadow and reaches 1 when the sun is straight
                // above: k = 0.5 gives 0.725. Alpha is not scaled.
                const float light = 0.45f + 0.55f * k;
                res.r *= light;
                res.g *= light;
                res.b *= light;
            }
            shaded = true;
        } else if (shader != nullptr) {
            // A miss has no surface point, so the environment shader gets the ray's origin as its
            // point.
            st.point = st.org;
            call_instance(shader, &res, &st);
            shaded = true;
        }
        Color4f c{res.r, res.g, res.b, res.a};
        // One bad component makes the whole sample black and transparent, so a NaN or infinity
        // cannot spoil the mean of the pixel.
        if (!is_finite(c)) c = {0, 0, 0, 0};
        *out = c;
        ctx->recorder = nullptr;
        return shaded;
    }

    // Averages the S samples of a pixel, misses included, so an edge pixel blends with the
    // background or environment. It writes only its own pixel, so threads working on different
    // pixels need no lock for the film.
    void shade_pixel(int x, int y, int thread, ShadeContext* ctx) {
        const int S = std::max(1, frame.settings.samples);
        EyeLayerPixel eye;
        // Without eye layers the pointer stays null, and shade then skips collecting them.
        EyeLayerPixel* const eye_out = frame.settings.eye_layers ? &eye : nullptr;
        Color4f sum{};
        if (frame.fb_names.empty()) {
            for (int s = 0; s < S; ++s) {
                Color4f c;
                shade(x, y, s, thread, miRAY_EYE, ctx, &c, eye_out);
                sum = sum + c;
            }
        } else {
            sum = shade_samples_with_framebuffers(x, y, S, thread, ctx, eye_out);
        }
        frame.film.at(x, y) = sum * (1.0f / float(S));
        if (eye_out != nullptr) eye.store(&frame.film, x, y);
    }

    // The samples of a pixel of a frame with framebuffers: their sum, and
    // each framebuffer's mean over the samples that wrote it stored. Kept
    // apart so that pixels of frames without framebuffers do not clear
    // these sums.
    __attribute__((noinline)) Color4f shade_samples_with_framebuffers(int x, int y, int S,
                                                                      int thread, ShadeContext* ctx,
                                                                      EyeLayerPixel* eye) {
        const std::size_t nfb = frame.fb_names.size();
        Color4f sum{};
        FramebufferSums fb;
        for (int s = 0; s < S; ++s) {
            Color4f c;
            shade(x, y, s, thread, miRAY_EYE, ctx, &c, eye);
            sum = sum + c;
            fb.add(*ctx, nfb);
        }
        fb.store(&frame, nfb, x, y);
        return sum;
    }

    // Texel (x, y) of a texture-space frame: the mean of its points that
    // lie on the surface, in the colour and in each framebuffer that they
    // wrote; a texel none of whose points does stays as it is.
    void shade_texel(const TexelCamera& texels, int x, int y, int thread, ShadeContext* ctx) {
        const std::size_t nfb = frame.fb_names.size();
        Color4f sum{};
        int count = 0;
        FramebufferSums fb;
        for (int s = 0; s < TexelCamera::samples(); ++s) {
            TexelHit th;
            // Points off the surface are left out of the mean altogether: with 3 points on it the
            // sum is divided by 3, so texels at a border are not darkened.
            if (!texels.sample(x, y, s, &th)) continue;
            start_sample(ctx, x, y, s);
            CurrentSample current(ctx);
            Color4f c;
            // The hit is already known from the texel camera, so this goes straight to shade_ray
            // and traces no eye ray of its own.
            shade_ray(x, y, s, thread, miRAY_EYE, ctx, frame.material, true, th.hit, th.org, th.dir,
                      th.raster_x, th.raster_y, &c);
            sum = sum + c;
            ++count;
            fb.add(*ctx, nfb);
        }
        if (count == 0) return;
        frame.film.at(x, y) = sum * (1.0f / float(count));
        fb.store(&frame, nfb, x, y);
    }

    // Runs at most once, either from finish or from the Session's destructor. The first pass makes
    // the calls that pass an instance's parameters and gathers the declarations that have an exit;
    // the second makes the closing call for each declaration, with null parameters.
    void call_exits() {
        if (exited) return;
        exited = true;
        ShadeContext ctx;
        miState st;
        std::set<const ShaderDecl*> decls;
        for (ShaderInstance* inst : frame.used) {
            if (inst->code.exit == nullptr) continue;
            decls.insert(inst->decl);
            if (!inst->instance_init) continue;
            init_state(&st, &ctx, miRAY_NONE, inst);
            inst->code.exit(&st, inst->rec.fn.params);
        }
        for (ShaderInstance* inst : frame.used) {
            // erase succeeds only for the first instance of a declaration, so the closing call is
            // made once however many instances share it.
            if (decls.erase(inst->decl) == 0) continue;
            init_state(&st, &ctx, miRAY_NONE, inst);
            inst->code.exit(&st, nullptr);
        }
    }

    // The database entries point into this object's frame, so they are removed before its members
    // go.
    ~Impl() {
        for (const ObjectData& o : frame.objects) db_remove(o.tag);
        db_remove(frame.fb_tag);
    }
};

Session::Session(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The exits need the frame and its instances, so they run before impl_ is destroyed. This also
// covers a cancelled render, which never reaches finish.
Session::~Session() {
    impl_->call_exits();
}
const RayScene& Session::scene() const {
    return impl_->frame.scene;
}
const Camera& Session::camera() const {
    return impl_->frame.camera;
}
Film& Session::film() {
    return impl_->frame.film;
}
// Only the pointer is kept, so the vector must outlive the shading that follows; null turns
// recording off.
void Session::record_probes(std::vector<ProbeRecord>* out) {
    impl_->recorder = out;
}
const FrameRayCounts& Session::ray_counts() const {
    return impl_->counts;
}

// Shades one sample with a context of its own and leaves the film and the frame's ray counts as
// they are.
bool Session::shade_sample(int x, int y, int sample, miRay_type type, Color4f* color) {
    ShadeContext ctx;
    return impl_->shade(x, y, sample, 0, type, &ctx, color);
}

// Traces the same ray as shade for this sample but calls no shader, so render_frame can look for
// misses without causing any first-call work.
bool Session::eye_hit(int x, int y, int sample, Hit* hit) const {
    float ox, oy;
    impl_->subpixel(x, y, sample, &ox, &oy);
    const Camera& cam = impl_->frame.camera;
    return impl_->frame.scene.intersect(cam.position(),
                                        cam.ray_direction(float(x) + ox, float(y) + oy), 0.0f,
                                        3.0e38f, nullptr, hit);
}

namespace {

// One worker's ray counts, on a cache line of its own.
struct alignas(64) WorkerRayCounts {
    FrameRayCounts c;
};

// Shades the window's pixels tile by tile on the settings' threads (each
// pixel through shade(x, y, thread, ctx)), reporting the finished fraction
// of the tiles to progress, which may stop the render. *cancelled tells
// whether it was stopped; *counts receives the rays the tiles traced.
template <class Shade>
bool shade_tiles(const PixelWindow& window, const RenderSettings& settings,
                 const ProgressFn& progress, bool* cancelled, FrameRayCounts* counts,
                 const Shade& shade) {
    const int ntiles = tile_count(window, settings.tile_size);
    std::atomic<int> done{0};
    std::mutex progress_mutex;
    std::atomic<bool> stop{false};
    // Tiles index this by their thread number, so its size must come from the same thread setting
    // that run_tiles is given.
    std::vector<WorkerRayCounts> worker(std::size_t(resolve_thread_count(settings.threads)));
    const bool ok = run_tiles(window, settings.tile_size, settings.threads, [&](const Tile& t) {
        ShadeContext ctx;
        for (int y = t.y0; y < t.y1; ++y)
            for (int x = t.x0; x < t.x1; ++x) shade(x, y, t.thread, &ctx);
        // No lock is needed, as a worker adds only to its own slot, and the slots are summed after
        // run_tiles has returned.
        worker[std::size_t(t.thread)].c += ctx.counts;
        const int n = done.fetch_add(1) + 1;
        if (progress) {
            // The lock keeps calls to progress from overlapping, so the callback need not be
            // thread-safe. Once it has asked to stop, it is not called again.
            std::lock_guard<std::mutex> lock(progress_mutex);
            if (!stop.load() && !progress(double(n) / double(ntiles))) stop.store(true);
        }
        return !stop.load();
    });
    if (cancelled) *cancelled = !ok;
    *counts = FrameRayCounts{};
    for (const WorkerRayCounts& w : worker) *counts += w.c;
    return ok;
}

}  // namespace

// Shades the window into the film and returns false when stopped. Output shaders are not run here;
// that is left to finish.
bool Session::render_frame(const ProgressFn& progress, bool* cancelled) {
    Impl& s = *impl_;
    FrameData& f = s.frame;
    const int w = f.camera.width(), h = f.camera.height();
    const PixelWindow window = window_or_full(f.settings.window, w, h);
    // The first pixel whose eye ray misses is shaded before the tiles start,
    // so the one-time work an environment shader does on its first call
    // always happens at the same pixel, whatever the thread count and the
    // window (the frame's first miss, shaded even when outside the window).
    int skip_x = -1, skip_y = -1;
    if (f.environment != nullptr) {
        Hit hit;
        // Searches row by row with sample 0 and stops at the first miss. If every ray hits, skip_x
        // stays -1, which no pixel matches, and all pixels are left to the tiles.
        for (int y = 0; y < h && skip_x < 0; ++y)
            for (int x = 0; x < w && skip_x < 0; ++x)
                if (!eye_hit(x, y, 0, &hit)) {
                    skip_x = x;
                    skip_y = y;
                }
        if (skip_x >= 0) {
            ShadeContext ctx;
            s.shade_pixel(skip_x, skip_y, 0, &ctx);
            if (!window.contains(skip_x, skip_y)) {
                // A pixel outside the window was shaded only for its side effects, so its colour
                // and all its buffers go back to zero.
                f.film.at(skip_x, skip_y) = Color4f{0, 0, 0, 0};
                for (const std::string& name : f.film.buffer_names())
                    (*f.film.buffer(name))[std::size_t(skip_y) * w + skip_x] = Color4f{0, 0, 0, 0};
            }
        }
    }
    return shade_tiles(window, f.settings, progress, cancelled, &s.counts,
                       [&](int x, int y, int thread, ShadeContext* ctx) {
                           // This pixel is already in the film when the tiles start; shading it
                           // again would only repeat the work.
                           if (x != skip_x || y != skip_y) s.shade_pixel(x, y, thread, ctx);
                       });
}

bool Session::render_texels(const TexelCamera& texels, const ProgressFn& progress,
                            bool* cancelled) {
    Impl& s = *impl_;
    FrameData& f = s.frame;
    // Texel coordinates index the film directly, so the sizes must match. *cancelled is set to
    // false here so that the caller can tell this failure from a stopped render.
    if (texels.width() != f.camera.width() || texels.height() != f.camera.height()) {
        log_line(LogLevel::error, "the texel camera's texture is not the size of the frame");
        if (cancelled) *cancelled = false;
        return false;
    }
    // Sample ids count the texel camera's points.
    f.settings.samples = TexelCamera::samples();
    const PixelWindow window = window_or_full(f.settings.window, texels.width(), texels.height());
    return shade_tiles(window, f.settings, progress, cancelled, &s.counts,
                       [&](int x, int y, int thread, ShadeContext* ctx) {
                           s.shade_texel(texels, x, y, thread, ctx);
                       });
}

// Ends a completed frame: output shaders in their order, then the exits. The output shaders go
// first because their exit may already release what they need. A second call does nothing.
void Session::finish() {
    Impl& s = *impl_;
    if (s.finished) return;
    s.finished = true;
    for (ShaderInstance* out : s.frame.outputs) {
        ShadeContext ctx;
        miState st;
        s.init_state(&st, &ctx, miRAY_OUTPUT, out);
        miColor dummy{0, 0, 0, 0};
        // A failing output shader is logged and the remaining ones still run.
        if (!call_instance(out, &dummy, &st))
            log_line(LogLevel::error, "output shader '" + out->decl->name + "' failed");
    }
    if (const std::uint64_t bad = s.frame.scene.invalid_rays())
        log_line(LogLevel::info, invalid_rays_text(bad));
    s.call_exits();
}

// Checks the settings, builds the scene and its tables, finds the shaders and initialises them.
// Shader init comes last, after every return that reports a failure, so no shader is left
// initialised without a Session to call its exit. Null means failure.
std::unique_ptr<Session> Renderer::begin(const SceneDescription& scene_desc,
                                         const RenderSettings& settings, std::string* error) {
    auto impl = std::make_unique<Session::Impl>();
    impl->renderer = impl_.get();
    FrameData& f = impl->frame;
    f.settings = settings;
    // Fewer than one sample is raised to 1 and a tile size below 1 becomes 16, so the later
    // divisions and tile loops have usable values.
    if (f.settings.samples < 1) f.settings.samples = 1;
    if (f.settings.tile_size < 1) f.settings.tile_size = 16;
    if (settings.framebuffers.size() > std::size_t(kMaxFramebuffers)) {
        set_error(error, "at most " + std::to_string(kMaxFramebuffers) + " user framebuffers");
        return nullptr;
    }
    const char* why = nullptr;
    if (!Camera::create(scene_desc.camera, scene_desc.width, scene_desc.height, &f.camera, &why)) {
        set_error(error, std::string("camera: ") + why);
        return nullptr;
    }
    // Eye layers count as two more buffers, and the size is checked before any film memory is
    // requested.
    if (!check_film_size(scene_desc.width, scene_desc.height,
                         int(settings.framebuffers.size()) + (settings.eye_layers ? 2 : 0), error))
        return nullptr;
    if (!settings.window.empty() &&
        !check_window_in_frame(settings.window, f.camera.width(), f.camera.height(), error))
        return nullptr;
    if (!f.scene.build(scene_desc, error)) return nullptr;

    const std::size_t n = f.scene.object_count();
    f.objects.resize(n);
    // Sized once before the loop, because the database gets the address of each entry and a later
    // resize would move them.
    impl->instance_entries.resize(n);
    std::size_t total_points = 0, total_normals = 0;
    for (std::size_t g = 0; g < n; ++g) {
        const TriangleMesh& mesh = f.scene.object(std::uint32_t(g)).mesh;
        total_points += mesh.positions.size();
        total_normals += mesh.normals.size();
    }
    // The points and normals of all objects go into two shared arrays, and each object keeps its
    // start and count. If the first has 8 points, the second one's points_at is 8.
    f.object_points.reserve(total_points);
    f.object_normals.reserve(total_normals);
    for (std::size_t g = 0; g < n; ++g) {
        const SceneObject& so = f.scene.object(std::uint32_t(g));
        ObjectData& od = f.objects[g];
        od.geom = std::uint32_t(g);
        od.transform = &so.transform;
        od.record.label = so.label;
        od.normals_at = f.object_normals.size();
        od.normals = std::uint32_t(so.mesh.normals.size());
        for (const Normal3f& nn : so.mesh.normals) f.object_normals.push_back({nn.x, nn.y, nn.z});
        od.points_at = f.object_points.size();
        od.points = std::uint32_t(so.mesh.positions.size());
        for (const Point3f& p : so.mesh.positions) f.object_points.push_back({p.x, p.y, p.z});
        impl->instance_entries[g] = {&f, std::uint32_t(g)};
        od.tag = db_insert(DbKind::instance, &impl->instance_entries[g]);
        od.record.item = od.tag;
    }
    f.fb_names = settings.framebuffers;
    f.fb_set.names = settings.framebuffers;
    f.fb_tag = db_insert(DbKind::framebuffers, &f.fb_set);
    f.film.reset(f.camera.width(), f.camera.height());
    for (const std::string& name : f.fb_names) f.film.add_buffer(name);
    if (settings.eye_layers) add_eye_layer_buffers(&f.film);

    auto need = [&](miTag tag, const char* role) -> ShaderInstance* {
        // Null is returned both for tag 0 and for an unknown tag, so the caller compares the tag
        // with 0 to tell "not used" from "missing".
        if (tag == 0) return nullptr;
        ShaderInstance* inst = impl_->get(tag);
        if (inst == nullptr)
            set_error(error, std::string("the ") + role + " shader does not exist");
        return inst;
    };
    f.material = need(impl_->material, "material");
    f.environment = need(impl_->environment, "environment");
    if ((impl_->material != 0 && f.material == nullptr) ||
        (impl_->environment != 0 && f.environment == nullptr))
        return nullptr;
    for (miTag t : impl_->outputs) {
        ShaderInstance* o = need(t, "output");
        if (o == nullptr) return nullptr;
        f.outputs.push_back(o);
    }
    f.mi_camera.x_resolution = f.camera.width();
    f.mi_camera.y_resolution = f.camera.height();
    f.mi_camera.environment = f.environment != nullptr ? f.environment->tag : 0;
    f.mi_camera.buffertag = f.fb_tag;

    // Every instance reachable from the frame's shaders, each once.
    std::vector<ShaderInstance*> stack;
    for (ShaderInstance* r : {f.material, f.environment})
        if (r != nullptr) stack.push_back(r);
    for (ShaderInstance* o : f.outputs) stack.push_back(o);
    std::set<ShaderInstance*> seen;
    while (!stack.empty()) {
        ShaderInstance* i = stack.back();
        stack.pop_back();
        // An instance can be attached in several places, or in a ring; skipping those already seen
        // keeps it in f.used once and lets the walk end.
        if (!seen.insert(i).second) continue;
        f.used.push_back(i);
        for (miTag t : i->attached)
            if (ShaderInstance* a = impl_->get(t)) stack.push_back(a);
        for (const ParamDecl& p : i->decl->params) {
            if (p.type != ParamType::shader) continue;
            miTag t;
            // A shader parameter holds its tag in the parameter word, not in attached. get returns
            // null for 0, so an empty parameter adds nothing.
            std::memcpy(&t, i->bytes() + p.offset, 4);
            if (ShaderInstance* a = impl_->get(t)) stack.push_back(a);
        }
    }

    // The scene's millimetre in scene units, unless the user gave it.
    const float mm = float(scene_units_per_millimetre(scene_desc.unit));
    for (ShaderInstance* i : f.used) {
        const ParamDecl* p = i->decl->find("mmToInternal");
        if (p == nullptr || p->type != ParamType::scalar) continue;
        // set_by_user is not raised by the write below, so a later frame with another unit
        // replaces the value again, while one given by the user stays.
        if (i->set_by_user[std::size_t(p - i->decl->params.data())]) continue;
        std::memcpy(i->bytes() + p->offset, &mm, 4);
    }

    // Shader init once per declaration, then per instance on request.
    std::set<const ShaderDecl*> inited;
    ShadeContext ctx;
    miState st;
    for (ShaderInstance* i : f.used) {
        i->instance_init = false;
        // insert fails for a declaration that was already handled, so its init with null
        // parameters is called for the first instance only.
        if (i->code.init == nullptr || !inited.insert(i->decl).second) continue;
        impl->init_state(&st, &ctx, miRAY_NONE, i);
        miBoolean req = miFALSE;
        i->code.init(&st, nullptr, &req);
        // The shader asks for calls per instance through req; every used instance of the same
        // declaration then gets init with its own parameters.
        if (req) {
            for (ShaderInstance* j : f.used) {
                if (j->decl != i->decl) continue;
                impl->init_state(&st, &ctx, miRAY_NONE, j);
                miBoolean again = miFALSE;
                j->code.init(&st, j->rec.fn.params, &again);
                j->instance_init = true;
            }
        }
    }
    return std::unique_ptr<Session>(new Session(std::move(impl)));
}

// False means only that the frame could not be set up. A cancelled render returns true with
// result->cancelled set and the film as far as it got.
bool Renderer::render(const SceneDescription& scene, const RenderSettings& settings,
                      const ProgressFn& progress, RenderResult* result, std::string* error) {
    std::unique_ptr<Session> session = begin(scene, settings, error);
    if (!session) return false;
    bool cancelled = false;
    session->render_frame(progress, &cancelled);
    // Output shaders are skipped for a cancelled frame; the exits still run when the session is
    // destroyed.
    if (!cancelled) session->finish();
    if (result != nullptr) {
        // The film is moved out last, since finish may still work on it through the output
        // shaders.
        result->film = std::move(session->film());
        result->threads = resolve_thread_count(settings.threads);
        result->cancelled = cancelled;
    }
    return true;
}

}  // namespace pv::mr
