#include "pv/obj_reader.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "pv/polygon_triangulation.h"

namespace pv {

namespace {

constexpr std::uint32_t kNone = 0xffffffffu;

inline bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

inline const char* skip_space(const char* p, const char* end) {
    while (p < end && is_space(*p)) ++p;
    return p;
}

bool parse_float(const char*& p, const char* end, float* out) {
    p = skip_space(p, end);
    if (p < end && *p == '+') ++p;  // from_chars takes no leading plus
    const auto r = std::from_chars(p, end, *out);
    if (r.ec == std::errc::result_out_of_range) {
        // Too large or too small for a float: keep the sign, sanitizing drops
        // what turns out non-finite.
        const char* q = p;
        while (q < end && !is_space(*q)) ++q;
        *out = (*p == '-') ? -HUGE_VALF : HUGE_VALF;
        p = q;
        return true;
    }
    if (r.ec != std::errc()) return false;
    p = r.ptr;
    return true;
}

// One corner of a face: 0-based indices or kNone.
struct Corner {
    std::uint32_t v, vt, vn;
};

struct CornerKey {
    std::uint32_t v, vt, vn;
    bool operator==(const CornerKey& o) const { return v == o.v && vt == o.vt && vn == o.vn; }
};
struct CornerHash {
    std::size_t operator()(const CornerKey& k) const {
        std::uint64_t h = (std::uint64_t(k.v) * 0x9E3779B97F4A7C15ull) ^
                          (std::uint64_t(k.vt) * 0xBF58476D1CE4E5B9ull) ^
                          (std::uint64_t(k.vn) * 0x94D049BB133111EBull);
        return std::size_t(h ^ (h >> 31));
    }
};

class Reader {
  public:
    Reader(std::string path, bool split, std::vector<RawMeshPart>* parts, ObjReadStats* stats)
        : path_(std::move(path)), split_(split), parts_(parts), stats_(stats) {}

    bool line(const char* p, const char* end, std::size_t number, std::string* error) {
        line_ = number;
        p = skip_space(p, end);
        if (p >= end || *p == '#') return true;
        const char* kw = p;
        while (p < end && !is_space(*p)) ++p;
        const std::size_t kl = std::size_t(p - kw);
        if (kl == 1 && kw[0] == 'v') return vec(p, end, 3, &positions_, error);
        if (kl == 2 && kw[0] == 'v' && kw[1] == 't') return vec(p, end, 2, &uvs_, error);
        if (kl == 2 && kw[0] == 'v' && kw[1] == 'n') return vec(p, end, 3, &normals_, error);
        if (kl == 1 && kw[0] == 'f') return face(p, end, error);
        if (kl == 1 && (kw[0] == 'o' || kw[0] == 'g')) {
            if (split_) {
                p = skip_space(p, end);
                const char* e = end;
                while (e > p && is_space(e[-1])) --e;
                select_part(std::string(p, e));
            }
            return true;
        }
        return true;  // materials, smoothing groups, points, lines, free-form: not used
    }

    void finish() {
        if (current_ != kNone) close_part();
        // The file's lists and the lookups go before the parts are handed
        // over, so they never share the peak with a second copy of the list.
        release(&by_name_);
        release(&slots_);
        release(&positions_);
        release(&uvs_);
        release(&normals_);
        release(&local_vt_);
        release(&local_vn_);
        release(&local_next_);
        release(&extra_);
        // Parts without triangles are left out.
        std::size_t n = 0;
        for (const RawMeshPart& part : store_) n += part.mesh.indices.empty() ? 0 : 1;
        parts_->reserve(n);
        while (!store_.empty()) {
            RawMeshPart& part = store_.front();
            if (!part.mesh.indices.empty()) {
                part.mesh.positions.shrink_to_fit();
                part.mesh.normals.shrink_to_fit();
                part.mesh.uvs.shrink_to_fit();
                part.mesh.indices.shrink_to_fit();
                part.tri_has_uv.shrink_to_fit();
                parts_->push_back(std::move(part));
            }
            store_.pop_front();
        }
    }

  private:
    // Frees a container's memory (clear() and assigning {} keep it).
    template <class C>
    static void release(C* c) {
        C().swap(*c);
    }

