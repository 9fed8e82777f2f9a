// The renderer: shader instances built from declarations, a scene on the
// render core, and the frame loop that calls the shaders.
//
// Typical use:
//   std::string err;
//   auto r = pv::mr::Renderer::create("", &err);          // default shader library
//   miTag w = r->create_shader("Patinova2", &err);
//   r->set_value(w, "Iradius", "40", &err);
//   r->set_value(w, "Streak Map", "@noise3d(Size=20)", &err);
//   r->set_material(w);
//   pv::mr::RenderResult out;
//   r->render(scene, settings, progress, &out, &err);
//
// Shader libraries are loaded on first use of one of their shaders: the
// renderer hands them its module handle (miSetModuleHandle), checks
// NAME_version against the declaration and calls NAME_init / NAME_exit around
// every frame (per instance as well when the shader asks for it).
//
// Every failure returns false (or tag 0) with a text naming the shader, the
// parameter, the value or the file.
//
// Thread safety: a Renderer is used from one thread at a time; during
// render() it runs the shaders on its own worker threads. Several renderers
// may live in one process.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mi/mi_shader.h"
#include "pv/film.h"
#include "pv/pixel_window.h"
#include "pv/ray_scene.h"
#include "pv/scene_description.h"
#include "pv/texel_camera.h"

namespace pv::mr {

enum class LogLevel { info, error };
// Receives every mi_info / mi_error line and the renderer's own messages.
// The default writes "patinova: info: ..." / "patinova: error: ..." to stderr.
// The sink is called under a lock, one line at a time, from any thread.
using LogSink = std::function<void(LogLevel, const std::string&)>;
void set_log_sink(LogSink sink);  // empty: back to the default

// A shader that sees the scene in a space of its own: a point p of that
// space is the scene point rotation * (scale * p) + offset (scale per axis,
// positive; rotation a proper rotation, rows). The probe rays it traces, the
// camera position it asks for and the raster positions of its points are
// mapped; everything else it sees is as given. The rain shaders use it to fit
// their fixed emission rectangle (and its centimetre lengths and downward
// direction) to the scene.
struct ShaderSpace {
    miTag shader = 0;
    Vec3f scale{1, 1, 1};
    Vec3f offset{0, 0, 0};
    float rotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

struct RenderSettings {
    int threads = 0;  // 0: every hardware thread
    int samples = 1;  // eye samples per pixel (1: through the pixel centre)
    int tile_size = 16;
    // The pixels to shade; empty: the whole frame. The film keeps the frame's
    // size, pixels outside the window stay (0, 0, 0, 0). Shaded pixels have
    // the values of a whole-frame render: the environment shader's first call
    // still goes to the frame's first missed eye ray, inside the window or not.
    PixelWindow window;
    // Eye-ray layers (pv/eye_layers.h: coverage, depth, normal, object
    // label) in two more film buffers.
    bool eye_layers = false;
    // User framebuffers shaders can find by name (mi_fb_put); each becomes an
    // extra buffer of the film with the per-pixel mean of the values put.
    std::vector<std::string> framebuffers;
    Color4f background{0, 0, 0, 0};  // eye rays that miss, without environment shader
    // Lit: the material's colour times a sun term (0.45 ambient + 0.55 diffuse,
    // with a shadow ray), so the geometry reads in the image. Off: the
    // material's colour itself (false-colour output must stay exact).
    bool lit = false;
    Vec3f sun{-0.35f, 0.75f, 0.56f};         // towards the sun
    std::vector<ShaderSpace> shader_spaces;  // none: every shader sees the scene as it is
};

struct RenderResult {
    Film film;  // colour, plus one buffer per user framebuffer
    int threads = 0;
    bool cancelled = false;
};

// Called after each tile with the finished fraction (0..1) of the window, on a worker
// thread, never twice at once; returning false stops the render.
using ProgressFn = std::function<bool(double fraction)>;

// One probe as the renderer traced it (for benchmarks replaying them).
struct ProbeRecord {
    Point3f org;
    Vec3f dir;
    float tfar;
    PrimitiveRef exclude;
};

// The rays a frame traced: eye rays and their hits, probes (mi_trace_probe
// calls that reached the scene) and theirs. Each tile's context counts its
// own, summed per worker after the tile and over the workers after the frame.
struct FrameRayCounts {
    std::uint64_t eye_rays = 0, eye_hits = 0, probes = 0, probe_hits = 0;
    FrameRayCounts& operator+=(const FrameRayCounts& o) {
        eye_rays += o.eye_rays;
        eye_hits += o.eye_hits;
        probes += o.probes;
        probe_hits += o.probe_hits;
        return *this;
    }
};

class Session;

class Renderer {
  public:
    // shader_library: the library file; "" takes default_shader_library().
    static std::unique_ptr<Renderer> create(const std::string& shader_library, std::string* error);
    ~Renderer();

    // "patinova2_mr.so" in the folder of the renderer's own library.
    static std::string default_shader_library();
    const std::string& shader_library() const;

