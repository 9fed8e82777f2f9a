#include "pv/assimp_answer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace pv {

namespace {

// The header, built in the child.
class HeaderWriter {
  public:
    const std::vector<unsigned char>& bytes() const { return out_; }
    void raw(const void* p, std::size_t n) {
        if (n == 0) return;  // an empty text may have no storage at all
        const unsigned char* b = static_cast<const unsigned char*>(p);
        out_.insert(out_.end(), b, b + n);
    }
    void u8(unsigned char v) { raw(&v, 1); }
    void count(std::uint64_t n) { raw(&n, sizeof n); }
    void f32(float v) { raw(&v, sizeof v); }
    void f64(double v) { raw(&v, sizeof v); }
    void text(const std::string& s) {
        count(s.size());
        raw(s.data(), s.size());
    }

  private:
    std::vector<unsigned char> out_;
};

// A large array the parent is about to fill: on transparent huge pages where
// the system offers them (a fault per 2 MiB instead of per page; the mesh
// lives on in it). Only whole huge pages inside the array are marked.
void advise_huge_pages(void* p, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
    constexpr std::size_t kHuge = std::size_t(2) << 20;
    if (bytes < 4 * kHuge) return;
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kHuge - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

// The answer as the parent takes it: each field read once; after the first
// field that does not come or does not fit, ok() is false and every later
// read a no-op.
class AnswerReader {
  public:
    explicit AnswerReader(ChildReader* r) : r_(r) {}
    bool ok() const { return ok_; }
    void fail() { ok_ = false; }
    void raw(void* to, std::size_t n) {
        if (ok_ && n > 0 && !r_->read(to, n)) ok_ = false;
    }
    unsigned char u8() {
        unsigned char v = 0;
        raw(&v, 1);
        return v;
    }
    std::uint64_t count() {
        std::uint64_t n = 0;
        raw(&n, sizeof n);
        return ok_ ? n : 0;
    }
    float f32() {
        float v = 0;
        raw(&v, sizeof v);
        return v;
    }
    double f64() {
        double v = 0;
        raw(&v, sizeof v);
        return v;
    }
    std::string text() {
        const std::uint64_t n = count();
        if (n > kMaxAnswerText) ok_ = false;
        if (!ok_) return std::string();
        std::string s(std::size_t(n), '\0');
        raw(&s[0], s.size());
        return s;
    }
    // n elements (a count already checked against the limit), taken in
    // pieces so that memory grows only with the bytes that arrived.
    template <class T>
    void array(std::uint64_t n, std::vector<T>* v) {
        if (!ok_) return;
        v->reserve(std::size_t(n));
        advise_huge_pages(v->data(), std::size_t(n) * sizeof(T));
        const std::size_t piece = (std::size_t(256) << 10) / sizeof(T);
        while (ok_ && v->size() < n) {
            const std::size_t at = v->size();
            const std::size_t k = std::min<std::size_t>(piece, std::size_t(n) - at);
            v->resize(at + k);
            raw(v->data() + at, k * sizeof(T));
        }
    }

  private:
    ChildReader* r_;
    bool ok_ = true;
};

void write_frame(HeaderWriter* w, const FileFrame& f) {
    w->u8(f.has_axes ? 1 : 0);
    for (const auto& row : f.axes)
        for (float v : row) w->f32(v);
    w->f64(f.metres);
    w->f64(f.applied);
}

void read_frame(AnswerReader* r, FileFrame* f) {
    const unsigned char has = r->u8();
    if (has > 1) r->fail();
    f->has_axes = has == 1;
    for (auto& row : f->axes)
        for (float& v : row) v = r->f32();
    f->metres = r->f64();
    f->applied = r->f64();
}

// The sizes of a part's arrays, in elements.
struct PartSizes {
    std::uint64_t positions = 0, normals = 0, uvs = 0, uvs1 = 0, indices = 0, tri_flags = 0;
};

// Takes `bytes` more of the answer's allowance; false when they do not fit.
bool take_bytes(std::uint64_t bytes, std::uint64_t max_bytes, std::uint64_t* total) {
    if (bytes > max_bytes - *total) return false;
    *total += bytes;
    return true;
}

// Sizes that agree with each other and, with `*total` bytes already
// promised, stay within max_bytes (each product is checked before it is
// formed).
bool sizes_fit(const PartSizes& s, std::uint64_t max_bytes, std::uint64_t* total) {
    if (s.normals != 0 && s.normals != s.positions) return false;
    if (s.positions > max_bytes / sizeof(Point3f)) return false;
    if (s.uvs != 0 && (s.uvs % 2 != 0 || s.uvs / 2 != s.positions)) return false;
    if (s.uvs1 != 0 && (s.uvs1 % 2 != 0 || s.uvs1 / 2 != s.positions)) return false;
    if (s.indices % 3 != 0 || s.tri_flags != s.indices / 3) return false;
    const std::uint64_t bytes[] = {s.positions * sizeof(Point3f), s.normals * sizeof(Normal3f),
                                   s.uvs * sizeof(float), s.uvs1 * sizeof(float),
                                   s.indices > max_bytes / 4 ? max_bytes + 1 : s.indices * 4,
                                   s.tri_flags};
    for (std::uint64_t b : bytes)
        if (!take_bytes(b, max_bytes, total)) return false;
    return true;
}

}  // namespace

void send_assimp_answer(ChildAnswer* answer, bool ok, const AssimpRead& read,
                        const std::string& error) {
    HeaderWriter w;
    w.u8(ok ? 1 : 0);
    if (!ok) {
        w.text(error);
        answer->write(w.bytes().data(), w.bytes().size());
        return;
    }
    w.text(read.format);
    write_frame(&w, read.frame);
    w.count(read.parts.size());
    for (const AssimpPart& p : read.parts) {
        w.text(p.name);
        w.count(p.mesh.positions.size());
        w.count(p.mesh.normals.size());
        w.count(p.mesh.uvs.size());
        w.count(p.mesh.uvs1.size());
        w.count(p.mesh.indices.size());
        w.count(p.tri_has_uv.size());
    }
    w.count(read.cameras.size());
    for (const FileCamera& c : read.cameras) {
        w.text(c.name);
        for (float v : {c.desc.position.x, c.desc.position.y, c.desc.position.z, c.desc.look_at.x,
                        c.desc.look_at.y, c.desc.look_at.z, c.desc.up.x, c.desc.up.y, c.desc.up.z,
                        c.desc.fov_degrees})
            w.f32(v);
    }
    answer->write(w.bytes().data(), w.bytes().size());
    for (const AssimpPart& p : read.parts) {
        const TriangleMesh& m = p.mesh;
        answer->lend(m.positions.data(), m.positions.size() * sizeof(Point3f));
        answer->lend(m.normals.data(), m.normals.size() * sizeof(Normal3f));
        answer->lend(m.uvs.data(), m.uvs.size() * sizeof(float));
        answer->lend(m.uvs1.data(), m.uvs1.size() * sizeof(float));
        answer->lend(m.indices.data(), m.indices.size() * sizeof(std::uint32_t));
        answer->lend(p.tri_has_uv.data(), p.tri_has_uv.size());
    }
}

bool read_assimp_answer(ChildReader* reader, std::uint64_t max_bytes, bool* ok, AssimpRead* read,
                        std::string* error) {
    *read = AssimpRead{};
    *ok = false;
    AnswerReader r(reader);
    try {
        const unsigned char flag = r.u8();
        if (flag > 1) r.fail();
        if (r.ok() && flag == 0) {
            const std::string text = r.text();
            if (!r.ok()) return false;
            if (error) *error = text;
            return true;
        }
        read->format = r.text();
        read_frame(&r, &read->frame);
        std::vector<PartSizes> sizes;
        std::uint64_t total = 0;
        const std::uint64_t parts = r.count();
        for (std::uint64_t k = 0; k < parts && r.ok(); ++k) {
            AssimpPart p;
            p.name = r.text();
            PartSizes s;
            s.positions = r.count();
            s.normals = r.count();
            s.uvs = r.count();
            s.uvs1 = r.count();
            s.indices = r.count();
            s.tri_flags = r.count();
            // A part or camera counts with what it takes in this process, so
            // an answer of endless empty parts ends too.
            if (r.ok() && (!take_bytes(sizeof(AssimpPart) + p.name.size(), max_bytes, &total) ||
                           !sizes_fit(s, max_bytes, &total)))
                r.fail();
            if (!r.ok()) break;
            sizes.push_back(s);
            read->parts.push_back(std::move(p));
        }
        const std::uint64_t cameras = r.count();
        for (std::uint64_t k = 0; k < cameras && r.ok(); ++k) {
            FileCamera c;
            c.name = r.text();
            float v[10];
            for (float& f : v) f = r.f32();
            c.desc.position = {v[0], v[1], v[2]};
            c.desc.look_at = {v[3], v[4], v[5]};
            c.desc.up = {v[6], v[7], v[8]};
            c.desc.fov_degrees = v[9];
            if (r.ok() && !take_bytes(sizeof(FileCamera) + c.name.size(), max_bytes, &total))
                r.fail();
            if (r.ok()) read->cameras.push_back(std::move(c));
        }
        for (std::size_t k = 0; k < read->parts.size() && r.ok(); ++k) {
            AssimpPart& p = read->parts[k];
            r.array(sizes[k].positions, &p.mesh.positions);
            r.array(sizes[k].normals, &p.mesh.normals);
            r.array(sizes[k].uvs, &p.mesh.uvs);
            r.array(sizes[k].uvs1, &p.mesh.uvs1);
            r.array(sizes[k].indices, &p.mesh.indices);
            r.array(sizes[k].tri_flags, &p.tri_has_uv);
            for (std::uint8_t f : p.tri_has_uv)
                if (f > 1) r.fail();
        }
    } catch (const std::bad_alloc&) {
        r.fail();
    }
    if (r.ok()) {
        *ok = true;
        return true;
    }
    *read = AssimpRead{};
    return false;
}

}  // namespace pv
