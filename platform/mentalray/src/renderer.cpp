// The renderer: shader instances, shader library loading and parameter values
// (the frame made from them is in session.cpp).
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "mr_internal.h"
#include "renderer_impl.h"
#include "pv/eye_layers.h"
#include "pv/text.h"
#include "pv/tile_scheduler.h"
#include "qmc.h"

// module_file below needs an address that surely lies inside the renderer's own binary, and this
// function supplies it, which is why it is declared here.
extern "C" miBoolean mi_trace_probe(miState* state, const miVector* dir, const miVector* org);

namespace pv::mr {

// Returning false lets a bool function report and leave in one statement. Functions that return a
// tag or a pointer ignore the result and return 0 or null themselves.
bool set_error(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

namespace {

// Numbers separated by spaces or commas; all must parse completely.
bool parse_numbers(const std::string& text, std::vector<double>* out) {
    out->clear();
    std::string t = text;
    for (char& c : t)
        if (c == ',') c = ' ';
    // p walks the buffer of the local copy t, so t must not change from here on.
    const char* p = t.c_str();
    while (true) {
        while (std::isspace(static_cast<unsigned char>(*p))) ++p;
        if (*p == '\0') break;
        char* end = nullptr;
        errno = 0;
        const double v = std::strtod(p, &end);
        // strtod also accepts "inf" and "nan", so the isfinite test is what refuses them. Numbers
        // read before the bad one stay in *out, so callers must not use it after false.
        if (end == p || errno == ERANGE || !std::isfinite(v)) return false;
        // A number must end at a blank or at the end of the text: for "1.5x" strtod stops at the x
        // and the whole text is refused.
        if (*end != '\0' && !std::isspace(static_cast<unsigned char>(*end))) return false;
        out->push_back(v);
        p = end;
    }
    // Text with nothing but blanks and commas ends the loop without a number and counts as a
    // failure.
    return !out->empty();
}

// Accepts -2^31 to 2^32 - 1 and stores the low 32 bits: 4294967295 passes the range test and is
// stored as -1, while 4294967296 is refused. *out is written only on success.
bool parse_integer(const std::string& text, std::int32_t* out) {
    const std::string t = trim(text);
    if (t.empty()) return false;
    char* end = nullptr;
    errno = 0;
    // The base is chosen here instead of passing 0 to strtoll, which would read a leading zero as
    // octal: "010" gives 10, not 8.
    const bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
    const long long v = std::strtoll(t.c_str(), &end, hex ? 16 : 10);
    if (errno == ERANGE || end == t.c_str() || *end != '\0') {
        // An integral number written as a float ("3.0", "1e3") is accepted.
        std::vector<double> d;
        if (!parse_numbers(t, &d) || d.size() != 1 || d[0] != std::floor(d[0])) return false;
        // The range is tested before the casts, because converting a double that does not fit the
        // integer type is undefined. For "1e3" strtoll stops at the e, parse_numbers gives 1000,
        // and that passes.
        if (d[0] < -2147483648.0 || d[0] > 4294967295.0) return false;
        *out = std::int32_t(std::uint32_t(std::int64_t(d[0])));
        return true;
    }
    // Values up to 2^32 - 1 are taken as the unsigned bit pattern (option words).
    if (v < -2147483648LL || v > 4294967295LL) return false;
    *out = std::int32_t(std::uint32_t(v));
    return true;
}

// The cast matters: isalnum is undefined for negative values, which a plain char may have for
// bytes above 127.
bool is_name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == ' ' || c == '_';
}

// True when s at `at` begins "Name=" (letters, digits, blanks and '_', the
// first non-blank a letter). The scan stops at the first character that
// cannot be part of a name, so scans from successive commas never overlap.
bool starts_assignment(std::string_view s, std::size_t at) {
    std::size_t k = at;
    while (k < s.size() && is_name_char(s[k])) ++k;
    if (k >= s.size() || s[k] != '=') return false;
    // Trimming allows blanks before the name and before the '='. In "1, 0.5, 0" the scan after the
    // first comma stops at the '.', so that comma stays part of the value.
    const std::string_view name = trim_view(s.substr(at, k - at));
    return !name.empty() && std::isalpha(static_cast<unsigned char>(name[0])) != 0;
}

// Splits "a=1, b=2 3 4, c=@noise3d(Size=2, Color=1)" at the commas that
// separate assignments: a comma outside parentheses followed by "Name=", so
// colour values may use commas and attached shaders keep theirs. One pass.
std::vector<std::string_view> split_assignments(std::string_view s) {
    // The parts are views into s, so the text behind s must outlive them. For "a=1,2,b=3" the
    // comma at index 3 is followed by "2," and is kept, the one at index 5 by "b=", giving "a=1,2"
    // and "b=3".
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    int depth = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            // An unmatched ')' is ignored. A negative depth would never equal 0 at the following
            // commas and would stop them from splitting.
            if (depth > 0) --depth;
        } else if (c == ',' && depth == 0 && starts_assignment(s, i + 1)) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    // A blank remainder is dropped, so an empty argument list gives no parts instead of one
    // without a '='.
    if (!trim_view(s.substr(start)).empty()) parts.push_back(s.substr(start));
    return parts;
}

// Asks the dynamic linker which loaded object contains mi_trace_probe; the result is empty when it
// cannot tell.
std::string module_file() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&mi_trace_probe), &info) == 0 || info.dli_fname == nullptr)
        return std::string();
    return info.dli_fname;
}

