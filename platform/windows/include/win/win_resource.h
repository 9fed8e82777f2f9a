// Resources of a module: string tables and bitmaps.
//
// A module publishes its resources by exporting, with C linkage, the tables
// below; LoadStringA and LoadBitmapA find them in the module by name. This
// replaces the resource section of a Windows module.
//
// Thread safety: the tables are constant; lookups are safe from any thread.
#pragma once

#include <cstdint>

#include "win/win_module.h"
#include "win/win_types.h"

struct PvStringResource {
    UINT id;
    const char* text;
};

struct PvBitmapResource {
    UINT id;
    int width;
    int height;
    const std::uint8_t* bgr;  // width * height * 3 bytes, rows top to bottom
};

struct PvResourceTable {
    const PvStringResource* strings;
    int numStrings;
    const PvBitmapResource* bitmaps;
    int numBitmaps;
};

// Name of the exported function returning the module's PvResourceTable*.
#define PV_RESOURCE_TABLE_EXPORT "PvResourceTable"
typedef const PvResourceTable* (*PvResourceTableFn)();

// Copies string id of module into buffer (at most size - 1 characters and a
// terminator); returns the number of characters copied, 0 when the module,
// the table or the entry is missing or the entry is empty.
int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int size);
