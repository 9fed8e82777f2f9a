// A table of functions in a shared library, loaded on first use: programs
// that never call into the library do not map it or bind its dependencies
// (the image library, the farm's tile files).
//
// The library is looked for by name first (the run path of the program or
// library), then beside the module that holds `anchor` (an address in the
// caller's own module) and in the lib folder next to that module's bin
// folder. Its entry point, `extern "C" const Table* <entry>()`, returns the
// table, whose `version` member must equal the caller's. The library stays
// loaded for the rest of the process.
//
// Messages: "cannot load <shown>: <reason>" and "<shown> does not match this
// program", where `shown` names the library as the caller wants it read.
//
// Thread safety: ModuleTable::get may be called from any thread; the library
// is loaded once.
#pragma once

#include <mutex>
#include <string>

namespace pv {

// The untyped step: the entry point's result, or null with *error.
const void* load_module_entry(const char* library, const char* entry, const void* anchor,
                              const std::string& shown, std::string* error);

template <class Table>
class ModuleTable {
  public:
    ModuleTable(const char* library, const char* entry, int version, const void* anchor,
                std::string shown)
        : library_(library), entry_(entry), version_(version), anchor_(anchor),
          shown_(std::move(shown)) {}

    // The table, or null with the reason in *error (when error is not null).
    const Table* get(std::string* error) {
        std::call_once(once_, [this] {
            table_ = static_cast<const Table*>(
                load_module_entry(library_, entry_, anchor_, shown_, &error_));
            if (table_ != nullptr && table_->version != version_) {
                table_ = nullptr;
                error_ = shown_ + " does not match this program";
            }
        });
        if (table_ == nullptr && error != nullptr) *error = error_;
        return table_;
    }

  private:
    const char* library_;
    const char* entry_;
    int version_;
    const void* anchor_;
    std::string shown_;
    std::once_flag once_;
    const Table* table_ = nullptr;
    std::string error_;
};

}  // namespace pv