    bool fail(std::string* error, const std::string& what) {
        if (error)
            *error =
                "cannot read mesh '" + path_ + "': line " + std::to_string(line_) + ": " + what;
        return false;
    }

    bool vec(const char* p, const char* end, int n, std::vector<float>* out, std::string* error) {
        float v[3] = {0, 0, 0};
        for (int i = 0; i < n; ++i) {
            if (!parse_float(p, end, &v[i])) {
                // A texture coordinate may have only u.
                if (n == 2 && i == 1 && skip_space(p, end) == end) break;
                return fail(error, "expected " + std::to_string(n) + " numbers");
            }
        }
        out->insert(out->end(), v, v + n);
        return true;
    }

    // An OBJ index (1-based, or negative from the end) into a 0-based one;
    // kNone for 0 or out of range.
    static std::uint32_t resolve(long long i, std::size_t count) {
        if (i > 0 && std::size_t(i) <= count) return std::uint32_t(i - 1);
        if (i < 0 && std::size_t(-i) <= count) return std::uint32_t(count + i);
        return kNone;
    }

    bool index(const char*& p, const char* end, long long* out) {
        const auto r = std::from_chars(p, end, *out);
        if (r.ec != std::errc()) return false;
        p = r.ptr;
        return true;
    }

    bool face(const char* p, const char* end, std::string* error) {
        corners_.clear();
        bool bad = false;
        const std::size_t nv = positions_.size() / 3, nt = uvs_.size() / 2,
                          nn = normals_.size() / 3;
        for (;;) {
            p = skip_space(p, end);
            if (p >= end) break;
            long long iv = 0, it = 0, in = 0;
            if (*p == '+') ++p;
            if (!index(p, end, &iv)) return fail(error, "expected vertex indices after 'f'");
            Corner c{resolve(iv, nv), kNone, kNone};
            if (c.v == kNone) bad = true;
            if (p < end && *p == '/') {
                ++p;
                if (p < end && *p != '/') {
                    if (!index(p, end, &it)) return fail(error, "malformed face corner");
                    c.vt = resolve(it, nt);
                    if (c.vt == kNone) bad = true;
                }
                if (p < end && *p == '/') {
                    ++p;
                    if (!index(p, end, &in)) return fail(error, "malformed face corner");
                    c.vn = resolve(in, nn);
                    if (c.vn == kNone) bad = true;
                }
            }
            if (p < end && !is_space(*p)) return fail(error, "malformed face corner");
            corners_.push_back(c);
        }
        if (bad) {
            if (stats_->bad_faces++ == 0) stats_->first_bad_line = line_;
            return true;
        }
        if (corners_.size() < 3) return true;
        if (current_ == kNone) select_part(std::string());
        RawMeshPart& part = store_[current_];
        local_.resize(corners_.size());
        bool all_uv = true;
        for (std::size_t i = 0; i < corners_.size(); ++i) {
            local_[i] = vertex(part, corners_[i]);
            all_uv = all_uv && corners_[i].vt != kNone;
        }
        tris_.clear();
        std::string why;
        if (!triangulate_polygon(part.mesh.positions, local_.data(), local_.size(), &tris_, &why))
            return fail(error, why);
        for (std::uint32_t k : tris_) part.mesh.indices.push_back(local_[k]);
        // Which triangles have uvs, kept once a corner with one has been seen
        // (a shorter list means none for the triangles beyond it).
        if (all_uv || !part.tri_has_uv.empty()) {
            part.tri_has_uv.resize(part.mesh.indices.size() / 3 - tris_.size() / 3, 0);
            part.tri_has_uv.insert(part.tri_has_uv.end(), tris_.size() / 3, all_uv ? 1 : 0);
        }
        return true;
    }