// RTLD_NOLOAD makes dlopen return a handle only for an object that is already loaded, so this
// never brings in a second copy of the renderer.
void* own_module_handle() {
    const std::string f = module_file();
    return f.empty() ? nullptr : dlopen(f.c_str(), RTLD_NOW | RTLD_NOLOAD);
}

}  // namespace

// ---- Renderer -------------------------------------------------------------

Renderer::Impl::~Impl() {
    for (auto& i : instances) db_remove(i->tag);
    for (auto& t : textures) {
        (void)t;
    }
    if (library != nullptr) dlclose(library);
}

// Each failure after dlopen closes the handle again and leaves library null, so a later call
// starts over. resolve calls this before it looks up any library shader.
bool Renderer::Impl::ensure_library(std::string* error) {
    if (library != nullptr) return true;
    void* h = dlopen(library_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
        const char* e = dlerror();
        return set_error(error, "cannot load shader library '" + library_path +
                                    "': " + (e ? e : "unknown error"));
    }
    auto* set_handle = reinterpret_cast<mi_set_module_handle_fn*>(dlsym(h, "miSetModuleHandle"));
    if (set_handle == nullptr) {
        dlclose(h);
        return set_error(error,
                         "shader library '" + library_path + "' does not export miSetModuleHandle");
    }
    void* self = own_module_handle();
    if (self == nullptr) {
        dlclose(h);
        return set_error(error, "cannot find the renderer's own module");
    }
    // The library receives the module handle before any of its shader functions is looked up or
    // called.
    set_handle(self);
    library = h;
    return true;
}

// Looks the code up by declaration name and keeps it in a map, so further instances of a shader
// share one lookup. Only the entry function is required; init, exit and version stay null when the
// library does not export them.
bool Renderer::Impl::resolve(const ShaderDecl& decl, ShaderCode* out, std::string* error) {
    auto it = code.find(decl.name);
    if (it != code.end()) {
        *out = it->second;
        return true;
    }
    ShaderCode c;
    if (decl.source == ShaderSource::builtin) {
        c.builtin = find_builtin(decl.name);
    } else {
        if (!ensure_library(error)) return false;
        c.entry = reinterpret_cast<mi_shader_fn*>(dlsym(library, decl.name.c_str()));
        if (c.entry == nullptr)
            return set_error(
                error, "shader library '" + library_path + "' has no shader '" + decl.name + "'");
        c.init =
            reinterpret_cast<mi_shader_init_fn*>(dlsym(library, (decl.name + "_init").c_str()));
        c.exit =
            reinterpret_cast<mi_shader_exit_fn*>(dlsym(library, (decl.name + "_exit").c_str()));
        auto* version = reinterpret_cast<mi_shader_version_fn*>(
            dlsym(library, (decl.name + "_version").c_str()));
        // The parameter words are filled at the declaration's offsets, so a library shader that
        // reports another version is refused. One that exports no version function is accepted.
        if (version != nullptr && version() != decl.version)
            return set_error(error, "shader '" + decl.name + "' in '" + library_path +
                                        "' has version " + std::to_string(version()) +
                                        ", its declaration has version " +
                                        std::to_string(decl.version));
    }
    // Reached only on success, so a shader that failed to resolve is looked up again on the next
    // request.
    code[decl.name] = c;
    *out = c;
    return true;
}

// Gives null for tag 0 too, because create_shader never keeps an instance with that tag. Callers
// use this to pass over parameters that have nothing attached.
ShaderInstance* Renderer::Impl::get(miTag tag) const {
    for (const auto& i : instances)
        if (i->tag == tag) return i.get();
    return nullptr;
}

