// The host's directory of plug-in classes: the built-in host maps and the
// classes of every loaded plug-in library, found by identity or internal name.
//
// Thread safety: main thread only.
#pragma once

#include <string>
#include <vector>

#include "max/class_desc2.h"
#include "max/texmap.h"

namespace maxhost {

class ClassDirectory {
  public:
    // A directory that already holds the host's built-in texture maps.
    ClassDirectory();

    void Add(ClassDesc* cd);
    void Remove(ClassDesc* cd);
    const std::vector<ClassDesc*>& Classes() const { return classes_; }

    // Null when unknown.
    ClassDesc* Find(SClass_ID super, Class_ID id) const;
    // By InternalName, else by ClassName; case ignored. Null when unknown.
    ClassDesc* FindByName(const std::string& name) const;

    // A new texture map of class id created as the host creates one for the
    // user (loading false: blocks and creation defaults) or for a scene load
    // (loading true: no blocks). Null with a text when the class is unknown,
    // not a texture map, or creation fails.
    Texmap* CreateTexmap(Class_ID id, bool loading, std::string* error) const;
    Texmap* CreateTexmap(const std::string& name, bool loading, std::string* error) const;

  private:
    std::vector<ClassDesc*> classes_;
};

}  // namespace maxhost
