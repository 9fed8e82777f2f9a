// Scene loading at scale. A brick wall is generated as an OBJ file with one
// `o` object per brick (8 vertices, 6 shared normals, 12 triangles each) at
// the sizes users reported: 5,434 / 21,714 / 86,627 / 173,102 bricks (65 k
// to 2.1 M triangles). It is read
//   - by our OBJ reader, split into one object per brick and merged,
//   - by tinyobjloader, as the raw parse baseline (no triangulation), alone
//     and interleaved with our reader for the ratio of the two,
//   - by our OBJ reader, a file of two groups named in turn (each continued
//     again and again),
//   - by assimp's OBJ importer (small sizes only: it is quadratic in the
//     number of objects),
// and the loaded scene is built for ray queries by RayScene::build and by a
// raw Embree build of the same triangles (one geometry per brick, the build
// quality RayScene picks). Counters: triangles, objects, and the peak heap
// during the call against the bytes of the loaded meshes.
//
// The wall files are written once per size to the temporary directory and
// removed at exit.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <new>
#include <string>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include "pv/mesh_import.h"
#include "pv/ray_scene.h"
#include "pv/scene_file.h"

#if defined(PV_HAVE_TINYOBJLOADER)
#include <tiny_obj_loader.h>
#endif

// Heap accounting: every operator new of the process, current and peak.
namespace {
std::atomic<std::size_t> g_heap{0}, g_peak{0};
void note_alloc(std::size_t n) {
    const std::size_t now = g_heap.fetch_add(n) + n;
    std::size_t p = g_peak.load();
    while (now > p && !g_peak.compare_exchange_weak(p, now)) {
    }
}
}  // namespace

