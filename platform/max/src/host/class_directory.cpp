/*
 * Keeps a list of class descriptors and creates texture maps from it by class ID or by name. The
 * constructor enters the three built-in maps, and others can be added and removed later. Both
 * CreateTexmap forms pass the descriptor they find, or null, to one helper, which does the checks
 * and words the error.
 */
#include "maxhost/class_directory.h"

#include <strings.h>

#include <cstdio>

#include <algorithm>

#include "maxhost/host_texmaps.h"

namespace maxhost {

ClassDirectory::ClassDirectory() {
    Add(GetBitmapTexDesc());
    Add(GetNoiseTexDesc());
    Add(GetColorTexDesc());
}

// Null and repeated descriptors are ignored. The list does not own its entries, so a descriptor
// must be removed before it is destroyed.
void ClassDirectory::Add(ClassDesc* cd) {
    if (cd != nullptr && std::find(classes_.begin(), classes_.end(), cd) == classes_.end())
        classes_.push_back(cd);
}

void ClassDirectory::Remove(ClassDesc* cd) {
    classes_.erase(std::remove(classes_.begin(), classes_.end(), cd), classes_.end());
}

ClassDesc* ClassDirectory::Find(SClass_ID super, Class_ID id) const {
    for (ClassDesc* cd : classes_)
        if (cd->SuperClassID() == super && cd->ClassID() == id) return cd;
    return nullptr;
}

// Two passes let an internal name anywhere in the list win over a class name that matches earlier.
// Case is ignored, and within a pass the first one added wins.
ClassDesc* ClassDirectory::FindByName(const std::string& name) const {
    for (ClassDesc* cd : classes_) {
        const char* n = cd->InternalName();
        if (n != nullptr && strcasecmp(n, name.c_str()) == 0) return cd;
    }
    for (ClassDesc* cd : classes_) {
        const char* n = cd->ClassName();
        if (n != nullptr && strcasecmp(n, name.c_str()) == 0) return cd;
    }
    return nullptr;
}

namespace {
Texmap* Create(ClassDesc* cd, bool loading, const std::string& what, std::string* error) {
    if (cd == nullptr) {
        if (error) *error = "unknown map class " + what;
        return nullptr;
    }
    // A lookup by name can find a class of another kind, and this must be ruled out before the
    // untyped result of Create is cast to Texmap.
    if (cd->SuperClassID() != TEXMAP_CLASS_ID) {
        if (error) *error = "class " + what + " is not a texture map";
        return nullptr;
    }
    auto* m = static_cast<Texmap*>(cd->Create(loading ? TRUE : FALSE));
    if (m == nullptr && error) *error = "cannot create a map of class " + what;
    return m;
}
}  // namespace

Texmap* ClassDirectory::CreateTexmap(Class_ID id, bool loading, std::string* error) const {
    char buf[40];
    std::snprintf(buf, sizeof buf, "(0x%08X, 0x%08X)", static_cast<unsigned>(id.PartA()),
                  static_cast<unsigned>(id.PartB()));
    return Create(Find(TEXMAP_CLASS_ID, id), loading, buf, error);
}

Texmap* ClassDirectory::CreateTexmap(const std::string& name, bool loading,
                                     std::string* error) const {
    return Create(FindByName(name), loading, "\"" + name + "\"", error);
}

}  // namespace maxhost
