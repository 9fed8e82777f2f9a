// The plug-in's string table (string resources by number).
//
// Thread safety: constant data.
#pragma once

#include "win/win_resource.h"

namespace patinova {

const PvStringResource* StringTable();
int StringTableSize();

// Text of the heading line that separates the two groups of main presets
// (item 31 of the preset list).
constexpr int kIdsPresetSeparator = 399;

// Confirmations of the main rollout's three ini buttons and their captions.
constexpr int kIdsCustomPresetSaved = 400;
constexpr int kIdsCustomPresetCaption = 401;
constexpr int kIdsDefaultsSaved = 402;
constexpr int kIdsDefaultsCaption = 403;
constexpr int kIdsDefaultsReset = 404;

// Help text panel note for a negative spread.
constexpr int kIdsNegativeSpreadNote = 405;

// The object-ID button of the streak style rollout: caption, confirmation
// and the closing message.
constexpr int kIdsObjectIdCaption = 406;
constexpr int kIdsObjectIdConfirm = 407;
constexpr int kIdsObjectIdDone = 408;

}  // namespace patinova