// Not inlined: a compiler that sees free() on the block operator new
// returned, 16 bytes earlier, would warn of a mismatched pair.
[[gnu::noinline]] void* operator new(std::size_t n) {
    void* p = std::malloc(n + 16);
    if (p == nullptr) throw std::bad_alloc();
    *static_cast<std::size_t*>(p) = n;
    note_alloc(n);
    return static_cast<char*>(p) + 16;
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    char* base = static_cast<char*>(p) - 16;
    g_heap.fetch_sub(*reinterpret_cast<std::size_t*>(base));
    std::free(base);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void operator delete[](void* p) noexcept {
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace {

namespace fs = std::filesystem;

const long kBricks[] = {5434, 21714, 86627, 173102};

fs::path bench_dir() {
    static const fs::path d = [] {
        fs::path p =
            fs::temp_directory_path() / ("pv_scene_load_bench_" + std::to_string(::getpid()));
        fs::create_directories(p);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(
                fs::temp_directory_path() / ("pv_scene_load_bench_" + std::to_string(::getpid())),
                ec);
        });
        return p;
    }();
    return d;
}

// A running-bond wall of 24 x 6 x 11.5 cm bricks with 1 cm joints, 100 bricks
// per course.
std::string wall_file(long bricks) {
    const fs::path p = bench_dir() / ("wall_" + std::to_string(bricks) + ".obj");
    if (fs::exists(p)) return p.string();
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::fprintf(
        f,
        "# brick wall, %ld bricks\nvn -1 0 0\nvn 1 0 0\nvn 0 -1 0\nvn 0 1 0\nvn 0 0 -1\nvn 0 0 1\n",
        bricks);
    for (long b = 0; b < bricks; ++b) {
        const long course = b / 100, k = b % 100;
        const double x0 = k * 25.0 + (course % 2) * 12.5, y0 = 0, z0 = course * 7.0;
        const double x1 = x0 + 24, y1 = y0 + 11.5, z1 = z0 + 6;
        std::fprintf(f, "o brick_%ld\n", b);
        for (int c = 0; c < 8; ++c)
            std::fprintf(f, "v %.2f %.2f %.2f\n", (c & 1) ? x1 : x0, (c & 2) ? y1 : y0,
                         (c & 4) ? z1 : z0);
        const long v = 8 * b + 1;
        // Faces -x, +x, -y, +y, -z, +z as two triangles each.
        const int quads[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                 {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
        for (int q = 0; q < 6; ++q) {
            const int* c = quads[q];
            std::fprintf(f, "f %ld//%d %ld//%d %ld//%d\nf %ld//%d %ld//%d %ld//%d\n", v + c[0],
                         q + 1, v + c[1], q + 1, v + c[2], q + 1, v + c[0], q + 1, v + c[2], q + 1,
                         v + c[3], q + 1);
        }
    }
    std::fclose(f);
    return p.string();
}

// Two groups named in turn, one triangle each time (`switches` names in
// all), the textured one alternating: each group is continued again and
// again.
std::string alternating_file(long switches) {
    const fs::path p = bench_dir() / ("alternating_" + std::to_string(switches) + ".obj");
    if (fs::exists(p)) return p.string();
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::fprintf(f, "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n");
    for (long i = 0; i < switches / 2; ++i)
        std::fprintf(
            f, i % 2 ? "g a\nf 1/1 2/2 3/3\ng b\nf 1 2 3\n" : "g a\nf 1 2 3\ng b\nf 1/1 2/2 3/3\n");
    std::fclose(f);
    return p.string();
}

std::size_t mesh_bytes(const pv::TriangleMesh& m) {
    return m.positions.size() * sizeof(pv::Point3f) + m.normals.size() * sizeof(pv::Normal3f) +
           m.uvs.size() * sizeof(float) + m.indices.size() * sizeof(std::uint32_t);
}

void report(benchmark::State& state, std::size_t triangles, std::size_t objects, std::size_t bytes,
            std::size_t base, std::size_t peak) {
    state.counters["triangles"] = double(triangles);
    state.counters["objects"] = double(objects);
    state.counters["mesh_MB"] = double(bytes) / 1e6;
    state.counters["peak_MB"] = double(peak - base) / 1e6;
    if (bytes > 0) state.counters["peak/mesh"] = double(peak - base) / double(bytes);
}

// Marks the heap: the bytes held now become the base, and the peak starts
// from them.
std::size_t mark_heap() {
    const std::size_t base = g_heap.load();
    g_peak.store(base);
    return base;
}

bool import_obj(const std::string& file, bool split, pv::MeshImport* imp, std::string* err) {
    pv::MeshImportOptions opt;
    opt.split = split;
    return pv::import_mesh_file(file, opt, imp, err);
}

// Triangles and mesh bytes of an import.
void count_parts(const pv::MeshImport& imp, std::size_t* tris, std::size_t* bytes) {
    *tris = *bytes = 0;
    for (const pv::MeshPart& p : imp.parts) {
        *tris += p.mesh.triangle_count();
        *bytes += mesh_bytes(p.mesh);
    }
}

void BM_OurObjReader(benchmark::State& state, bool split) {
    const std::string file = wall_file(state.range(0));
    std::size_t tris = 0, objects = 0, bytes = 0, base = 0, peak = 0;
    for (auto _ : state) {
        base = mark_heap();
        pv::MeshImport imp;
        std::string err;
        if (!import_obj(file, split, &imp, &err)) state.SkipWithError(err.c_str());
        peak = g_peak.load();
        count_parts(imp, &tris, &bytes);
        objects = imp.parts.size();
        benchmark::DoNotOptimize(imp);
    }
    report(state, tris, objects, bytes, base, peak);
}

// Parts named again and again: linear in the number of times.
void BM_OurObjReaderPartsSeenAgain(benchmark::State& state) {
    const std::string file = alternating_file(state.range(0));
    std::size_t tris = 0, bytes = 0, base = 0, peak = 0;
    for (auto _ : state) {
        base = mark_heap();
        pv::MeshImport imp;
        std::string err;
        if (!import_obj(file, true, &imp, &err)) state.SkipWithError(err.c_str());
        peak = g_peak.load();
        count_parts(imp, &tris, &bytes);
    }
    report(state, tris, 2, bytes, base, peak);
}

#if defined(PV_HAVE_TINYOBJLOADER)
// tinyobjloader's parse of file (no meshes built): its faces and shapes, with
// the peak heap read before its lists are freed.
bool tinyobj_parse(const std::string& file, std::size_t* faces, std::size_t* shapes_read,
                   std::size_t* peak, std::string* err) {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn;
    const bool ok =
        tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, err, file.c_str(), nullptr, false);
    *peak = g_peak.load();
    *faces = 0;
    for (const auto& s : shapes) *faces += s.mesh.num_face_vertices.size();
    *shapes_read = shapes.size();
    benchmark::DoNotOptimize(attrib);
    return ok;
}

void BM_TinyObjLoaderParse(benchmark::State& state) {
    const std::string file = wall_file(state.range(0));
    std::size_t tris = 0, objects = 0, base = 0, peak = 0;
    for (auto _ : state) {
        base = mark_heap();
        std::string err;
        if (!tinyobj_parse(file, &tris, &objects, &peak, &err)) state.SkipWithError(err.c_str());
    }
    report(state, tris, objects, 0, base, peak);
}

// Our import (one object per brick) against tinyobjloader's raw parse of the
// same file, interleaved so that a loaded machine slows both alike: the
// iteration time is ours, ours/raw the ratio of the summed times.
void BM_ObjAgainstTinyObj(benchmark::State& state) {
    const std::string file = wall_file(state.range(0));
    double raw_s = 0, ours_s = 0;
    std::size_t bytes = 0, base = 0, peak = 0;
    using clock = std::chrono::steady_clock;
    for (auto _ : state) {
        state.PauseTiming();
        const auto t0 = clock::now();
        std::size_t faces = 0, shapes = 0, parse_peak = 0;
        std::string err;
        if (!tinyobj_parse(file, &faces, &shapes, &parse_peak, &err))
            state.SkipWithError(err.c_str());
        const auto t1 = clock::now();
        state.ResumeTiming();
        base = mark_heap();
        const auto t2 = clock::now();
        pv::MeshImport imp;
        if (!import_obj(file, true, &imp, &err)) state.SkipWithError(err.c_str());
        const auto t3 = clock::now();
        peak = g_peak.load();
        std::size_t tris = 0;
        count_parts(imp, &tris, &bytes);
        raw_s += std::chrono::duration<double>(t1 - t0).count();
        ours_s += std::chrono::duration<double>(t3 - t2).count();
    }
    state.counters["raw_ms"] = 1e3 * raw_s / double(state.iterations());
    state.counters["ours_ms"] = 1e3 * ours_s / double(state.iterations());
    state.counters["ours/raw"] = raw_s > 0 ? ours_s / raw_s : 0;
    if (bytes > 0) state.counters["peak/mesh"] = double(peak - base) / double(bytes);
}
#endif

void BM_AssimpObj(benchmark::State& state) {
    const std::string file = wall_file(state.range(0));
    std::size_t tris = 0, objects = 0;
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* s = importer.ReadFile(file, aiProcess_Triangulate);
        if (s == nullptr) state.SkipWithError(importer.GetErrorString());
        tris = 0;
        for (unsigned m = 0; s != nullptr && m < s->mNumMeshes; ++m)
            tris += s->mMeshes[m]->mNumFaces;
        objects = s != nullptr ? s->mNumMeshes : 0;
    }
    state.counters["triangles"] = double(tris);
    state.counters["objects"] = double(objects);
}

// The scene as the renderer gets it, loaded once per size.
const pv::SceneDescription& wall_scene(long bricks) {
    static std::map<long, pv::SceneDescription> cache;
    auto it = cache.find(bricks);
    if (it != cache.end()) return it->second;
    const fs::path json = bench_dir() / ("wall_" + std::to_string(bricks) + ".json");
    std::FILE* f = std::fopen(json.c_str(), "wb");
    std::fprintf(f, "{\"objects\": [{\"mesh\": \"%s\", \"split\": \"nodes\"}]}\n",
                 wall_file(bricks).c_str());
    std::fclose(f);
    pv::SceneDescription s;
    std::string err;
    if (!pv::load_scene_file(json.string(), &s, &err)) std::fprintf(stderr, "%s\n", err.c_str());
    return cache.emplace(bricks, std::move(s)).first->second;
}

void BM_SceneFileLoad(benchmark::State& state) {
    wall_scene(state.range(0));  // writes the files
    const fs::path json = bench_dir() / ("wall_" + std::to_string(state.range(0)) + ".json");
    std::size_t objects = 0, tris = 0, bytes = 0, base = 0, peak = 0;
    for (auto _ : state) {
        base = mark_heap();
        pv::SceneDescription s;
        std::string err;
        if (!pv::load_scene_file(json.string(), &s, &err)) state.SkipWithError(err.c_str());
        peak = g_peak.load();
        objects = s.objects.size();
        tris = bytes = 0;
        for (const pv::SceneObject& o : s.objects) {
            tris += o.mesh.triangle_count();
            bytes += mesh_bytes(o.mesh);
        }
    }
    report(state, tris, objects, bytes, base, peak);
    // The loaded scene with its object records (name, transform, label).
    const double scene_bytes = double(bytes + objects * sizeof(pv::SceneObject));
    state.counters["scene_MB"] = scene_bytes / 1e6;
    state.counters["peak/scene"] = double(peak - base) / scene_bytes;
}

void BM_RaySceneBuild(benchmark::State& state) {
    const pv::SceneDescription& desc = wall_scene(state.range(0));
    std::size_t tris = 0;
    for (const pv::SceneObject& o : desc.objects) tris += o.mesh.triangle_count();
    for (auto _ : state) {
        state.PauseTiming();
        pv::SceneDescription copy = desc;
        auto rs = std::make_unique<pv::RayScene>();
        state.ResumeTiming();
        std::string err;
        if (!rs->build(std::move(copy), &err)) state.SkipWithError(err.c_str());
        state.PauseTiming();
        rs.reset();
        state.ResumeTiming();
    }
    state.counters["triangles"] = double(tris);
    state.counters["quality"] = double(pv::choose_build_quality(tris));
}

// The objects' vertices in world space, one list per object; *triangles
// (when given) the scene's triangle count.
std::vector<std::vector<pv::Point3f>> world_positions(const pv::SceneDescription& desc,
                                                      std::size_t* triangles) {
    std::vector<std::vector<pv::Point3f>> world(desc.objects.size());
    std::size_t tris = 0;
    for (std::size_t g = 0; g < desc.objects.size(); ++g) {
        const pv::SceneObject& o = desc.objects[g];
        for (const pv::Point3f& p : o.mesh.positions)
            world[g].push_back(pv::point_to_world(o.transform, p));
        tris += o.mesh.triangle_count();
    }
    if (triangles != nullptr) *triangles = tris;
    return world;
}

// One triangle geometry per object (its id the object's index) on the shared
// world-space vertices and the meshes' own indices, attached to scene.
void attach_world_meshes(RTCDevice device, RTCScene scene, const pv::SceneDescription& desc,
                         const std::vector<std::vector<pv::Point3f>>& world) {
    for (std::size_t g = 0; g < desc.objects.size(); ++g) {
        const pv::TriangleMesh& m = desc.objects[g].mesh;
        const std::vector<pv::Point3f>& points = world[g];
        RTCGeometry geom = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        rtcSetSharedGeometryBuffer(geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                   points.data(), 0, sizeof(pv::Point3f), points.size());
        rtcSetSharedGeometryBuffer(geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                   m.indices.data(), 0, 3 * sizeof(std::uint32_t),
                                   m.triangle_count());
        rtcCommitGeometry(geom);
        rtcAttachGeometryByID(scene, geom, unsigned(g));
        rtcReleaseGeometry(geom);
    }
}

// The same triangles in world space straight into Embree, one geometry per
// object, at the given quality.
void BM_RawEmbreeBuild(benchmark::State& state, int quality_arg) {
    const pv::SceneDescription& desc = wall_scene(state.range(0));
    std::size_t tris = 0;
    const std::vector<std::vector<pv::Point3f>> world = world_positions(desc, &tris);
    const RTCBuildQuality quality =
        quality_arg < 0 ? pv::choose_build_quality(tris) : RTCBuildQuality(quality_arg);
    RTCDevice device = rtcNewDevice(nullptr);
    for (auto _ : state) {
        RTCScene scene = rtcNewScene(device);
        rtcSetSceneBuildQuality(scene, quality);
        attach_world_meshes(device, scene, desc, world);
        rtcCommitScene(scene);
        state.PauseTiming();
        rtcReleaseScene(scene);
        state.ResumeTiming();
    }
    rtcReleaseDevice(device);
    state.counters["triangles"] = double(tris);
    state.counters["quality"] = double(quality);
}

// RayScene::build against the raw build of the same triangles, interleaved
// so that a loaded machine slows both alike: the iteration time is ours, the
// counter raw/ours the ratio of the summed times.
void BM_BuildAgainstRaw(benchmark::State& state) {
    const pv::SceneDescription& desc = wall_scene(state.range(0));
    std::size_t tris = 0;
    const std::vector<std::vector<pv::Point3f>> world = world_positions(desc, &tris);
    double raw_s = 0, ours_s = 0;
    using clock = std::chrono::steady_clock;
    for (auto _ : state) {
        // Both sides create their device, as a render does.
        const auto t0 = clock::now();
        RTCDevice device = rtcNewDevice(nullptr);
        RTCScene scene = rtcNewScene(device);
        rtcSetSceneFlags(scene, RTC_SCENE_FLAG_CONTEXT_FILTER_FUNCTION);
        rtcSetSceneBuildQuality(scene, pv::choose_build_quality(tris));
        attach_world_meshes(device, scene, desc, world);
        rtcCommitScene(scene);
        const auto t1 = clock::now();
        rtcReleaseScene(scene);
        rtcReleaseDevice(device);
        state.PauseTiming();
        pv::SceneDescription copy = desc;
        auto rs = std::make_unique<pv::RayScene>();
        state.ResumeTiming();
        const auto t2 = clock::now();
        std::string err;
        if (!rs->build(std::move(copy), &err)) state.SkipWithError(err.c_str());
        const auto t3 = clock::now();
        state.PauseTiming();
        rs.reset();
        state.ResumeTiming();
        raw_s += std::chrono::duration<double>(t1 - t0).count();
        ours_s += std::chrono::duration<double>(t3 - t2).count();
    }
    state.counters["triangles"] = double(tris);
    state.counters["raw_ms"] = 1e3 * raw_s / double(state.iterations());
    state.counters["ours_ms"] = 1e3 * ours_s / double(state.iterations());
    state.counters["ours/raw"] = raw_s > 0 ? ours_s / raw_s : 0;
}

// Frame-time side of the build quality: 1 M rays at the wall (from 3 m in
// front, spread over its face) through a scene built at each quality.
void BM_TraceWall(benchmark::State& state, int quality) {
    const pv::SceneDescription& desc = wall_scene(state.range(0));
    RTCDevice device = rtcNewDevice(nullptr);
    RTCScene scene = rtcNewScene(device);
    rtcSetSceneBuildQuality(scene, RTCBuildQuality(quality));
    const std::vector<std::vector<pv::Point3f>> world = world_positions(desc, nullptr);
    pv::Point3f hi{0, 0, 0};
    for (const std::vector<pv::Point3f>& points : world)
        for (const pv::Point3f& p : points) hi = {std::max(hi.x, p.x), 0, std::max(hi.z, p.z)};
    attach_world_meshes(device, scene, desc, world);
    rtcCommitScene(scene);
    std::uint64_t seed = 12345, hits = 0;
    auto rnd = [&] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return float((seed >> 40) & 0xffffff) / float(1 << 24);
    };
    for (auto _ : state) {
        for (int i = 0; i < (1 << 20); ++i) {
            RTCIntersectContext ctx;
            rtcInitIntersectContext(&ctx);
            RTCRayHit rh{};
            const float tx = rnd() * hi.x, tz = rnd() * hi.z;
            const float ox = rnd() * hi.x, oz = rnd() * hi.z;
            rh.ray.org_x = ox;
            rh.ray.org_y = -300;
            rh.ray.org_z = oz;
            const float dx = tx - ox, dy = 300, dz = tz - oz;
            const float l = std::sqrt(dx * dx + dy * dy + dz * dz);
            rh.ray.dir_x = dx / l;
            rh.ray.dir_y = dy / l;
            rh.ray.dir_z = dz / l;
            rh.ray.tfar = 1e30f;
            rh.ray.mask = 0xffffffffu;
            rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
            rtcIntersect1(scene, &ctx, &rh);
            hits += rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
        }
    }
    benchmark::DoNotOptimize(hits);
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
    state.SetItemsProcessed(state.iterations() * (1 << 20));
}

