// The cost of importing third-party meshes in a child process. A grid of
// 1001 x 1001 vertices (2,000,000 triangles, with normals and texture
// coordinates) is written once as a glTF file with its binary buffer beside
// it, then imported by import_mesh_file with assimp in a child process (the
// default) and in this process, one after the other in each iteration.
// Counters: the median seconds of each, and their ratio. A second benchmark
// puts the import beside the rest of loading such a scene: the child import,
// then RayScene::build of the imported mesh (sanitizing, world-space
// normals, the Embree BVH), in each iteration.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_median.h"
#include "pv/mesh_import.h"
#include "pv/ray_scene.h"

namespace {

namespace fs = std::filesystem;

// The lambda initialises the static on the first call, so both files are written once per process
// and later calls only return the stored path.
const std::string& grid_file() {
    static const std::string path = [] {
        // The process id in the directory name keeps two runs at the same time from overwriting
        // each other's grid.
        const fs::path dir =
            fs::temp_directory_path() / ("pv_mesh_import_bench_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const int n = 1001;
        std::vector<float> pos, nrm, uv;
        std::vector<std::uint32_t> idx;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // Vertex (x, y) lands at index y * n + x, which the triangle loop below relies on.
                // The height cycles through 0 to 6 hundredths, so it stays within the 0.06 given
                // as the accessor's maximum.
                pos.insert(pos.end(), {float(x), float(y % 7) * 0.01f, float(y)});
                nrm.insert(nrm.end(), {0.0f, 1.0f, 0.0f});
                // Dividing by n - 1 = 1000 makes the last column and row land on exactly 1.
                uv.insert(uv.end(), {float(x) / (n - 1), float(y) / (n - 1)});
            }
        for (int y = 0; y + 1 < n; ++y)
            for (int x = 0; x + 1 < n; ++x) {
                // For x = y = 0 the corners are a = 0, b = 1, c = 1001, d = 1002, giving triangles
                // (0, 1001, 1) and (1, 1001, 1002). This winding faces +y, in agreement with the
                // stored normals.
                const std::uint32_t a = std::uint32_t(y * n + x), b = a + 1, c = a + n, d = c + 1;
                idx.insert(idx.end(), {a, c, b, b, c, d});
            }
        // The stream is flushed and closed when the lambda ends, so no caller gets the path before
        // the buffer is on disk.
        std::ofstream bin(dir / "grid.bin", std::ios::binary);
        auto put = [&bin](const void* p, std::size_t bytes) {
            bin.write(static_cast<const char*>(p), std::streamsize(bytes));
        };
        // Every element is 4 bytes wide, floats and indices alike, so each section starts at a
        // multiple of 4, the alignment glTF asks for these component types.
        const std::size_t pb = pos.size() * 4, nb = nrm.size() * 4, ub = uv.size() * 4,
                          ib = idx.size() * 4;
        // The order written here must match the running offsets of the four buffer views below:
        // positions, normals, texture coordinates, indices.
        put(pos.data(), pb);
        put(nrm.data(), nb);
        put(uv.data(), ub);
        put(idx.data(), ib);
        const std::size_t vc = std::size_t(n) * n;
        auto view = [](std::size_t off, std::size_t len) {
            return "{\"buffer\":0,\"byteOffset\":" + std::to_string(off) +
                   ",\"byteLength\":" + std::to_string(len) + "}";
        };
        // glTF requires min and max on the POSITION accessor, so a change to n or to the height
        // pattern must be carried into these literals. Component type 5126 is float and 5125 is
        // unsigned 32-bit integer.
        std::ofstream(dir / "grid.gltf")
            << "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"uri\":\"grid.bin\",\"byteLength\":"
            << pb + nb + ub + ib << "}],\"bufferViews\":[" << view(0, pb) << ","
            << view(pb, nb) << "," << view(pb + nb, ub) << "," << view(pb + nb + ub, ib)
            << "],\"accessors\":["
            << "{\"bufferView\":0,\"componentType\":5126,\"count\":" << vc
            << ",\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[1000,0.06,1000]},"
            << "{\"bufferView\":1,\"componentType\":5126,\"count\":" << vc << ",\"type\":\"VEC3\"},"
            << "{\"bufferView\":2,\"componentType\":5126,\"count\":" << vc << ",\"type\":\"VEC2\"},"
            << "{\"bufferView\":3,\"componentType\":5125,\"count\":" << idx.size()
            << ",\"type\":\"SCALAR\"}],"
            << "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"NORMAL\":1,"
               "\"TEXCOORD_0\":2},\"indices\":3}]}],"
            << "\"nodes\":[{\"mesh\":0}],\"scenes\":[{\"nodes\":[0]}],\"scene\":0}";
        std::atexit([] { fs::remove_all(fs::path(grid_file()).parent_path()); });
        return (dir / "grid.gltf").string();
    }();
    return path;
}

// Times one import with the clock around import_mesh_file, and reports the triangle count of the
// first part. A failed import aborts the process, so its time never enters a median.
double import_seconds(bool in_child, std::size_t* triangles, pv::MeshImport* kept = nullptr) {
    pv::MeshImportOptions options;
    options.importer_in_child = in_child;
    pv::MeshImport local;
    // With `kept` the caller receives the imported mesh; otherwise the result goes into a local
    // that is destroyed on return, after the time has been taken.
    pv::MeshImport& imp = kept != nullptr ? *kept : local;
    std::string error;
    const auto t0 = std::chrono::steady_clock::now();
    if (!pv::import_mesh_file(grid_file(), options, &imp, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    *triangles = imp.parts.at(0).mesh.triangle_count();
    return s;
}

// Both variants run in every iteration, so a slow drift in machine load touches the two sample
// lists alike.
void BM_GltfChildAgainstInProcess(benchmark::State& state) {
    std::vector<double> child, here;
    std::size_t triangles = 0;
    for (auto _ : state) {
        child.push_back(import_seconds(true, &triangles));
        here.push_back(import_seconds(false, &triangles));
    }
    const double c = pv_bench::median(child), h = pv_bench::median(here);
    state.counters["child_s"] = c;
    state.counters["in_process_s"] = h;
    // A ratio above 1 means the child process costs more: 3 s against 2 s gives 1.5.
    state.counters["ratio"] = h > 0 ? c / h : 0;
    state.counters["triangles"] = double(triangles);
}

// Nine samples have a true middle, v[4] after sorting. Real time is used because work done in a
// child is not part of this process's own CPU time.
BENCHMARK(BM_GltfChildAgainstInProcess)->Iterations(9)->Unit(benchmark::kMillisecond)->UseRealTime();

// Times the two stages separately, so assembling the scene description between them counts towards
// neither.
void BM_GltfImportThenEmbreeBuild(benchmark::State& state) {
    std::vector<double> import, build;
    std::size_t triangles = 0;
    for (auto _ : state) {
        pv::MeshImport imp;
        import.push_back(import_seconds(true, &triangles, &imp));
        pv::SceneDescription desc;
        pv::SceneObject object;
        object.name = "grid";
        // Moving avoids copying the two-million-triangle mesh; `imp` is new in each iteration, so
        // its emptied state is never reused.
        object.mesh = std::move(imp.parts.at(0).mesh);
        desc.objects.push_back(std::move(object));
        pv::RayScene scene;
        std::string error;
        const auto t0 = std::chrono::steady_clock::now();
        if (!scene.build(std::move(desc), &error)) {
            // Returning here leaves the counters unset, so a failed build reports an error and no
            // medians.
            state.SkipWithError(error.c_str());
            return;
        }
        build.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    const double i = pv_bench::median(import), b = pv_bench::median(build);
    state.counters["child_import_s"] = i;
    state.counters["scene_build_s"] = b;
    // The import's share of the two medians: 1 s of import and 3 s of build give 0.25.
    state.counters["import/(import+build)"] = i + b > 0 ? i / (i + b) : 0;
    state.counters["triangles"] = double(triangles);
}

BENCHMARK(BM_GltfImportThenEmbreeBuild)->Iterations(9)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
