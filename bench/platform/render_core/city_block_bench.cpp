// A city block from a few unique buildings: memory and frame time of
// instances against the same unique geometry placed once per model.
//
//   city_block_bench [--buildings 1000] [--models 20] [--triangles 1000000]
//                    [--width 1920] [--height 1080] [--probes 4] [--threads 3]
//                    --mode instanced|once|copies
//
// The models are generated here: towers of different footprints and heights
// whose four walls and roof are grids of quads (about --triangles each).
// "instanced" places --buildings copies of them on a grid (each a shared
// mesh, turned by a multiple of 90 degrees); "once" places each model once,
// on a smaller grid at the same spacing, seen from a camera at the same angle
// at the distance where the buildings cover half the pixels; "copies" is
// the instanced block with a copy of its mesh per building (no instances).
// The frame is one eye ray per pixel through RayScene and, at every hit,
// --probes probe rays of 300 cm (the renderer's kind of work without
// shading). Printed: triangles placed and unique, the bytes of the unique
// meshes' arrays, the frame's bytes (RGBA float), the build and frame times,
// the pixels covered, and the process's peak resident memory (VmHWM) with
// what it was before the models were made.
//
// Thread safety: a program; the frame runs on TBB with --threads workers.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_reduce.h>

#include "pv/camera.h"
#include "pv/ray_scene.h"
#include "pv/transform.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// A field of /proc/self/status in kB ("VmHWM", "VmRSS").
long status_kb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    return -1;
}

// A face of `cells` x `cells` quads spanning corner + s*u + t*v, s, t in [0, 1].
void add_grid(pv::TriangleMesh* m, pv::Vec3f corner, pv::Vec3f u, pv::Vec3f v, int cu, int cv) {
    const pv::Normal3f n = pv::to_normal(pv::normalize(pv::cross(u, v)));
    const std::uint32_t base = std::uint32_t(m->positions.size());
    for (int j = 0; j <= cv; ++j)
        for (int i = 0; i <= cu; ++i) {
            const pv::Vec3f p = corner + u * (float(i) / cu) + v * (float(j) / cv);
            m->positions.push_back({p.x, p.y, p.z});
            m->normals.push_back(n);
        }
    for (int j = 0; j < cv; ++j)
        for (int i = 0; i < cu; ++i) {
            const std::uint32_t a = base + std::uint32_t(j * (cu + 1) + i), b = a + 1,
                                c = a + std::uint32_t(cu + 1), d = c + 1;
            m->indices.insert(m->indices.end(), {a, b, d, a, d, c});
        }
}

// Model k: a tower w x d x h cm standing on the origin, about `triangles`
// triangles on its walls and roof.
pv::TriangleMesh make_building(int k, std::size_t triangles) {
    const float w = 1200.0f + 150.0f * float(k % 5), d = 1000.0f + 200.0f * float(k % 4);
    const float h = 1500.0f + 450.0f * float(k % 7);
    // Cells of about equal area over 2 (w + d) h + w d, two triangles each.
    const double area = 2.0 * (w + d) * h + double(w) * d;
    const double cell = std::sqrt(area / (double(triangles) / 2.0));
    auto cells = [&](float len) { return std::max(1, int(std::lround(len / cell))); };
    pv::TriangleMesh m;
    const float x0 = -w / 2, y0 = -d / 2;
    add_grid(&m, {x0, y0, 0}, {w, 0, 0}, {0, 0, h}, cells(w), cells(h));       // front
    add_grid(&m, {x0 + w, y0, 0}, {0, d, 0}, {0, 0, h}, cells(d), cells(h));   // right
    add_grid(&m, {x0 + w, y0 + d, 0}, {-w, 0, 0}, {0, 0, h}, cells(w), cells(h));  // back
    add_grid(&m, {x0, y0 + d, 0}, {0, -d, 0}, {0, 0, h}, cells(d), cells(h));  // left
    add_grid(&m, {x0, y0, h}, {w, 0, 0}, {0, d, 0}, cells(w), cells(d));       // roof
    return m;
}

std::size_t mesh_bytes(const pv::TriangleMesh& m) {
    return m.positions.size() * sizeof(pv::Point3f) + m.normals.size() * sizeof(pv::Normal3f) +
           m.indices.size() * sizeof(std::uint32_t) + m.uvs.size() * sizeof(float);
}

struct Options {
    int buildings = 1000, models = 20, width = 1920, height = 1080, probes = 4, threads = 3;
    std::size_t triangles = 1000000;
    bool instanced = true;
    bool copies = false;  // the instanced layout with a copy of the mesh per building
};

