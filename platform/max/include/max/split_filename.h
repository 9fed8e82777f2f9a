// Splits a file name into folder, name and extension.
//
// Thread safety: pure function.
#pragma once

#include "max/max_types.h"

// Any output may be null. path gets the folder with its trailing separator
// ("/" or "\\"), file the name without extension, ext the extension with its
// leading dot ("" when none).
void SplitFilename(const MSTR& name, MSTR* path, MSTR* file, MSTR* ext);
