#include "pv/obj_reader.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "chunked_array.h"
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

// A position of the file, and the vertex of the part being read that it
// last became (see Reader::vertex).
struct FileVertex {
    Point3f p;
    std::uint32_t slot;
};

struct Uv {
    float u = 0, v = 0;
};

// A part while the file is read: what its stretches read so far gave, in
// exactly sized arrays (the stretch being read is gathered elsewhere), and
// its name in the reader's name store.
struct PartRecord {
    TriangleMesh mesh;
    std::uint64_t uv_triangles = 0;  // triangles with uvs on all three corners
    const char* name = nullptr;
    std::uint32_t name_size = 0;
    std::uint32_t continued = 0;  // 1 when a later stretch was appended (arrays may have slack)
};

// The part names, one after another in blocks that never move; a name
// longer than a block gets a block of its own.
class NameStore {
  public:
    const char* add(std::string_view name) {
        if (name.size() > kBlock / 4) {
            big_.emplace_back(new char[name.size()]);
            std::memcpy(big_.back().get(), name.data(), name.size());
            return big_.back().get();
        }
        if (blocks_.empty() || name.size() > kBlock - used_) {
            blocks_.emplace_back(new char[kBlock]);
            used_ = 0;
        }
        char* at = blocks_.back().get() + used_;
        // An empty name may come with no characters at all (data() null).
        if (!name.empty()) std::memcpy(at, name.data(), name.size());
        used_ += name.size();
        return at;
    }

  private:
    static constexpr std::size_t kBlock = 1 << 16;
    std::vector<std::unique_ptr<char[]>> blocks_, big_;
    std::size_t used_ = 0;  // bytes used of the last block
};

// Appends a chunked list to a vector; the list's chunks are freed as they
// are copied. An empty vector ends exactly sized; one that already holds
// elements grows geometrically, so a part continued many times stays linear
// (it is trimmed at the end).
template <class T, unsigned S>
void append_list(std::vector<T>* v, ChunkedArray<T, S>* src) {
    if (src->empty()) return;
    if (v->empty()) {
        std::vector<T>().swap(*v);
        v->reserve(src->size());
    }
    src->drain([v](const T* d, std::size_t n) { v->insert(v->end(), d, d + n); });
}

// Frees a container's memory (clear() and assigning {} keep it).
template <class C>
void release(C* c) {
    C().swap(*c);
}

// Reads the statements of one file. Each part is read in stretches: a part
// named again later continues with a new stretch, whose vertices are not
// shared with its earlier ones. A stretch is gathered in chunked lists and
// appended to its part's arrays when it ends.
class Reader {
  public:
    Reader(std::string path, bool split, ObjReadStats* stats)
        : path_(std::move(path)), split_(split), stats_(stats) {}

    bool line(const char* p, const char* end, std::size_t number, std::string* error) {
        line_ = number;
        p = skip_space(p, end);
        if (p >= end || *p == '#') return true;
        const char* kw = p;
        while (p < end && !is_space(*p)) ++p;
        const std::size_t kl = std::size_t(p - kw);
        if (kl == 1 && kw[0] == 'v') return position(p, end, error);
        if (kl == 2 && kw[0] == 'v' && kw[1] == 't') return uv(p, end, error);
        if (kl == 2 && kw[0] == 'v' && kw[1] == 'n') return normal(p, end, error);
        if (kl == 1 && kw[0] == 'f') return face(p, end, error);
        if (kl == 1 && (kw[0] == 'o' || kw[0] == 'g')) {
            if (!split_) return true;
            p = skip_space(p, end);
            const char* e = end;
            while (e > p && is_space(e[-1])) --e;
            return select_part(std::string_view(p, std::size_t(e - p)), error);
        }
        return true;  // materials, smoothing groups, points, lines, free-form: not used
    }

