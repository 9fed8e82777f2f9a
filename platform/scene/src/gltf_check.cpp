/*
 * Looks through a glTF file before the importer reads it and refuses it if its accessors ask for
 * more bytes than are there. check_gltf_file() takes the JSON text out of a plain or GLB file,
 * parses it and hands the tree to a Checker, which goes from meshes to primitives to accessors,
 * and from each accessor through its buffer view to its buffer. The first fault ends the walk: a
 * message goes into the shared `error` string and false travels back up. Files that are not glTF,
 * cannot be opened or hold ordinary JSON errors pass, since reporting those is left to the
 * importer.
 */
#include "pv/gltf_check.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "pv/json_text.h"
#include "pv/text.h"

namespace pv {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Counts and sizes above this are refused before any arithmetic on them.
constexpr std::uint64_t kLargest = std::uint64_t(1) << 40;

// The bytes are put together one by one, so the host's byte order does not matter; 2C 01 00 00
// gives 300. The casts to unsigned char keep bytes from 0x80 up from being sign-extended. The
// caller must make sure that at + 4 does not pass the end of the string.
std::uint32_t le32(const std::string& s, std::size_t at) {
    return std::uint32_t(static_cast<unsigned char>(s[at])) |
           std::uint32_t(static_cast<unsigned char>(s[at + 1])) << 8 |
           std::uint32_t(static_cast<unsigned char>(s[at + 2])) << 16 |
           std::uint32_t(static_cast<unsigned char>(s[at + 3])) << 24;
}

// An element of a top-level collection: by name in 1.0 (an object of
// objects), by index in 2.0 (an array).
const json* element(const json& root, const char* collection, const json& ref) {
    const auto c = root.find(collection);
    if (c == root.end()) return nullptr;
    // The kind of reference must match the kind of collection: a name into an array, or an index
    // into an object, finds nothing.
    if (ref.is_string() && c->is_object()) {
        const auto e = c->find(ref.get<std::string>());
        return e == c->end() || !e->is_object() ? nullptr : &*e;
    }
    // A negative or fractional number is not unsigned and falls through to nullptr. The range test
    // must come first, because operator[] on a const array does not check its index.
    if (ref.is_number_unsigned() && c->is_array() && ref.get<std::uint64_t>() < c->size()) {
        const json& e = (*c)[std::size_t(ref.get<std::uint64_t>())];
        return e.is_object() ? &e : nullptr;
    }
    return nullptr;
}

// A non-negative integer member, `fallback` when absent; false when present
// but not such a number or beyond kLargest.
bool size_member(const json& o, const char* key, std::uint64_t fallback, std::uint64_t* out) {
    const auto v = o.find(key);
    if (v == o.end()) {
        *out = fallback;
        return true;
    }
    // A number written as 3.0 is parsed as floating point and is refused too.
    if (!v->is_number_unsigned() || v->get<std::uint64_t>() > kLargest) return false;
    *out = v->get<std::uint64_t>();
    return true;
}

// Shows a reference in messages as the file writes it: a name in quotes, an index as a bare
// number.
std::string ref_text(const json& ref) {
    return ref.is_string() ? "'" + ref.get<std::string>() + "'" : ref.dump();
}

// 0 stands for an unknown component type; accessor() refuses the file on it. A missing
// componentType arrives here as 0 and ends the same way.
int component_bytes(std::uint64_t type) {
    switch (type) {
        case 5120: case 5121: return 1;
        case 5122: case 5123: return 2;
        case 5125: case 5126: return 4;
        default: return 0;
    }
}

// Multiplied by component_bytes() this gives the size of one element: VEC3 of type 5126 is 3 * 4 =
// 12 bytes. 0 again means unknown.
int type_components(const std::string& type) {
    if (type == "SCALAR") return 1;
    if (type == "VEC2") return 2;
    if (type == "VEC3") return 3;
    if (type == "VEC4" || type == "MAT2") return 4;
    if (type == "MAT3") return 9;
    if (type == "MAT4") return 16;
    return 0;
}

// Holds a reference to the parsed JSON, so the tree must outlive the checker. It is filled by
// position in check_gltf_file(), so the order of the fields matters.
struct Checker {
    const json& root;
    fs::path folder;
    bool binary_body = false;         // a GLB: buffers without a URI are its binary part
    std::uint64_t body_bytes = 0;
    std::string* error;

