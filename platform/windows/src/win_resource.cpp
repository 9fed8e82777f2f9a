/*
 * Serves strings and dialogs from a resource table that the module itself exports:
 * GetResourceTable finds the export by name and calls it, and both lookups scan the returned
 * arrays, where the first matching id wins.
 */
#include "win/win_resource.h"

#include <cstring>

const PvResourceTable* GetResourceTable(HINSTANCE module) {
    if (module == nullptr) return nullptr;
    auto fn = reinterpret_cast<PvResourceTableFn>(GetProcAddress(module, PV_RESOURCE_TABLE_EXPORT));
    return fn != nullptr ? fn() : nullptr;
}

int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    // Emptied before the lookup, so a missing table or id leaves an empty string beside the 0
    // result.
    buffer[0] = '\0';
    const PvResourceTable* table = GetResourceTable(module);
    if (table == nullptr || table->strings == nullptr) return 0;
    for (int i = 0; i < table->numStrings; ++i) {
        if (table->strings[i].id != id) continue;
        const char* text = table->strings[i].text;
        if (text == nullptr) return 0;
        std::size_t n = std::strlen(text);
        // size includes the terminator: with size 5, "Hello" is stored as "Hell" and 4 is
        // returned.
        if (n > static_cast<std::size_t>(size - 1)) n = static_cast<std::size_t>(size - 1);
        std::memcpy(buffer, text, n);
        buffer[n] = '\0';
        return static_cast<int>(n);
    }
    return 0;
}

const PvDialogResource* FindDialogResource(HINSTANCE module, UINT id) {
    const PvResourceTable* table = GetResourceTable(module);
    if (table == nullptr || table->dialogs == nullptr) return nullptr;
    for (int i = 0; i < table->numDialogs; ++i)
        if (table->dialogs[i].id == id) return &table->dialogs[i];
    return nullptr;
}
