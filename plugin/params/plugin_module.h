// Library-wide state of the plug-in: its module handle (stored by the library
// entry, plugin/core/lib_entry.cpp) and the string lookup helper with its one
// shared text buffer.
//
// Thread safety: main thread only. The text buffer is shared by every lookup
// and not protected; each lookup overwrites the previous text, so callers
// copy or use the text before the next lookup.
#pragma once

#include <string>

#include "max/max_types.h"
#include "win/win_dll_entry.h"

namespace patinova {

// The module handle stored at process attach; null before.
HINSTANCE ModuleHandle();

// String-table entry id in the shared 256-byte buffer; null when the module
// handle is not known or the entry is missing or empty.
const MCHAR* GetString(int id);

// Empty text when the entry is missing, for operations that must answer a text.
inline const MCHAR* GetStringOrEmpty(int id) {
    const MCHAR* s = GetString(id);
    return s != nullptr ? s : "";
}

// The entry as a text of its own (empty when missing), which the next lookup
// does not overwrite.
inline std::string GetStringCopy(int id) {
    return GetStringOrEmpty(id);
}

namespace internal {
// Stores the module handle; called by the library entry at process attach.
void SetModuleHandle(HINSTANCE h);
}  // namespace internal

}  // namespace patinova
