// Resources of a module: string tables, bitmaps and dialog templates.
//
// A module publishes its resources by exporting, with C linkage, the tables
// below; LoadStringA, LoadBitmapA and CreateDialogFromResource find them in
// the module by name. This replaces the resource section of a Windows module.
//
// Thread safety: the tables are constant; lookups are safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "win/win_module.h"
#include "win/win_types.h"

struct PvStringResource {
    UINT id;
    const char* text;
};

// A bitmap given as plain pixels.
struct PvBitmapResource {
    UINT id;
    int width;
    int height;
    const std::uint8_t* bgr;  // width * height * 3 bytes, rows top to bottom
};

// A bitmap given as a device-independent bitmap as a resource file stores
// it: a 40-byte BITMAPINFOHEADER followed by the pixel rows (no file header).
// 24 and 32 bits per pixel, uncompressed, bottom-up or top-down.
struct PvDibResource {
    UINT id;
    const std::uint8_t* dib;
    std::size_t size;  // bytes of header and rows
};

// One control of a dialog template, in dialog units. cls is the window class
// ("STATIC", "BUTTON", "COMBOBOX", "EDIT", or a class of the host's custom
// controls); style holds the WS_ and class styles (win_window.h). A control
// without WS_VISIBLE is hidden, with WS_DISABLED greyed.
struct PvDialogItem {
    int id;  // IDC_STATIC (-1) for labels nobody addresses
    const char* cls;
    const char* text;
    DWORD style;
    short x, y, cx, cy;
};

// A dialog template: its size in dialog units, its font and its controls in
// tab order.
struct PvDialogResource {
    UINT id;
    short cx, cy;
    const char* font;
    short pointSize;
    const PvDialogItem* items;
    int numItems;
};

struct PvResourceTable {
    const PvStringResource* strings;
    int numStrings;
    const PvBitmapResource* bitmaps;
    int numBitmaps;
    const PvDibResource* dibs;
    int numDibs;
    const PvDialogResource* dialogs;
    int numDialogs;
};

// The tables are read across the module boundary: plain records only.
static_assert(std::is_standard_layout<PvDialogItem>::value &&
                  std::is_trivially_copyable<PvDialogItem>::value,
              "dialog items are plain records");
static_assert(std::is_standard_layout<PvDialogResource>::value &&
                  std::is_standard_layout<PvDibResource>::value &&
                  std::is_standard_layout<PvResourceTable>::value,
              "resource tables are plain records");
static_assert(sizeof(PvDialogItem) == 40, "id, class, text, style and four shorts");

// Name of the exported function returning the module's PvResourceTable*.
#define PV_RESOURCE_TABLE_EXPORT "PvResourceTable"
typedef const PvResourceTable* (*PvResourceTableFn)();

// The module's resource table; null when it publishes none.
const PvResourceTable* GetResourceTable(HINSTANCE module);

// Copies string id of module into buffer (at most size - 1 characters and a
// terminator); returns the number of characters copied, 0 when the module,
// the table or the entry is missing or the entry is empty.
int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int size);

// Dialog template id of module; null when missing.
const PvDialogResource* FindDialogResource(HINSTANCE module, UINT id);