    // Returns false so that a check can report and leave in one statement; a null `error` only
    // loses the text.
    bool fail(const std::string& text) {
        if (error) *error = text;
        return false;
    }

    // Bytes the buffer really has (false: unknown, not checked).
    bool buffer_bytes(const json& ref, const json& buffer, std::uint64_t* out) {
        const auto uri = buffer.find("uri");
        // In a 1.0 GLB this reserved buffer name means the binary part, even when the buffer also
        // has a URI.
        const bool binary_id = ref.is_string() && ref.get<std::string>() == "binary_glTF";
        if (uri == buffer.end() || !uri->is_string() || binary_id) {
            // Without a URI and without a binary part there is nothing to measure against, so the
            // size counts as unknown rather than wrong.
            if (!binary_body) return false;
            *out = body_bytes;
            return true;
        }
        const std::string u = uri->get<std::string>();
        if (u.rfind("data:", 0) == 0) {
            const std::size_t comma = u.find(',');
            // Only base64 data is measured. The search runs backwards from the comma, so the
            // marker has to be in the header and not in the data.
            if (comma == std::string::npos || u.rfind(";base64", comma) == std::string::npos)
                return false;
            // Four characters carry three bytes. With padding, 8 characters ending in two '=' give
            // 6 - 2 = 4 bytes; without it, the same data is 6 characters and gives 3 + 1 = 4. The
            // loop below stops at the comma, so an empty payload gives 0.
            std::uint64_t n = u.size() - comma - 1;
            std::uint64_t pad = 0;
            for (std::size_t k = u.size(); k > comma + 1 && u[k - 1] == '=' && pad < 2; --k) ++pad;
            *out = n / 4 * 3 + (n % 4 == 0 ? 0 : n % 4 - 1) - (n % 4 == 0 ? pad : 0);
            return true;
        }
        // The error_code overloads do not throw; a file that is missing or cannot be measured
        // gives an unknown size, not a refusal.
        std::error_code ec;
        const fs::path p = folder / u;
        if (!fs::is_regular_file(p, ec)) return false;
        const std::uintmax_t size = fs::file_size(p, ec);
        if (ec) return false;
        *out = size;
        return true;
    }