    // Hands the parts with triangles over, in the order they first appeared.
    void finish(RawMeshParts* out) {
        // The file's lists and the lookups go before the last stretch is
        // copied and the parts are handed over, so they never share the
        // peak with a second copy of a list.
        fvertices_.release();
        file_uvs_.release();
        file_normals_.release();
        release(&table_);
        chain_next_.release();
        chain_vt_.release();
        chain_vn_.release();
        release(&extra_);
        if (current_ != kNone) close_part();
        s_positions_.release();
        s_normals_.release();
        s_uvs_.release();
        s_indices_.release();
        s_flags_.release();

        std::size_t n = 0;
        for (std::size_t k = 0; k < parts_.size(); ++k) n += parts_[k].mesh.indices.empty() ? 0 : 1;
        *out = RawMeshParts{};
        out->parts.reserve(n);
        std::size_t k = 0;
        parts_.drain([&](PartRecord* records, std::size_t count) {
            for (std::size_t i = 0; i < count; ++i, ++k) {
                PartRecord& r = records[i];
                if (r.mesh.indices.empty()) continue;
                if (r.continued) {
                    r.mesh.positions.shrink_to_fit();
                    r.mesh.normals.shrink_to_fit();
                    r.mesh.uvs.shrink_to_fit();
                    r.mesh.indices.shrink_to_fit();
                }
                if (k < mixed_.size() && !mixed_[k].empty()) {
                    mixed_[k].shrink_to_fit();
                    out->tri_has_uv.resize(out->parts.size() + 1);
                    out->tri_has_uv.back() = std::move(mixed_[k]);
                }
                out->parts.push_back(MeshPart{std::string(r.name, r.name_size), std::move(r.mesh)});
            }
        });
        parts_.release();
        names_ = NameStore();
        release(&mixed_);
    }

  private:
    static constexpr std::uint32_t kMaxPartVertices = 0x7fffffffu;
    static constexpr std::uint64_t kNoFlags = ~std::uint64_t(0);

    bool fail(std::string* error, const std::string& what) {
        if (error)
            *error =
                "cannot read mesh '" + path_ + "': line " + std::to_string(line_) + ": " + what;
        return false;
    }

    bool numbers(const char*& p, const char* end, int n, float* v, std::string* error) {
        for (int i = 0; i < n; ++i) {
            if (!parse_float(p, end, &v[i])) {
                // A texture coordinate may have only u.
                if (n == 2 && i == 1 && skip_space(p, end) == end) break;
                return fail(error, "expected " + std::to_string(n) + " numbers");
            }
        }
        return true;
    }

    bool position(const char* p, const char* end, std::string* error) {
        float v[3] = {0, 0, 0};
        if (!numbers(p, end, 3, v, error)) return false;
        if (fvertices_.size() >= kNone) return fail(error, "more than 4294967294 vertices");
        fvertices_.push_back(FileVertex{Point3f{v[0], v[1], v[2]}, kNone});
        return true;
    }

    bool uv(const char* p, const char* end, std::string* error) {
        float v[2] = {0, 0};
        if (!numbers(p, end, 2, v, error)) return false;
        if (file_uvs_.size() >= kNone)
            return fail(error, "more than 4294967294 texture coordinates");
        file_uvs_.push_back(Uv{v[0], v[1]});
        return true;
    }

    bool normal(const char* p, const char* end, std::string* error) {
        float v[3] = {0, 0, 0};
        if (!numbers(p, end, 3, v, error)) return false;
        if (file_normals_.size() >= kNone) return fail(error, "more than 4294967294 normals");
        file_normals_.push_back(Normal3f{v[0], v[1], v[2]});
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
        const std::size_t nv = fvertices_.size(), nt = file_uvs_.size(), nn = file_normals_.size();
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
        const std::size_t n = corners_.size();
        if (n < 3) return true;
        if (current_ == kNone && !select_part(std::string_view(), error)) return false;
        if (std::uint64_t(part_base_) + s_positions_.size() + n > kMaxPartVertices)
            return fail(error, "an object with more than " + std::to_string(kMaxPartVertices) +
                                   " vertices");
        local_.resize(n);
        bool all_uv = true;
        for (std::size_t i = 0; i < n; ++i) {
            local_[i] = vertex(corners_[i]);
            all_uv = all_uv && corners_[i].vt != kNone;
        }
        std::uint64_t added = 1;
        if (n == 3) {
            for (std::size_t i = 0; i < 3; ++i) s_indices_.push_back(part_base_ + local_[i]);
        } else {
            // The triangulation sees the corners' positions only.
            face_positions_.resize(n);
            for (std::size_t i = 0; i < n; ++i) face_positions_[i] = fvertices_[corners_[i].v].p;
            while (identity_.size() < n) identity_.push_back(std::uint32_t(identity_.size()));
            tris_.clear();
            std::string why;
            if (!triangulate_polygon(face_positions_, identity_.data(), n, &tris_, &why))
                return fail(error, why);
            for (std::uint32_t k : tris_) s_indices_.push_back(part_base_ + local_[k]);
            added = tris_.size() / 3;
        }
        // Which triangles have uvs, kept once a face with them has been seen
        // (zeros for the stretch's triangles before it).
        if (all_uv) {
            if (s_flag_start_ == kNoFlags) s_flag_start_ = s_triangles_;
            s_uv_triangles_ += added;
        }
        if (s_flag_start_ != kNoFlags) s_flags_.append(std::size_t(added), all_uv ? 1 : 0);
        s_triangles_ += added;
        return true;
    }

