// Loading a plug-in library the way the host does: the platform's dynamic
// loader opens the file, the four exports are bound by name, the SDK version
// word is checked, and the class descriptors are fetched.
//
// Objects created through a library's descriptors must be deleted before the
// library is unloaded (their code lives in it).
//
// Thread safety: main thread only.
#pragma once

#include <string>
#include <vector>

#include "max/class_desc2.h"
#include "win/win_module.h"

namespace maxhost {

class PluginLibrary {
  public:
    PluginLibrary() = default;
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // Loads path and binds LibDescription, LibNumberClasses, LibClassDesc and
    // LibVersion. False with a text naming the file and what is wrong when the
    // file cannot be loaded, an export is missing, the version word is not
    // this host's (release 14000, API 38) or LibClassDesc(0) is null.
    bool Load(const std::string& path, std::string* error);
    void Unload();
    bool IsLoaded() const { return module_ != nullptr; }

    const std::string& Path() const { return path_; }
    HMODULE Module() const { return module_; }
    // The library's own answers (the exports called again each time).
    const char* Description() const;
    int NumberClasses() const;
    ClassDesc* ClassDescAt(int i) const;
    ULONG Version() const;

    // The descriptors fetched at load (LibClassDesc(0 .. n-1)).
    const std::vector<ClassDesc*>& Classes() const { return classes_; }

  private:
    typedef const char* (*LibDescriptionFn)();
    typedef int (*LibNumberClassesFn)();
    typedef ClassDesc* (*LibClassDescFn)(int);
    typedef ULONG (*LibVersionFn)();

    std::string path_;
    HMODULE module_ = nullptr;
    LibDescriptionFn description_ = nullptr;
    LibNumberClassesFn numberClasses_ = nullptr;
    LibClassDescFn classDesc_ = nullptr;
    LibVersionFn version_ = nullptr;
    std::vector<ClassDesc*> classes_;
};

}  // namespace maxhost