    // A new shader instance of a declaration (by name); 0 with a text on failure.
    miTag create_shader(const std::string& declaration, std::string* error);
    // Sets a parameter by name (case-insensitive) from text:
    //   integer "12", scalar "0.5", color "r g b [a]" (or one grey value),
    //   vector "x y z"; color texture: an image file name ("" for none);
    //   "@name(Param=value, ...)" on any parameter creates that built-in or
    //   library shader with those values and attaches it. Values may attach
    //   shaders in turn, up to kMaxShaderNesting levels; the text is read in
    //   one pass, in time proportional to its length.
    // *unreadable (when given) tells whether a failure was an image file the
    // text names that could not be read, rather than a fault in the text.
    static constexpr int kMaxShaderNesting = 32;
    bool set_value(miTag shader, const std::string& name, const std::string& text,
                   std::string* error, bool* unreadable = nullptr);
    // Attaches shader `attached` to the parameter: a shader parameter holds
    // its tag, any other parameter is evaluated through it.
    bool attach(miTag shader, const std::string& name, miTag attached, std::string* error);
    // Loads an image as a colour texture (OpenImageIO).
    miTag load_texture(const std::string& path, std::string* error);
    // True when the parameter was given a value or a shader by the user.
    bool was_set(miTag shader, const std::string& name) const;
    // The stored value of an integer parameter (by name, case-insensitive);
    // false when the instance or an integer parameter of that name is unknown.
    bool integer_value(miTag shader, const std::string& name, std::int32_t* value) const;
    // The parameter record of an instance (size bytes); nullptr when unknown.
    const void* record(miTag shader, std::size_t* size) const;

    void set_material(miTag shader);       // called for every eye-ray hit
    // The material of the scene's object `object` (its index in the
    // scene's objects) instead of set_material's; 0 puts that one back.
    void set_object_material(std::size_t object, miTag shader);
    void set_environment(miTag shader);    // called for eye rays that miss
    void add_output_shader(miTag shader);  // called after the frame, in order

    // Prepares a frame: builds the scene, fills "mmToInternal" from the scene
    // unit where the user did not set it, calls the init functions. The
    // session's destructor calls the exit functions.
    std::unique_ptr<Session> begin(const SceneDescription& scene, const RenderSettings& settings,
                                   std::string* error);
    // begin(), the frame, the output shaders, the exits.
    bool render(const SceneDescription& scene, const RenderSettings& settings,
                const ProgressFn& progress, RenderResult* result, std::string* error);

    struct Impl;

  private:
    explicit Renderer(std::unique_ptr<Impl> impl);
    bool set_value_nested(miTag shader, const std::string& name, std::string_view text, int depth,
                          std::string* error, bool* unreadable);
    std::unique_ptr<Impl> impl_;
    friend class Session;
};

// One frame in preparation or in progress.
class Session {
  public:
    ~Session();  // runs the exit functions when the frame was not finished

    const RayScene& scene() const;
    const Camera& camera() const;

    // Renders every pixel into the film (may be called once).
    bool render_frame(const ProgressFn& progress, bool* cancelled);
    // Instead of render_frame: a texture-space frame. Each texel is shaded
    // at the points texels hands over (one of the scene's objects, as this
    // session's scene() holds it) as eye-ray hits, the material with the
    // state an eye ray's hit gets and no environment; the film's texel (and
    // each framebuffer's) is the mean over its points on the surface, and
    // texels without any stay (0, 0, 0, 0). The frame (the scene's image
    // size) must be the texture's size; the window and the threads apply.
    // False (with a log line) when the sizes differ or the render stopped.
    bool render_texels(const TexelCamera& texels, const ProgressFn& progress, bool* cancelled);
    // Runs the output shaders, then the exit functions.
    void finish();
    Film& film();

    // Shades one eye sample of pixel (x, y) with the given ray type (eye,
    // shadow, displace, ...) on the calling thread; false when the eye ray
    // misses and there is no environment shader.
    bool shade_sample(int x, int y, int sample, miRay_type type, Color4f* color);
    // The eye-ray hit of sample `sample` of pixel (x, y).
    bool eye_hit(int x, int y, int sample, Hit* hit) const;
    // While set, every probe traced on the calling thread is appended here.
    void record_probes(std::vector<ProbeRecord>* out);
    // What the last render_frame or render_texels traced (its tiles' rays).
    const FrameRayCounts& ray_counts() const;

    struct Impl;

  private:
    explicit Session(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    friend class Renderer;
};

// Module-tagged memory of mi_mem_int_allocate (the tag is the file argument).
// Bytes currently allocated under a tag.
std::size_t allocated_bytes(const std::string& tag);
// Test hook: the next `count` allocations under `tag` after `skip` more
// successful ones fail (return null). count 0 switches the hook off.
void fail_allocations(const std::string& tag, int skip, int count);

}  // namespace pv::mr