    // The part's vertex for a corner, added when new.
    std::uint32_t vertex(RawMeshPart& part, const Corner& c) {
        if (c.v >= slots_.size()) {
            // Grown with the vertex list, so its reserve never exceeds the list's.
            if (slots_.capacity() < positions_.capacity() / 3)
                slots_.reserve(positions_.capacity() / 3);
            slots_.resize(positions_.size() / 3, Slot{kNone, kNone});
        }
        if (slots_[c.v].serial == serial_) {
            // The part's vertices made from this file vertex form a chain of
            // at most 8 (a corner of a box has three normals); more
            // combinations of one vertex go through the hash map.
            const std::uint32_t head = slots_[c.v].local;
            int length = 0;
            for (std::uint32_t l = head; l != kNone; l = local_next_[l], ++length)
                if (local_vt_[l] == c.vt && local_vn_[l] == c.vn) return l;
            if (length >= 8) {
                auto found = extra_.find(CornerKey{c.v, c.vt, c.vn});
                if (found != extra_.end()) return found->second;
                const std::uint32_t n = add_vertex(part, c);
                extra_.emplace(CornerKey{c.v, c.vt, c.vn}, n);
                return n;
            }
            const std::uint32_t n = add_vertex(part, c);
            local_next_[n] = head;
            slots_[c.v].local = n;
            return n;
        }
        const std::uint32_t n = add_vertex(part, c);
        slots_[c.v] = Slot{serial_, n};
        local_next_[n] = kNone;
        return n;
    }

    std::uint32_t add_vertex(RawMeshPart& part, const Corner& c) {
        TriangleMesh& m = part.mesh;
        const auto n = std::uint32_t(m.positions.size());
        m.positions.push_back(
            {positions_[3 * c.v], positions_[3 * c.v + 1], positions_[3 * c.v + 2]});
        // uv and normal arrays start with the first corner that has one
        // (zeros for the vertices before it).
        if (c.vt != kNone && m.uvs.size() < 2 * std::size_t(n))
            m.uvs.resize(2 * std::size_t(n), 0.0f);
        if (c.vt != kNone || (!m.uvs.empty() && m.uvs.size() == 2 * std::size_t(n))) {
            m.uvs.push_back(c.vt != kNone ? uvs_[2 * c.vt] : 0.0f);
            m.uvs.push_back(c.vt != kNone ? uvs_[2 * c.vt + 1] : 0.0f);
        }
        if (c.vn != kNone && m.normals.size() < n) m.normals.resize(n, Normal3f{0, 0, 0});
        if (c.vn != kNone || (!m.normals.empty() && m.normals.size() == n)) {
            m.normals.push_back(c.vn != kNone ? Normal3f{normals_[3 * c.vn], normals_[3 * c.vn + 1],
                                                         normals_[3 * c.vn + 2]}
                                              : Normal3f{0, 0, 0});
        }
        if (c.vn == kNone) missing_normal_ = true;
        local_vt_.push_back(c.vt);
        local_vn_.push_back(c.vn);
        local_next_.push_back(kNone);
        return n;
    }

    void select_part(const std::string& name) {
        auto it = by_name_.find(std::string_view(name));
        std::uint32_t idx;
        if (it == by_name_.end()) {
            idx = std::uint32_t(store_.size());
            store_.emplace_back();
            store_.back().name = name;
            // The key views the part's own name (deque elements stay put).
            by_name_.emplace(std::string_view(store_.back().name), idx);
        } else {
            idx = it->second;
        }
        if (idx == current_) return;
        if (current_ != kNone) close_part();
        current_ = idx;
        open_part();
    }

    void open_part() {
        // A part continued later starts a new vertex-sharing scope; its
        // earlier vertices simply are not shared with the new faces.
        ++serial_;
        const std::size_t nv = store_[current_].mesh.positions.size();
        local_vt_.assign(nv, kNone - 1);
        local_vn_.assign(nv, kNone - 1);
        local_next_.assign(nv, kNone);
        extra_.clear();
        missing_normal_ = nv > 0 && store_[current_].mesh.normals.empty();
    }