    // The stretch's vertex (0 = its first) for a corner, added when new.
    //
    // Vertices are numbered across all stretches of the file (the stretch's
    // base plus its own number); a file vertex's slot holds the number of
    // the last vertex made from it, so a slot below the base belongs to an
    // earlier stretch and needs no clearing. The stretch's vertices made from
    // one file vertex form a chain of at most 8 (a corner of a box has three
    // normals); more combinations of one vertex go through a hash map.
    std::uint32_t vertex(const Corner& c) {
        FileVertex& fv = fvertices_[c.v];
        if (fv.slot != kNone && fv.slot >= stretch_base_) {
            const std::uint32_t head = fv.slot - stretch_base_;
            int length = 0;
            for (std::uint32_t l = head; l != kNone; l = chain_next_[l], ++length)
                if (chain_uv(l) == c.vt && chain_normal(l) == c.vn) return l;
            if (length >= 8) {
                auto found = extra_.find(CornerKey{c.v, c.vt, c.vn});
                if (found != extra_.end()) return found->second;
                const std::uint32_t n = add_vertex(c, fv.p);
                extra_.emplace(CornerKey{c.v, c.vt, c.vn}, n);
                return n;
            }
            const std::uint32_t n = add_vertex(c, fv.p);
            chain_next_[n] = head;
            fv.slot = stretch_base_ + n;
            return n;
        }
        const std::uint32_t n = add_vertex(c, fv.p);
        fv.slot = stretch_base_ + n;
        return n;
    }

    std::uint32_t chain_uv(std::uint32_t l) const { return has_chain_vt_ ? chain_vt_[l] : kNone; }
    std::uint32_t chain_normal(std::uint32_t l) const {
        return has_chain_vn_ ? chain_vn_[l] : kNone;
    }

    std::uint32_t add_vertex(const Corner& c, const Point3f& p) {
        const std::size_t n = s_positions_.size();
        s_positions_.push_back(p);
        // Texture coordinates start with the first vertex that has one (zeros
        // for the vertices before it).
        if (c.vt != kNone && !s_uvs_on_) {
            s_uvs_.append(2 * n, 0.0f);
            s_uvs_on_ = true;
        }
        if (s_uvs_on_) {
            const Uv t = c.vt != kNone ? file_uvs_[c.vt] : Uv{};
            s_uvs_.push_back(t.u);
            s_uvs_.push_back(t.v);
        }
        // Normals are kept only when every vertex of the part has one.
        if (c.vn == kNone) s_normals_on_ = false;
        if (s_normals_on_) s_normals_.push_back(file_normals_[c.vn]);
        if (c.vt != kNone && !has_chain_vt_) {
            chain_vt_.append(n, kNone);
            has_chain_vt_ = true;
        }
        if (has_chain_vt_) chain_vt_.push_back(c.vt);
        if (c.vn != kNone && !has_chain_vn_) {
            chain_vn_.append(n, kNone);
            has_chain_vn_ = true;
        }
        if (has_chain_vn_) chain_vn_.push_back(c.vn);
        chain_next_.push_back(kNone);
        return std::uint32_t(n);
    }

