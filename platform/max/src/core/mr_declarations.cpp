// Registry of mental ray shader declarations (one per process, in the core).
#include <map>
#include <set>
#include <string>

#include "max/imr_shader.h"

namespace {
// Function-local, so a declaration registered during another file's static initialisation finds
// the map already built.
std::map<std::string, MrShaderDeclaration>& Registry() {
    static std::map<std::string, MrShaderDeclaration> r;
    return r;
}
}  // namespace

// The parameter names are checked before the registry is touched; a valid declaration replaces an
// earlier one of the same name.
bool RegisterMRShaderDeclaration(const MrShaderDeclaration& decl) {
    if (decl.name.empty()) return false;
    std::set<std::string> names;
    for (const MrShaderParamDecl& p : decl.params)
        if (p.name.empty() || !names.insert(p.name).second) return false;
    Registry()[decl.name] = decl;
    return true;
}

// The pointer leads into the registry, so registering that name again changes what it shows.
const MrShaderDeclaration* FindMRShaderDeclaration(const char* name) {
    if (name == nullptr) return nullptr;
    auto it = Registry().find(name);
    return it == Registry().end() ? nullptr : &it->second;
}