    void close_part() {
        RawMeshPart& part = store_[current_];
        // Normals only when every vertex has one; otherwise they are generated.
        if (missing_normal_) part.mesh.normals.clear();
        bool any_uv = false;
        for (std::uint8_t f : part.tri_has_uv) any_uv = any_uv || f;
        if (!any_uv) part.mesh.uvs.clear();
        // Parts are trimmed to size when they close for the first time, so
        // many small parts do not keep their growth reserve; a part that is
        // continued later is trimmed once more at the end.
        if (closed_before_.size() <= current_) closed_before_.resize(store_.size(), 0);
        if (!closed_before_[current_]) {
            closed_before_[current_] = 1;
            part.mesh.positions.shrink_to_fit();
            part.mesh.normals.shrink_to_fit();
            part.mesh.uvs.shrink_to_fit();
            part.mesh.indices.shrink_to_fit();
            part.tri_has_uv.shrink_to_fit();
        }
        current_ = kNone;
    }

    std::string path_;
    bool split_;
    std::vector<RawMeshPart>* parts_;
    ObjReadStats* stats_;
    std::size_t line_ = 0;
    std::vector<float> positions_, uvs_, normals_;  // the file's lists
    std::deque<RawMeshPart> store_;                 // the parts while they are read
    std::unordered_map<std::string_view, std::uint32_t> by_name_;
    std::uint32_t current_ = kNone;
    std::uint32_t serial_ = 0;
    // Per file vertex: the part scope (serial) that last used it, and its
    // vertex there; per part vertex: the uv and normal indices it was made for.
    struct Slot {
        std::uint32_t serial, local;
    };
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> local_vt_, local_vn_, local_next_;
    std::vector<std::uint8_t> closed_before_;  // per part
    std::unordered_map<CornerKey, std::uint32_t, CornerHash> extra_;
    bool missing_normal_ = false;
    std::vector<Corner> corners_;
    std::vector<std::uint32_t> local_, tris_;
};

}  // namespace

bool read_obj_file(const std::string& path, bool split, const std::function<void(double)>& progress,
                   std::vector<RawMeshPart>* parts, ObjReadStats* stats, std::string* error) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f) {
        if (error) *error = "cannot read mesh '" + path + "': " + std::strerror(errno);
        return false;
    }
    // Checked on the opened file: only a regular file is read.
    struct stat st {};
    if (::fstat(::fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error) *error = "cannot read mesh '" + path + "': it is not a regular file";
        return false;
    }
    const double total = double(st.st_size);

    parts->clear();
    *stats = ObjReadStats{};
    Reader reader(path, split, parts, stats);
    constexpr std::size_t kBlock = 1 << 22;
    std::vector<char> buf(kBlock);
    std::string carry;  // an incomplete line, or lines joined by a trailing backslash
    std::size_t line_no = 0, done = 0;
    auto logical_line = [&](const char* b, const char* e) -> bool {
        ++line_no;
        const char* t = e;
        while (t > b && is_space(t[-1])) --t;
        if (t > b && t[-1] == '\\') {  // continues on the next line
            carry.append(b, t - 1);
            carry.push_back(' ');
            return true;
        }
        if (!carry.empty()) {
            carry.append(b, e);
            const std::string joined = std::move(carry);
            carry.clear();
            return reader.line(joined.data(), joined.data() + joined.size(), line_no, error);
        }
        return reader.line(b, e, line_no, error);
    };
    std::string partial;  // the unfinished last line of a block
    for (;;) {
        const std::size_t got = std::fread(buf.data(), 1, kBlock, f.get());
        if (got == 0) break;
        done += got;
        const char* p = buf.data();
        const char* end = p + got;
        while (p < end) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
            if (nl == nullptr) {
                partial.append(p, end);
                break;
            }
            if (!partial.empty()) {
                partial.append(p, nl);
                const std::string l = std::move(partial);
                partial.clear();
                if (!logical_line(l.data(), l.data() + l.size())) return false;
            } else if (!logical_line(p, nl)) {
                return false;
            }
            p = nl + 1;
        }
        if (progress && total > 0) progress(double(done) / double(total));
    }
    if (std::ferror(f.get())) {
        if (error) *error = "cannot read mesh '" + path + "': read error";
        return false;
    }
    if (!partial.empty() || !carry.empty()) {
        const std::string l = std::move(partial);
        if (!logical_line(l.data(), l.data() + l.size())) return false;
    }
    reader.finish();
    if (parts->empty()) {
        if (error) *error = "cannot read mesh '" + path + "': the file has no triangles";
        return false;
    }
    return true;
}

}  // namespace pv
