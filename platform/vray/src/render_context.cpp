#include "render_context.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pv/transform.h"
#include "sample_sequence.h"

namespace pv {
namespace vray {

namespace {

Point3 to_max(Point3f p) {
    return Point3(p.x, p.y, p.z);
}
Point3 to_max(Vec3f v) {
    return Point3(v.x, v.y, v.z);
}
Point3 to_max(Normal3f n) {
    return Point3(n.x, n.y, n.z);
}
Point3f to_pv_point(const Point3& p) {
    return Point3f{p.x, p.y, p.z};
}
Vec3f to_pv_vec(const Point3& p) {
    return Vec3f{p.x, p.y, p.z};
}

// Rescales v to the length of the second vector. A zero v has no direction to scale and is
// returned unchanged, which also avoids dividing by 0.
Point3 keep_length(const Point3& v, const Point3& of) {
    const float l = Length(v);
    return l > 0.0f ? v * (Length(of) / l) : v;
}

}  // namespace

// The geometric normal alone decides, and both flip together, so the shading normal keeps its side
// relative to the surface. With dir (0,0,-1) and geometric (0,0,-1) the dot product is 1 and both
// are negated; at exactly 0 nothing changes.
void face_ray(const Vec3f& dir, Normal3f& normal, Normal3f& geometric) {
    if (dot(geometric, dir) > 0.0f) {
        geometric = -geometric;
        normal = -normal;
    }
}

bool SceneRayServer::findNearest(const VR::RayQuery& ray, VR::IntersectResult& out) const {
    // Counted before the interval test, so queries with an empty range are included.
    ++queries;
    // Written as a negated comparison so that a NaN bound is rejected along with an empty
    // interval.
    if (!(ray.maxDist > ray.minDist)) return false;
    const Point3f org{static_cast<float>(ray.origin.x), static_cast<float>(ray.origin.y),
                      static_cast<float>(ray.origin.z)};
    const Vec3f dir = to_pv_vec(ray.dir);
    PrimitiveRef skip;
    const PrimitiveRef* exclude = nullptr;
    // A negative instance means there is no primitive to skip, and exclude stays null.
    if (ray.skip.instance >= 0) {
        skip.geom = static_cast<std::uint32_t>(ray.skip.instance);
        skip.prim = static_cast<std::uint32_t>(ray.skip.primitive);
        exclude = &skip;
    }
    Hit h;
    // Distances beyond float range are clamped first, because converting such a double to float is
    // undefined.
    const float tfar = ray.maxDist > 3.0e38 ? 3.0e38f : static_cast<float>(ray.maxDist);
    if (!scene_->intersect(org, dir, static_cast<float>(ray.minDist), tfar, exclude, &h))
        return false;
    // Rounding maxDist to float can move the far bound slightly outwards, so the hit is tested
    // again against the unrounded limit.
    if (!(h.t < ray.maxDist)) return false;
    Normal3f n = h.normal, ng = h.normal_geom;
    face_ray(dir, n, ng);
    // Computed in double from the query's own origin, not from the float copy, to keep precision
    // far from the world origin.
    out.point = VR::TracePoint(ray.origin.x + ray.dir.x * static_cast<double>(h.t),
                               ray.origin.y + ray.dir.y * static_cast<double>(h.t),
                               ray.origin.z + ray.dir.z * static_cast<double>(h.t));
    out.normal = to_max(n);
    out.gnormal = to_max(ng);
    out.distance = h.t;
    out.instance = static_cast<std::int32_t>(h.geom);
    out.primitive = static_cast<std::int32_t>(h.prim);
    out.node = h.geom < nodes_->size() ? &(*nodes_)[h.geom] : nullptr;
    return true;
}

void SampleSpawnContext::startSequence(std::uint32_t scramble_) {
    scramble = scramble_;
    // The keys must be in place before setSample, which XORs them into coordinates 0 and 1.
    keys_ = sequence_keys(scramble_);
    setSample(0);
}

double SampleSpawnContext::getSampleValue(int dim) {
    if (dim == 0) return value0;
    if (dim == 1) return value1;
    return sequence_value(index, dim, scramble);
}

// ---------------------------------------------------------------------------

int HitShadeContext::NodeID() {
    return static_cast<int>(owner_->hit.geom);
}

Point3 HitShadeContext::P() {
    return to_max(owner_->camera->world_to_camera(owner_->hit.point));
}

Point3 HitShadeContext::PObj() {
    const Transform& t = owner_->scene->object(owner_->hit.geom).transform;
    return to_max(point_to_object(t, owner_->hit.point));
}

// Starts from the normal already turned by beginHit, not from the raw one in hit.
Point3 HitShadeContext::Normal() {
    return VectorFrom(owner_->normal, REF_WORLD);
}
Point3 HitShadeContext::GNormal() {
    return VectorFrom(owner_->gnormal, REF_WORLD);
}
Point3 HitShadeContext::V() {
    return VectorFrom(to_max(owner_->viewDir), REF_WORLD);
}

Point3 HitShadeContext::UVW(int) {
    const Hit& h = owner_->hit;
    const TriangleMesh& mesh = owner_->scene->object(h.geom).geometry();
    if (mesh.uvs.empty() || 3 * static_cast<std::size_t>(h.prim) + 2 >= mesh.indices.size() + 0)
        return Point3();
    const std::uint32_t* idx = &mesh.indices[3 * static_cast<std::size_t>(h.prim)];
    const float w0 = 1.0f - h.b1 - h.b2;
    const float w[3] = {w0, h.b1, h.b2};
    Point3 uvw;
    for (int i = 0; i < 3; ++i) {
        uvw.x += w[i] * mesh.uvs[2 * idx[i]];
        uvw.y += w[i] * mesh.uvs[2 * idx[i] + 1];
    }
    return uvw;
}

Point3 HitShadeContext::DUVW(int) {
    return Point3();
}

void HitShadeContext::ScreenUV(Point2& uv, Point2& duv) {
    const float w = static_cast<float>(owner_->camera->width());
    const float h = static_cast<float>(owner_->camera->height());
    // Raster y grows downwards and v upwards, hence the flip: row 25 of 100 gives v = 0.75. duv is
    // the extent of one pixel.
    uv = Point2(owner_->rasterX / w, 1.0f - owner_->rasterY / h);
    duv = Point2(1.0f / w, 1.0f / h);
}

// Goes from camera to world and from there to object space; a frame that is neither camera nor
// world is treated as object.
Point3 HitShadeContext::PointTo(const Point3& p, RefFrame f) {
    if (f == REF_CAMERA) return p;
    const Point3f w = owner_->camera->camera_to_world(to_pv_point(p));
    if (f == REF_WORLD) return to_max(w);
    return to_max(point_to_object(owner_->scene->object(owner_->hit.geom).transform, w));
}

Point3 HitShadeContext::PointFrom(const Point3& p, RefFrame f) {
    if (f == REF_CAMERA) return p;
    Point3f w = to_pv_point(p);
    if (f == REF_OBJECT) w = point_to_world(owner_->scene->object(owner_->hit.geom).transform, w);
    return to_max(owner_->camera->world_to_camera(w));
}

Point3 HitShadeContext::VectorTo(const Point3& v, RefFrame f) {
    if (f == REF_CAMERA) return v;
    const Camera& c = *owner_->camera;
    // Transforming both the tip and the origin and subtracting cancels the camera's translation,
    // leaving its linear part.
    const Vec3f w = c.camera_to_world(to_pv_point(v)) - c.camera_to_world(Point3f{});
    if (f == REF_WORLD) return to_max(w);
    return to_max(vector_to_object(owner_->scene->object(owner_->hit.geom).transform, w));
}

Point3 HitShadeContext::VectorFrom(const Point3& v, RefFrame f) {
    if (f == REF_CAMERA) return v;
    Vec3f w = to_pv_vec(v);
    if (f == REF_OBJECT) w = vector_to_world(owner_->scene->object(owner_->hit.geom).transform, w);
    const Camera& c = *owner_->camera;
    return to_max(c.world_to_camera(to_point(w)) - c.world_to_camera(Point3f{}));
}

Point3 HitShadeContext::VectorToNoScale(const Point3& v, RefFrame f) {
    return keep_length(VectorTo(v, f), v);
}

Point3 HitShadeContext::VectorFromNoScale(const Point3& v, RefFrame f) {
    return keep_length(VectorFrom(v, f), v);
}

// ---------------------------------------------------------------------------

RenderThreadContext::RenderThreadContext(const RayScene* scene_,
                                         const std::vector<VR::HitNode>* nodes,
                                         const Camera* camera_, RenderGlobalContext* global,
                                         const RenderOptions* options_, int index, int count)
    : scene(scene_), camera(camera_), options(options_), server(scene_, nodes), shade_(this) {
    // The shade context is a member holding a pointer back to this object. The scene, nodes,
    // camera and options are kept as plain pointers, so they must outlive the context.
    attachShadeContext(&shade_);
    shade_.globContext = global;
    threadIndex = index;
    threadCount = count;
    rayServer = &server;
    nodes_ = nodes;
}

void RenderThreadContext::beginHit(const Hit& h, const Vec3f& dir, float rx, float ry,
                                   std::uint32_t seed) {
    hit = h;
    viewDir = dir;
    rasterX = rx;
    rasterY = ry;
    scrambleSeed = seed;
    Normal3f n = h.normal, ng = h.normal_geom;
    face_ray(dir, n, ng);
    normal = to_max(n);
    gnormal = to_max(ng);
    origNormal = normal;
    rayDir = to_max(dir);
    hitPoint = VR::TracePoint(h.point.x, h.point.y, h.point.z);
    instance = static_cast<int>(h.geom);
    node = h.geom < nodes_->size() ? &(*nodes_)[h.geom] : nullptr;
    vertexNormalCount = 0;
    if (h.geom < scene->object_count()) {
        const TriangleMesh& mesh = scene->object(h.geom).geometry();
        const std::size_t first = 3 * std::size_t(h.prim);
        if (!mesh.normals.empty() && first + 2 < mesh.indices.size()) {
            for (int k = 0; k < 3; ++k) {
                const Normal3f& n = mesh.normals[mesh.indices[first + k]];
                vertexNormals[k] = Point3(n.x, n.y, n.z);
            }
            vertexNormalCount = 3;
        }
    }
    rayDepth = 0;
    rayTypeFlags = options->cameraRayTypeFlags;
    // Keys are never 0, the key of table entries that were never written.
    if (++nextKey_ <= 0) nextKey_ = 1;
    hitKey = nextKey_;
    hitTag.instance = static_cast<std::int32_t>(h.geom);
    hitTag.primitive = static_cast<std::int32_t>(h.prim);
    extraSet = false;
    shade_.gbufID = 0;
}

// Hands out the first free pool entry, or null when all four are in use, so callers must release
// what they take.
VR::SpawnContext* RenderThreadContext::newSpawnContext(int rayKind_, const Color& weight_,
                                                       int flags, const Point3& n) {
    for (SampleSpawnContext& s : spawnPool_) {
        if (s.inUse) continue;
        s.inUse = true;
        s.origin = hitPoint;
        s.normal = n;
        s.rayKind = rayKind_;
        s.weight = weight_;
        s.rayTypeFlags = flags;
        s.ray = VR::RayQuery();
        // Gives the context valid coordinates for sample 0 until adaptiveSample reseeds it.
        s.startSequence(0);
        return &s;
    }
    return nullptr;
}

void RenderThreadContext::releaseSpawnContext(VR::SpawnContext* spawn) {
    // Matches by address, so null or a pointer from elsewhere releases nothing.
    for (SampleSpawnContext& s : spawnPool_)
        if (&s == spawn) s.inUse = false;
}

namespace {

// One scrambled sequence of a sampler run and the sums of its valid samples.
struct SampleRun {
    std::uint32_t key = 0;
    int taken = 0, valid = 0;
    double r = 0, g = 0, b = 0, sq = 0;  // sq: of red, which decides the noise