bool parse(int argc, char** argv, Options* o) {
    bool mode = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        if (k == "--buildings") o->buildings = std::atoi(v.c_str());
        else if (k == "--models") o->models = std::atoi(v.c_str());
        else if (k == "--triangles") o->triangles = std::size_t(std::atoll(v.c_str()));
        else if (k == "--width") o->width = std::atoi(v.c_str());
        else if (k == "--height") o->height = std::atoi(v.c_str());
        else if (k == "--probes") o->probes = std::atoi(v.c_str());
        else if (k == "--threads") o->threads = std::atoi(v.c_str());
        else if (k == "--mode" && (v == "instanced" || v == "once" || v == "copies")) {
            o->instanced = v == "instanced";
            o->copies = v == "copies";
            mode = true;
        } else {
            return false;
        }
    }
    return mode && (argc % 2) == 1 && o->buildings > 0 && o->models > 0 && o->triangles > 0 &&
           o->threads > 0;
}

// Hash of a pixel and a probe to [0, 1).
float hash01(std::uint32_t a, std::uint32_t b) {
    std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return float(h >> 8) * (1.0f / 16777216.0f);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, &o)) {
        std::fprintf(stderr,
                     "usage: city_block_bench --mode instanced|once|copies [--buildings N] [--models M] "
                     "[--triangles T] [--width W] [--height H] [--probes P] [--threads N]\n");
        return 2;
    }
    tbb::global_control workers(tbb::global_control::max_allowed_parallelism,
                                std::size_t(o.threads));
    const long rss_start = status_kb("VmRSS");

    std::vector<std::shared_ptr<const pv::TriangleMesh>> models;
    std::size_t unique_bytes = 0, unique_triangles = 0;
    for (int k = 0; k < o.models; ++k) {
        models.push_back(std::make_shared<const pv::TriangleMesh>(make_building(k, o.triangles)));
        unique_bytes += mesh_bytes(*models.back());
        unique_triangles += models.back()->triangle_count();
    }

    // Buildings on a grid about 16:9, 3000 cm apart.
    const int count = o.instanced || o.copies ? o.buildings : o.models;
    const int columns = std::max(1, int(std::lround(std::sqrt(count * 16.0 / 9.0))));
    const int rows = (count + columns - 1) / columns;
    const float pitch = 3000.0f;
    pv::SceneDescription desc;
    desc.width = o.width;
    desc.height = o.height;
    std::size_t placed = 0;
    for (int b = 0; b < count; ++b) {
        pv::SceneObject so;
        const int k = b % o.models;
        const pv::Matrix4f m = pv::multiply(
            pv::translate({float(b % columns) * pitch, float(b / columns) * pitch, 0}),
            pv::rotate_xyz_degrees({0, 0, 90.0f * float((b * 7) % 4)}));
        pv::make_transform(m, &so.transform);
        so.label = std::uint32_t(b + 1);
        if (o.instanced) {
            so.shared = models[std::size_t(k)];
        } else {
            so.mesh = *models[std::size_t(k)];
        }
        placed += models[std::size_t(k)]->triangle_count();
        desc.objects.push_back(std::move(so));
    }
    if (!o.instanced) models.clear();  // the objects own the only copies
    const Clock::time_point build_start = Clock::now();
    pv::RayScene scene;
    std::string error;
    const float sx = float(columns - 1) * pitch, sy = float(rows - 1) * pitch;
    const pv::Point3f centre{sx / 2, sy / 2, 1000.0f};
    desc.camera.look_at = centre;
    desc.camera.up = {0, 0, 1};
    desc.camera.fov_degrees = 60.0f;
    if (!scene.build(std::move(desc), &error)) {
        std::fprintf(stderr, "city_block_bench: %s\n", error.c_str());
        return 1;
    }
    const double build_s = seconds_since(build_start);
    // Seen from the south-west, about 40 degrees down, from the distance at
    // which the buildings cover half the pixels (found on a 160 x 90 image).
    auto camera_at = [&](float dist, pv::Camera* cam, int w, int h) {
        pv::CameraDesc c = scene.description().camera;
        c.position = {centre.x - 0.45f * dist, centre.y - 0.65f * dist, 0.66f * dist};
        const char* why = nullptr;
        if (!pv::Camera::create(c, w, h, cam, &why)) {
            std::fprintf(stderr, "city_block_bench: camera: %s\n", why);
            std::exit(1);
        }
    };
    auto coverage = [&](float dist) {
        pv::Camera cam;
        camera_at(dist, &cam, 160, 90);
        int covered = 0;
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 160; ++x) {
                pv::Hit hit;
                covered += scene.intersect(cam.position(),
                                           cam.ray_direction(float(x) + 0.5f, float(y) + 0.5f),
                                           0.0f, 1e30f, nullptr, &hit);
            }
        return double(covered) / (160.0 * 90.0);
    };
    float near = 1000.0f, far = 40.0f * std::sqrt(sx * sx + sy * sy) + 1e5f;
    for (int i = 0; i < 24; ++i) {
        const float mid = std::sqrt(near * far);
        (coverage(mid) > 0.5 ? near : far) = mid;
    }
    pv::Camera camera;
    camera_at(near, &camera, o.width, o.height);
    std::vector<float> frame(std::size_t(o.width) * std::size_t(o.height) * 4, 0.0f);

    struct Count {
        std::size_t covered = 0, probes = 0;
    };
    const Clock::time_point frame_start = Clock::now();
    const Count total = tbb::parallel_reduce(
        tbb::blocked_range<int>(0, o.height), Count{},
        [&](const tbb::blocked_range<int>& r, Count c) {
            for (int y = r.begin(); y != r.end(); ++y)
                for (int x = 0; x < o.width; ++x) {
                    const pv::Point3f org = camera.position();
                    const pv::Vec3f dir = camera.ray_direction(float(x) + 0.5f, float(y) + 0.5f);
                    pv::Hit hit;
                    float* px = &frame[4 * (std::size_t(y) * std::size_t(o.width) + std::size_t(x))];
                    px[3] = 1.0f;
                    if (!scene.intersect(org, dir, 0.0f, 1e30f, nullptr, &hit)) continue;
                    ++c.covered;
                    pv::Vec3f n = pv::to_vec(hit.normal);
                    if (pv::dot(n, dir) > 0) n = n * -1.0f;
                    // A frame about n for the probe directions.
                    const pv::Vec3f a = std::fabs(n.x) > 0.5f ? pv::Vec3f{0, 1, 0} : pv::Vec3f{1, 0, 0};
                    const pv::Vec3f t = pv::normalize(pv::cross(a, n)), s = pv::cross(n, t);
                    const pv::PrimitiveRef self{hit.geom, hit.prim};
                    int blocked = 0;
                    for (int p = 0; p < o.probes; ++p) {
                        const std::uint32_t id = std::uint32_t(y * o.width + x);
                        const float u1 = hash01(id, std::uint32_t(2 * p)),
                                    u2 = hash01(id, std::uint32_t(2 * p + 1));
                        const float rr = std::sqrt(u1), phi = 6.2831853f * u2;
                        const pv::Vec3f d = pv::normalize(t * (rr * std::cos(phi)) +
                                                          s * (rr * std::sin(phi)) +
                                                          n * std::sqrt(1.0f - u1));
                        pv::Hit ph;
                        if (scene.intersect(hit.point, d, 0.0f, 300.0f, &self, &ph)) ++blocked;
                        ++c.probes;
                    }
                    const float open = o.probes > 0 ? 1.0f - float(blocked) / float(o.probes) : 1;
                    px[0] = px[1] = px[2] = open;
                }
            return c;
        },
        [](Count a, const Count& b) {
            a.covered += b.covered;
            a.probes += b.probes;
            return a;
        });
    const double frame_s = seconds_since(frame_start);
    const std::size_t frame_bytes = frame.size() * sizeof(float);
    const long hwm = status_kb("VmHWM");
    const double mb = 1.0 / (1024.0 * 1024.0);
    std::printf("mode %s: %d buildings from %d models, %zu triangles placed, %zu unique\n",
                o.instanced ? "instanced" : o.copies ? "copies" : "once", count, o.models, placed, unique_triangles);
    std::printf("unique mesh arrays %.1f MB, frame %.1f MB (%d x %d RGBA float)\n",
                double(unique_bytes) * mb, double(frame_bytes) * mb, o.width, o.height);
    std::printf("build %.2f s, frame %.2f s (%zu probe rays), covered %.1f %% of the pixels\n",
                build_s, frame_s, total.probes,
                100.0 * double(total.covered) / (double(o.width) * o.height));
    std::printf("peak resident %.1f MB (%.1f MB before the models); peak / (mesh + frame) %.2f\n",
                double(hwm) / 1024.0, double(rss_start) / 1024.0,
                double(hwm - rss_start) * 1024.0 / double(unique_bytes + frame_bytes));
    return 0;
}