void sizes(benchmark::internal::Benchmark* b) {
    for (long n : kBricks) b->Arg(n);
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_CAPTURE(BM_OurObjReader, split, true)->Apply(sizes);
BENCHMARK_CAPTURE(BM_OurObjReader, merged, false)->Apply(sizes);
BENCHMARK(BM_OurObjReaderPartsSeenAgain)
    ->Arg(50000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#if defined(PV_HAVE_TINYOBJLOADER)
BENCHMARK(BM_TinyObjLoaderParse)->Apply(sizes);
BENCHMARK(BM_ObjAgainstTinyObj)->Apply(sizes);
#endif
BENCHMARK(BM_AssimpObj)->Arg(5434)->Arg(21714)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SceneFileLoad)->Apply(sizes);
BENCHMARK(BM_RaySceneBuild)->Apply(sizes);
BENCHMARK(BM_BuildAgainstRaw)->Apply(sizes);
BENCHMARK_CAPTURE(BM_TraceWall, high, int(RTC_BUILD_QUALITY_HIGH))
    ->Arg(173102)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_TraceWall, medium, int(RTC_BUILD_QUALITY_MEDIUM))
    ->Arg(173102)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_RawEmbreeBuild, chosen, -1)->Apply(sizes);
BENCHMARK_CAPTURE(BM_RawEmbreeBuild, high, int(RTC_BUILD_QUALITY_HIGH))->Apply(sizes);
BENCHMARK_CAPTURE(BM_RawEmbreeBuild, medium, int(RTC_BUILD_QUALITY_MEDIUM))->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