    // Follows one reference down to its buffer and checks each level against the next: elements in
    // the view, view in the buffer, buffer in the real data. `count` is set before the early
    // success return, because primitive() compares it between attributes.
    bool accessor(const std::string& where, const std::string& attribute, const json& ref,
                  std::uint64_t* count) {
        const json* a = element(root, "accessors", ref);
        if (a == nullptr)
            return fail(where + ": " + attribute + " names accessor " + ref_text(ref) +
                        ", which the file does not have");
        const std::string name = where + ": the " + attribute + " accessor " + ref_text(ref);
        if (!size_member(*a, "count", 0, count)) return fail(name + " has no valid count");
        const auto view_ref = a->find("bufferView");
        if (view_ref == a->end() || a->contains("sparse")) return true;  // zeros, or sparse
        const json* view = element(root, "bufferViews", *view_ref);
        if (view == nullptr)
            return fail(name + " names buffer view " + ref_text(*view_ref) +
                        ", which the file does not have");
        // From here on a length of kLargest + 1 means "not given". A length in the file cannot
        // take that value, since size_member() refuses it, and comparisons with an absent length
        // are skipped.
        std::uint64_t ctype = 0, offset = 0, stride = 0, view_offset = 0, view_length = 0;
        const auto type = a->find("type");
        const int comps = type != a->end() && type->is_string()
                              ? type_components(type->get<std::string>()) : 0;
        if (!size_member(*a, "componentType", 0, &ctype) || component_bytes(ctype) == 0 ||
            comps == 0)
            return fail(name + " has no valid element type");
        const std::uint64_t element_bytes = std::uint64_t(component_bytes(ctype)) * comps;
        // The accessor's own byteStride (1.0) is read first and then serves as the fallback for
        // the view's (2.0), so the view's value wins when both are there.
        if (!size_member(*a, "byteOffset", 0, &offset) ||
            !size_member(*a, "byteStride", 0, &stride) ||
            !size_member(*view, "byteStride", stride, &stride) ||
            !size_member(*view, "byteOffset", 0, &view_offset) ||
            !size_member(*view, "byteLength", kLargest + 1, &view_length))
            return fail(name + " or its buffer view has an invalid offset, stride or length");
        // A stride of 0 or none means tightly packed elements.
        if (stride == 0) stride = element_bytes;
        // The last element needs only its own bytes, not a full stride: 3 elements of 12 bytes
        // with stride 16 at offset 4 end at 4 + 2 * 16 + 12 = 48. Without elements there is no
        // last one, and *count - 1 would wrap around.
        if (*count > 0) {
            const std::uint64_t end = offset + (*count - 1) * stride + element_bytes;
            if (view_length <= kLargest && end > view_length)
                return fail(name + " has " + std::to_string(*count) + " elements, " +
                            std::to_string(end) + " bytes, more than its buffer view's " +
                            std::to_string(view_length));
        }
        const auto buffer_ref = view->find("buffer");
        const json* buffer = buffer_ref == view->end() ? nullptr
                                                       : element(root, "buffers", *buffer_ref);
        if (buffer == nullptr)
            return fail(name + ": its buffer view names no buffer the file has");
        std::uint64_t declared = 0, real = 0;
        if (!size_member(*buffer, "byteLength", kLargest + 1, &declared))
            return fail(name + ": its buffer has an invalid byteLength");
        const std::string buffer_name = "buffer " + ref_text(*buffer_ref);
        // First the length the buffer declares, then below the bytes it really has; a file can
        // declare more than it holds, so passing one test does not settle the other.
        if (view_length <= kLargest && declared <= kLargest &&
            view_offset + view_length > declared)
            return fail(name + ": its buffer view ends at byte " +
                        std::to_string(view_offset + view_length) + ", beyond " + buffer_name +
                        " (" + std::to_string(declared) + " bytes)");
        if (view_length <= kLargest && buffer_bytes(*buffer_ref, *buffer, &real) &&
            view_offset + view_length > real)
            return fail(name + ": its buffer view ends at byte " +
                        std::to_string(view_offset + view_length) + ", but " + buffer_name +
                        " holds " + std::to_string(real) + " bytes");
        return true;
    }

    bool primitive(const std::string& where, const json& prim) {
        const auto attrs = prim.find("attributes");
        if (attrs == prim.end() || !attrs->is_object()) return true;
        // POSITION is read before the loop because its count is the measure for the other
        // attributes. Without it their ranges are still checked, but their counts are not
        // compared.
        const auto pos = attrs->find("POSITION");
        std::uint64_t positions = 0;
        if (pos != attrs->end() && !accessor(where, "POSITION", *pos, &positions)) return false;
        for (auto it = attrs->begin(); it != attrs->end(); ++it) {
            if (it.key() == "POSITION") continue;
            std::uint64_t n = 0;
            if (!accessor(where, it.key(), it.value(), &n)) return false;
            if (pos != attrs->end() && n != positions)
                return fail(where + ": the " + it.key() + " accessor has " + std::to_string(n) +
                            " elements, the POSITION accessor " + std::to_string(positions));
        }
        // The number of indices is independent of the number of vertices, so only the accessor's
        // byte range is checked; the index values are not looked at here.
        const auto indices = prim.find("indices");
        std::uint64_t n = 0;
        if (indices != prim.end() && !accessor(where, "index", *indices, &n)) return false;
        return true;
    }