    // The part of that name, added when new; a new stretch of it begins
    // unless it is the part being read.
    bool select_part(std::string_view name, std::string* error) {
        std::uint32_t idx = kNone;
        if (!find_part(name, &idx)) {
            if (parts_.size() >= kNone - 1) return fail(error, "more than 4294967294 objects");
            if (name.size() >= kNone) return fail(error, "an object name of 4 GiB or more");
            idx = std::uint32_t(parts_.size());
            PartRecord r;
            r.name = names_.add(name);
            r.name_size = std::uint32_t(name.size());
            parts_.push_back(std::move(r));
            insert_name(idx);
        }
        if (idx == current_) return true;
        if (current_ != kNone) close_part();
        open_part(idx);
        return true;
    }

    std::string_view name_of(std::uint32_t idx) const {
        const PartRecord& r = parts_[idx];
        return std::string_view(r.name, r.name_size);
    }

    // Names are found through an open-addressing table of part numbers, at
    // most half full.
    bool find_part(std::string_view name, std::uint32_t* idx) const {
        if (table_.empty()) return false;
        const std::size_t mask = table_.size() - 1;
        for (std::size_t h = std::hash<std::string_view>()(name) & mask; table_[h] != kNone;
             h = (h + 1) & mask) {
            if (name_of(table_[h]) == name) {
                *idx = table_[h];
                return true;
            }
        }
        return false;
    }

    void insert_name(std::uint32_t idx) {
        if (2 * (std::size_t(idx) + 1) > table_.size()) {
            table_.assign(std::max<std::size_t>(64, 2 * table_.size()), kNone);
            for (std::uint32_t k = 0; k < idx; ++k) place(k);
        }
        place(idx);
    }

    void place(std::uint32_t idx) {
        const std::size_t mask = table_.size() - 1;
        std::size_t h = std::hash<std::string_view>()(name_of(idx)) & mask;
        while (table_[h] != kNone) h = (h + 1) & mask;
        table_[h] = idx;
    }

    void open_part(std::uint32_t idx) {
        current_ = idx;
        const TriangleMesh& m = parts_[idx].mesh;
        part_base_ = std::uint32_t(m.positions.size());
        // Vertex numbers stay below 2^31 at the start of a stretch, so that a
        // stretch of up to kMaxPartVertices vertices fits in a slot.
        if (stretch_base_ >= 0x80000000u) {
            for (std::size_t v = 0; v < fvertices_.size(); ++v) fvertices_[v].slot = kNone;
            stretch_base_ = 0;
        }
        s_normals_on_ = part_base_ == 0 || !m.normals.empty();
        s_uvs_on_ = false;
        has_chain_vt_ = has_chain_vn_ = false;
        s_flag_start_ = kNoFlags;
        s_triangles_ = s_uv_triangles_ = 0;
    }

    // Appends the stretch to its part.
    void close_part() {
        PartRecord& r = parts_[current_];
        TriangleMesh& m = r.mesh;
        const std::size_t added = s_positions_.size();
        if (added > 0) {
            const std::size_t before = part_base_;
            const std::uint64_t tris_before = m.indices.size() / 3;
            const std::uint64_t uv_tris = r.uv_triangles + s_uv_triangles_;
            append_list(&m.positions, &s_positions_);
            if (s_normals_on_)
                append_list(&m.normals, &s_normals_);
            else
                release(&m.normals);
            if (uv_tris > 0) {
                // Zeros for the vertices without: the part's earlier ones when
                // it had no uvs, the stretch's when none of its vertices had any.
                if (m.uvs.empty() && before > 0) {
                    std::vector<float>().swap(m.uvs);
                    m.uvs.reserve(2 * (before + added));
                    m.uvs.assign(2 * before, 0.0f);
                }
                if (s_uvs_on_)
                    append_list(&m.uvs, &s_uvs_);
                else
                    m.uvs.insert(m.uvs.end(), 2 * added, 0.0f);
            } else {
                release(&m.uvs);
            }
            append_list(&m.indices, &s_indices_);
            // Flags only for parts where some triangles have uvs and some do not.
            const std::uint64_t tris = tris_before + s_triangles_;
            if (uv_tris > 0 && uv_tris < tris) {
                if (mixed_.size() <= current_) mixed_.resize(std::size_t(current_) + 1);
                std::vector<std::uint8_t>& flags = mixed_[current_];
                if (flags.empty()) {
                    flags.reserve(std::size_t(tris));
                    flags.assign(std::size_t(tris_before), r.uv_triangles > 0 ? 1 : 0);
                }
                const std::uint64_t lead = s_flag_start_ == kNoFlags ? s_triangles_ : s_flag_start_;
                flags.insert(flags.end(), std::size_t(lead), 0);
                s_flags_.drain([&flags](const std::uint8_t* d, std::size_t k) {
                    flags.insert(flags.end(), d, d + k);
                });
            }
            if (before > 0) r.continued = 1;
            r.uv_triangles = uv_tris;
        }
        stretch_base_ += std::uint32_t(added);
        s_positions_.clear();
        s_normals_.clear();
        s_uvs_.clear();
        s_indices_.clear();
        s_flags_.clear();
        chain_next_.clear();
        chain_vt_.clear();
        chain_vn_.clear();
        if (!extra_.empty()) release(&extra_);
        current_ = kNone;
    }