bool Renderer::Impl::find_param(miTag tag, const std::string& name, ShaderInstance** inst,
                                const ParamDecl** param, std::string* error) const {
    *inst = get(tag);
    if (*inst == nullptr)
        return set_error(error, "no shader instance with tag " + std::to_string(tag));
    *param = (*inst)->decl->find(trim(name));
    if (*param == nullptr)
        return set_error(error,
                         "shader '" + (*inst)->decl->name + "' has no parameter '" + name + "'");
    return true;
}

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Renderer::~Renderer() = default;

std::string Renderer::default_shader_library() {
    // The shader library is expected beside the renderer's own module, or in the current directory
    // when the module's path is unknown.
    const std::string f = module_file();
    const std::filesystem::path dir =
        f.empty() ? std::filesystem::path(".") : std::filesystem::path(f).parent_path();
    return (dir / "patinova2_mr.so").string();
}

// Nothing is loaded here. A wrong library path shows up only when create_shader first needs a
// shader that is not built in.
std::unique_ptr<Renderer> Renderer::create(const std::string& shader_library, std::string*) {
    auto impl = std::make_unique<Impl>();
    impl->library_path = shader_library.empty() ? default_shader_library() : shader_library;
    return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

const std::string& Renderer::shader_library() const {
    return impl_->library_path;
}

// Builds an instance with its declared defaults and registers it under a new tag; 0 means failure.
// Code is resolved first, so an unknown or unloadable shader leaves no instance behind.
miTag Renderer::create_shader(const std::string& name, std::string* error) {
    const ShaderDecl* decl = find_declaration(name);
    if (decl == nullptr) {
        std::string known;
        for (const ShaderDecl& d : declarations()) known += (known.empty() ? "" : ", ") + d.name;
        set_error(error, "unknown shader '" + name + "' (known: " + known + ")");
        return 0;
    }
    ShaderCode code;
    if (!impl_->resolve(*decl, &code, error)) return 0;
    auto inst = std::make_unique<ShaderInstance>();
    inst->decl = decl;
    inst->code = code;
    // The byte size is rounded up to whole 4-byte words (17 bytes give 5), with at least one word
    // even for a shader without parameters.
    inst->words.assign(std::max<std::size_t>(1, (decl->size + 3) / 4), 0u);
    // One tag per parameter word: a parameter at byte offset 16 has its attached shader at index
    // 4, and 0 means none.
    inst->attached.assign(inst->words.size(), 0);
    inst->set_by_user.assign(decl->params.size(), false);
    // Types without a case here keep the zero words from above, which for a texture or shader
    // parameter is tag 0, none.
    for (const ParamDecl& p : decl->params) {
        char* at = inst->bytes() + p.offset;
        switch (p.type) {
            case ParamType::color:
                std::memcpy(at, p.deflt, 16);
                break;
            case ParamType::vector:
                std::memcpy(at, p.deflt, 12);
                break;
            case ParamType::scalar:
                std::memcpy(at, p.deflt, 4);
                break;
            case ParamType::integer:
                std::memcpy(at, &p.ideflt, 4);
                break;
            default:
                break;
        }
    }
    inst->rec.fn.name = decl->name.c_str();
    // The record keeps raw pointers into words and attached, so neither vector may be resized
    // after this. Moving the unique_ptr into the list is fine, as the instance itself stays where
    // it is.
    inst->rec.fn.params = inst->words.data();
    inst->rec.fn.params_size = miUint(decl->size);
    inst->rec.fn.attached = inst->attached.data();
    inst->rec.fn.user = nullptr;
    inst->rec.magic = kFunctionMagic;
    inst->rec.owner = inst.get();
    inst->tag = db_insert(DbKind::shader, inst.get());
    if (inst->tag == 0) {
        set_error(error, "too many database entries");
        return 0;
    }
    const miTag tag = inst->tag;
    impl_->instances.push_back(std::move(inst));
    return tag;
}

// The database keeps the address of the heap object, which does not change when the textures list
// grows. The renderer owns the texture from then on, also when the parameter using it gets another
// value.
miTag Renderer::load_texture(const std::string& path, std::string* error) {
    auto tex = std::make_unique<Texture>();
    tex->path = path;
    if (!read_image(path, &tex->image, error)) return 0;
    const miTag tag = db_insert(DbKind::texture, tex.get());
    if (tag == 0) {
        set_error(error, "too many database entries");
        return 0;
    }
    impl_->textures.push_back(std::move(tex));
    return tag;
}

bool Renderer::set_value(miTag tag, const std::string& name, const std::string& text,
                         std::string* error, bool* unreadable) {
    // Cleared once at the outermost level, since nested calls share the flag and may already have
    // raised it.
    if (unreadable != nullptr) *unreadable = false;
    return set_value_nested(tag, name, text, 0, error, unreadable);
}

// Handles plain values and the '@' form, calling itself for each argument of an attached shader
// with depth one higher. Each failure returns before the parameter itself is changed, so it keeps
// its old value and its old attachment.
bool Renderer::set_value_nested(miTag tag, const std::string& name, std::string_view text_in,
                                int depth, std::string* error, bool* unreadable) {
    ShaderInstance* inst = nullptr;
    const ParamDecl* p = nullptr;
    if (!impl_->find_param(tag, name, &inst, &p, error)) return false;
    const std::string_view view = trim_view(text_in);
    const std::string what = "parameter '" + p->name + "' of shader '" + inst->decl->name + "'";
    // Long texts are quoted by their start only.
    auto quoted = [](std::string_view t) {
        return "'" + std::string(t.substr(0, 60)) + (t.size() > 60 ? "...'" : "'");
    };
    if (!view.empty() && view[0] == '@') {
        // "@shader(Name=value, ...)": a new instance attached to this parameter.
        if (depth >= kMaxShaderNesting)
            return set_error(error, what + ": attached shaders are nested deeper than " +
                                        std::to_string(kMaxShaderNesting) + " levels");
        std::string_view sname = view.substr(1), args;
        const std::size_t open = sname.find('(');
        if (open != std::string_view::npos) {
            if (sname.back() != ')')
                return set_error(error, what + ": missing ')' in " + quoted(view));
            // Cuts out the text between the outer parentheses: "noise3d(Size=2)" has 15 characters
            // with '(' at 7, so args is the 15 - 7 - 2 = 6 characters "Size=2".
            args = sname.substr(open + 1, sname.size() - open - 2);
            sname = sname.substr(0, open);
        }
        std::string sub_error;
        const miTag sub = create_shader(std::string(trim_view(sname)), &sub_error);
        if (sub == 0) return set_error(error, what + ": " + sub_error);
        for (const std::string_view a : split_assignments(args)) {
            // The first '=' ends the name, so any further ones stay in the value:
            // "c=@noise3d(Size=2)" gives the name c and the value "@noise3d(Size=2)".
            const std::size_t eq = a.find('=');
            if (eq == std::string_view::npos)
                return set_error(error, what + ": expected Name=value in " + quoted(trim_view(a)));
            // The outermost parameter and the innermost fault name the place;
            // the levels between would only repeat themselves.
            if (!set_value_nested(sub, std::string(trim_view(a.substr(0, eq))), a.substr(eq + 1),
                                  depth + 1, &sub_error, unreadable))
                return set_error(error, depth == 0 ? what + ": " + sub_error : sub_error);
        }
        // Attached only after its arguments have all been accepted. attach also marks the
        // parameter as set, so the code after the switch is not needed for this form.
        return attach(tag, p->name, sub, error);
    }
    const std::string text(view);
    char* at = inst->bytes() + p->offset;
    std::vector<double> nums;
    switch (p->type) {
        case ParamType::integer: {
            std::int32_t v;
            if (!parse_integer(text, &v))
                return set_error(error, what + " expects an integer, got " + quoted(view));
            std::memcpy(at, &v, 4);
            break;
        }
        case ParamType::scalar: {
            if (!parse_numbers(text, &nums) || nums.size() != 1)
                return set_error(error, what + " expects a number, got " + quoted(view));
            const float v = float(nums[0]);
            // A number may be finite as a double and still too large for a float: "1e39" passes
            // parse_numbers, becomes infinite here and is refused.
            if (!std::isfinite(v))
                return set_error(error, what + ": " + quoted(view) + " is out of range");
            std::memcpy(at, &v, 4);
            break;
        }
        case ParamType::color: {
            if (!parse_numbers(text, &nums) ||
                (nums.size() != 1 && nums.size() != 3 && nums.size() != 4))
                return set_error(
                    error, what + " expects a colour (1, 3 or 4 numbers), got " + quoted(view));
            float c[4];
            // One number is a grey with alpha 1, so "0.5" gives 0.5 0.5 0.5 1. Three numbers get
            // alpha 1 as well.
            if (nums.size() == 1) {
                c[0] = c[1] = c[2] = float(nums[0]);
                c[3] = 1.0f;
            } else {
                for (int i = 0; i < 3; ++i) c[i] = float(nums[i]);
                c[3] = nums.size() == 4 ? float(nums[3]) : 1.0f;
            }
            std::memcpy(at, c, 16);
            break;
        }
        case ParamType::vector: {
            if (!parse_numbers(text, &nums) || nums.size() != 3)
                return set_error(error,
                                 what + " expects a vector (3 numbers), got " + quoted(view));
            const float v[3] = {float(nums[0]), float(nums[1]), float(nums[2])};
            std::memcpy(at, v, 12);
            break;
        }
        case ParamType::color_texture: {
            miTag t = 0;
            if (!text.empty() && text != "none") {
                std::string why;
                t = load_texture(text, &why);
                if (t == 0) {
                    // Lets the caller tell an image that could not be loaded from a value that is
                    // malformed.
                    if (unreadable != nullptr) *unreadable = true;
                    return set_error(error, what + ": " + why);
                }
            }
            std::memcpy(at, &t, 4);
            break;
        }
        case ParamType::shader: {
            if (!text.empty() && text != "none")
                return set_error(error, what +
                                            " takes a shader: give '@noise3d(Size=20)', "
                                            "'@image(Texture=file.png)' or '@constant(Color=0.5)'");
            const miTag none = 0;
            std::memcpy(at, &none, 4);
            break;
        }
        case ParamType::reserved:
            return set_error(error, what + " is reserved");
    }
    inst->attached[p->offset / 4] = 0;  // a value replaces an attached shader
    // p points into the declaration's params, so the pointer difference is the parameter's index.
    inst->set_by_user[std::size_t(p - inst->decl->params.data())] = true;
    return true;
}

// A shader parameter holds the tag in its own word. Other types keep their plain value and get the
// tag in the attached entry of their first word, so code that follows attachments must look in
// both places, as begin does.
bool Renderer::attach(miTag tag, const std::string& name, miTag attached, std::string* error) {
    ShaderInstance* inst = nullptr;
    const ParamDecl* p = nullptr;
    if (!impl_->find_param(tag, name, &inst, &p, error)) return false;
    ShaderInstance* sub = impl_->get(attached);
    if (sub == nullptr || attached == tag)
        return set_error(error, "cannot attach tag " + std::to_string(attached) +
                                    " to parameter '" + p->name + "'");
    if (p->type == ParamType::color_texture || p->type == ParamType::reserved)
        return set_error(error, "parameter '" + p->name + "' of shader '" + inst->decl->name +
                                    "' takes an image file, not a shader");
    if (p->type == ParamType::shader) {
        std::memcpy(inst->bytes() + p->offset, &attached, 4);
    } else {
        inst->attached[p->offset / 4] = attached;
    }
    inst->set_by_user[std::size_t(p - inst->decl->params.data())] = true;
    return true;
}

// True after set_value or attach, but not for a default or for the millimetre value that begin
// fills in. Unlike in set_value, blanks around the name are not trimmed.
bool Renderer::was_set(miTag tag, const std::string& name) const {
    const ShaderInstance* inst = impl_->get(tag);
    if (inst == nullptr) return false;
    const ParamDecl* p = inst->decl->find(name);
    return p != nullptr && inst->set_by_user[std::size_t(p - inst->decl->params.data())];
}

// Gives the live parameter words, not a copy, so later changes show through the pointer. The size
// is the declared one in bytes, without the rounding up to words.
const void* Renderer::record(miTag tag, std::size_t* size) const {
    const ShaderInstance* inst = impl_->get(tag);
    if (inst == nullptr) return nullptr;
    if (size) *size = inst->decl->size;
    return inst->words.data();
}

bool Renderer::integer_value(miTag tag, const std::string& name, std::int32_t* value) const {
    const ShaderInstance* inst = impl_->get(tag);
    if (inst == nullptr || value == nullptr) return false;
    const ParamDecl* p = inst->decl->find(name);
    if (p == nullptr || p->type != ParamType::integer) return false;
    std::memcpy(value, inst->bytes() + p->offset, sizeof *value);
    return true;
}

// The tag is only stored; begin checks that the instance exists, and 0 means no material.
void Renderer::set_material(miTag shader) {
    impl_->material = shader;
}
void Renderer::set_object_material(std::size_t object, miTag shader) {
    if (impl_->object_materials.size() <= object) impl_->object_materials.resize(object + 1, 0);
    impl_->object_materials[object] = shader;
}
void Renderer::set_environment(miTag shader) {
    impl_->environment = shader;
}
// Output shaders run in the order they were added, once each, when the session finishes.
void Renderer::add_output_shader(miTag shader) {
    impl_->outputs.push_back(shader);
}

}  // namespace pv::mr