    bool meshes() {
        const auto m = root.find("meshes");
        if (m == root.end() || !(m->is_array() || m->is_object())) return true;
        std::size_t k = 0;
        // The same iterators serve an array (2.0) and an object (1.0). A mesh is named in messages
        // by its "name", else by its key or its position.
        for (auto it = m->begin(); it != m->end(); ++it, ++k) {
            if (!it->is_object()) continue;
            std::string name = m->is_object() ? it.key() : std::to_string(k);
            const auto n = it->find("name");
            if (n != it->end() && n->is_string()) name = n->get<std::string>();
            const auto prims = it->find("primitives");
            if (prims == it->end() || !prims->is_array()) continue;
            for (std::size_t p = 0; p < prims->size(); ++p) {
                if (!(*prims)[p].is_object()) continue;
                if (!primitive("mesh '" + name + "' primitive " + std::to_string(p), (*prims)[p]))
                    return false;
            }
        }
        return true;
    }
};

}  // namespace

// False means a reason to keep the file from the importer; true means only that none was found.
// `error` and `notes` may be null, and notes never change the result.
bool check_gltf_file(const std::string& path, std::string* error,
                     std::vector<std::string>* notes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return true;  // the importer reports unreadable files itself
    const std::string ext = extension_lower(path);
    char magic[4] = {0, 0, 0, 0};
    in.read(magic, 4);
    // The first four bytes decide, not the extension: a GLB is recognised under any name, and a
    // .glb without the mark is read as plain JSON.
    const bool glb = in.gcount() == 4 && std::string(magic, 4) == "glTF";
    if (!glb && ext != ".gltf" && ext != ".glb") return true;
    in.seekg(0);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text = file;
    std::uint64_t body = 0;
    if (glb) {
        // 1.0 and 2.0 alike: the JSON's length at byte 12, the JSON at 20.
        if (file.size() < 20) {
            if (error) *error = "the GLB file is shorter than its header";
            return false;
        }
        const std::uint32_t version = le32(file, 4), json_bytes = le32(file, 12);
        if (json_bytes > file.size() - 20) {
            if (error)
                *error = "the GLB file's JSON claims " + std::to_string(json_bytes) +
                         " bytes, more than the file holds";
            return false;
        }
        text = file.substr(20, json_bytes);
        std::size_t rest = 20 + std::size_t(json_bytes);
        // With 5 bytes of JSON `rest` is 25 and is rounded up to 28, where the next chunk's 8-byte
        // header starts. The claimed length is cut to what the file holds, so the later checks
        // compare with bytes that exist. Before version 2 everything after the JSON is the body.
        if (version >= 2) {
            // Chunks are 4-byte aligned; the binary chunk's length comes first.
            rest = (rest + 3) & ~std::size_t(3);
            body = rest + 8 <= file.size() ? std::min<std::uint64_t>(le32(file, rest),
                                                                     file.size() - rest - 8)
                                           : 0;
        } else {
            body = file.size() - rest;
        }
    }
    json root;
    std::string why;
    if (!parse_json_text(text, path, &root, &why)) {
        // Nesting beyond the reader's limit would take the importer's
        // recursive reader down with it; other faults are its to report.
        if (json_too_deep_at(text, kJsonDepthLimit) == std::string::npos) return true;
        if (error) *error = why;
        return false;
    }
    if (!root.is_object()) return true;
    const auto used = root.find("extensionsUsed");
    if (notes != nullptr && used != root.end() && used->is_array())
        for (const json& e : *used)
            if (e == "EXT_mesh_gpu_instancing")
                notes->push_back(
                    "the file places meshes with EXT_mesh_gpu_instancing, which is not read: "
                    "each such mesh is placed once, at its node (the scene file's "
                    "\"instances\" place copies)");
    Checker c{root, fs::path(path).parent_path(), glb, body, error};
    // A bare file name has no parent path; its buffers are looked for in the working directory.
    if (c.folder.empty()) c.folder = ".";
    return c.meshes();
}

}  // namespace pv