    std::string path_;
    bool split_;
    ObjReadStats* stats_;
    std::size_t line_ = 0;

    // The file's lists.
    ChunkedArray<FileVertex, 14> fvertices_;
    ChunkedArray<Uv, 14> file_uvs_;
    ChunkedArray<Normal3f, 14> file_normals_;

    // The parts, their names and the name lookup.
    ChunkedArray<PartRecord, 10> parts_;
    NameStore names_;
    std::vector<std::uint32_t> table_;
    // Per part (shorter when the rest have none): uv flags of parts that
    // have uvs on some triangles only.
    std::vector<std::vector<std::uint8_t>> mixed_;

    // The stretch being read: its part, the part's vertex count before it
    // and the number of its first vertex across the file.
    std::uint32_t current_ = kNone;
    std::uint32_t part_base_ = 0;
    std::uint32_t stretch_base_ = 0;
    ChunkedArray<Point3f, 14> s_positions_;
    ChunkedArray<Normal3f, 14> s_normals_;
    ChunkedArray<float, 14> s_uvs_;
    ChunkedArray<std::uint32_t, 14> s_indices_;
    ChunkedArray<std::uint8_t, 14> s_flags_;  // from triangle s_flag_start_ on
    bool s_normals_on_ = true, s_uvs_on_ = false;
    std::uint64_t s_flag_start_ = kNoFlags, s_triangles_ = 0, s_uv_triangles_ = 0;
    // Per vertex of the stretch: the next one made from the same file
    // vertex, and the uv and normal indices it was made for (kept once the
    // stretch has seen one).
    ChunkedArray<std::uint32_t, 14> chain_next_, chain_vt_, chain_vn_;
    bool has_chain_vt_ = false, has_chain_vn_ = false;
    std::unordered_map<CornerKey, std::uint32_t, CornerHash> extra_;

    std::vector<Corner> corners_;
    std::vector<std::uint32_t> local_, tris_, identity_;
    std::vector<Point3f> face_positions_;
};

}  // namespace

bool read_obj_file(const std::string& path, bool split, const std::function<void(double)>& progress,
                   RawMeshParts* out, ObjReadStats* stats, std::string* error) {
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

    *out = RawMeshParts{};
    *stats = ObjReadStats{};
    Reader reader(path, split, stats);
    // Small blocks keep the buffer small beside small meshes; progress is
    // reported every few megabytes.
    constexpr std::size_t kBlock = 1 << 18, kProgressStep = 1 << 22;
    std::vector<char> buf(kBlock);
    std::string carry;  // an incomplete line, or lines joined by a trailing backslash
    std::size_t line_no = 0, done = 0, reported = 0;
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
        if (progress && total > 0 && done - reported >= kProgressStep) {
            reported = done;
            progress(double(done) / double(total));
        }
    }
    if (std::ferror(f.get())) {
        if (error) *error = "cannot read mesh '" + path + "': read error";
        return false;
    }
    if (!partial.empty() || !carry.empty()) {
        const std::string l = std::move(partial);
        if (!logical_line(l.data(), l.data() + l.size())) return false;
    }
    reader.finish(out);
    if (out->parts.empty()) {
        if (error) *error = "cannot read mesh '" + path + "': the file has no triangles";
        return false;
    }
    return true;
}

}  // namespace pv