    Color mean() const {
        const float inv = 1.0f / static_cast<float>(valid);
        return Color(static_cast<float>(r) * inv, static_cast<float>(g) * inv,
                     static_cast<float>(b) * inv);
    }
};

// Second key of a refined run, independent of the first.
constexpr std::uint32_t kSecondRunKey = 0x5bd1e995u;

}  // namespace

// Refinement without bias. Stopping where the samples taken so far look
// quiet, and averaging those same samples, lowers the estimate wherever
// quiet first samples are a matter of chance: a rare occluder missed by all
// of them ends the run at 0, while a run that met it goes on and is diluted
// by later samples. Here the samples come from two independently scrambled
// sequences, A and B. Each takes half the minimum; A's first samples decide
// how far B is extended and B's first samples how far A is, and the result is
// the mean of A's and B's means. The length of each run depends only on the
// other run, so each mean is unbiased, and so is their average. A quiet
// estimate still costs the minimum: both halves look quiet, nothing is added.
Color RenderThreadContext::adaptiveSample(VUtils::AdaptiveColorSampler& sampler,
                                          VR::SpawnContext& spawnBase, int minSamples,
                                          int sequenceId) {
    SampleSpawnContext& spawn = static_cast<SampleSpawnContext&>(spawnBase);
    const std::uint32_t key = hash_combine(scrambleSeed, static_cast<std::uint32_t>(sequenceId));
    const AdaptiveRule& rule = options->adaptive;
    const int first = minSamples > 0 ? minSamples : 1;
    // In 64 bits: a huge sample count must not wrap the limit around.
    const long long factor = rule.maxSampleFactor > 1 ? rule.maxSampleFactor : 1;
    const int cap = minSamples > 0
                        ? int(std::min<long long>(first * factor, std::numeric_limits<int>::max()))
                        : 1;

    // Extends run to `upTo` samples of its sequence.
    auto take = [&](SampleRun& run, int upTo) {
        if (run.taken >= upTo) return;
        spawn.startSequence(run.key);
        while (run.taken < upTo) {
            spawn.setSample(static_cast<std::uint32_t>(run.taken++));
            int ok = 1;
            const Color c = sampler.sample(*this, spawn, spawn.value0, ok);
            if (!ok) continue;
            ++run.valid;
            run.r += c.r;
            run.g += c.g;
            run.b += c.b;
            run.sq += static_cast<double>(c.r) * c.r;
        }
    };

    SampleRun a;
    a.key = key;
    SampleRun b;
    b.key = hash_combine(key, kSecondRunKey);
    if (cap <= first) {
        // Nothing to refine: the minimum from one sequence.
        take(a, first);
    } else {
        const int firstA = first - first / 2, firstB = first / 2 > 0 ? first / 2 : 1;
        const int capA = std::max(cap - cap / 2, firstA), capB = std::max(cap / 2, firstB);
        const int batch = first / 4 > rule.minBatch ? first / 4 : rule.minBatch;
        const int step = batch / 2 > 0 ? batch / 2 : 1;
        // How far to take the other run, from this run's first samples: as far
        // as the average of the two means needs to get its standard error
        // down to the threshold, in steps, up to the cap.
        auto reach = [&](const SampleRun& pilot, int start, int limit) {
            if (pilot.valid == 0) return start;  // every direction invalid: nothing to refine
            if (pilot.valid < 2) return limit;   // the noise is unknown
            const double mean = pilot.r / pilot.valid;
            const double var = (pilot.sq - pilot.valid * mean * mean) / (pilot.valid - 1);
            if (!(var > 0)) return start;
            const double t = rule.noiseThreshold;
            // Each run needs var / (2 t^2) valid samples, and takes samples at
            // the pilot's rate of valid ones.
            const double want =
                var / (2.0 * t * t) * (static_cast<double>(pilot.taken) / pilot.valid);
            if (!(want > start)) return start;
            const double steps = std::ceil((want - start) / step);
            return static_cast<int>(std::min<double>(limit, start + steps * step));
        };
        take(a, firstA);
        take(b, firstB);
        const int reachA = reach(b, firstA, capA), reachB = reach(a, firstB, capB);
        take(a, reachA);
        take(b, reachB);
    }
    ++samplerRuns;
    samples += static_cast<std::uint64_t>(a.taken + b.taken);
    if (a.valid == 0 && b.valid == 0) {
        sampler.multResult(0.0f);
        return Color();
    }
    if (b.valid == 0 || a.valid == 0) {
        const SampleRun& only = a.valid > 0 ? a : b;
        sampler.multResult(1.0f / static_cast<float>(only.valid));
        return only.mean();
    }
    const Color ma = a.mean(), mb = b.mean();
    const Color c((ma.r + mb.r) * 0.5f, (ma.g + mb.g) * 0.5f, (ma.b + mb.b) * 0.5f);
    // The client's sum holds every valid sample; scaled, it becomes the result.
    const double sum = a.r + b.r;
    sampler.multResult(sum != 0.0 ? static_cast<float>(c.r / sum) : 0.0f);
    return c;
}

void RenderThreadContext::setExtraTexture(int channel, const Color& c) {
    // Accepts one channel, and only at ray depth 0; a later call for the same hit replaces the
    // earlier colour.
    if (channel != VR::kExtraTexChannel || rayDepth != 0) return;
    extraSet = true;
    extra = c;
}

}  // namespace vray
}  // namespace pv
