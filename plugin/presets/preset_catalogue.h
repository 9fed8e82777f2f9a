// The built-in catalogue of main presets: the 41 entries of the preset list
// of the main rollout (item list of PatinovaPresets), each with its name,
// help text, picture, preset file and the values it sets.
//
// Choosing an entry sets 49 parameters (the main key table without the two
// slope degrees) to the entry's built-in values and PatinovaPresets to its
// index, then lets the entry's optional preset file "patinova-preset-NN.ini"
// (section "MAINPRESET", in the plug-in configuration directory) override any
// key of the main key table. Entry 21 ("Custom") sets no built-in values: it
// reads its preset file, then the "MAINPRESET" section of patinova.ini that
// "Save Custom Preset" writes, so it loads the saved custom preset; entry 31
// is the separator line and sets nothing.
//
// Thread safety: the catalogue is constant data; applying runs on the main
// thread (it writes the parameter block and switches the locale).
#pragma once

#include "max/interval.h"
#include "max/max_types.h"

class IParamBlock2;

namespace patinova {

constexpr int kMainPresetCount = 41;
constexpr int kCustomPresetIndex = 21;
constexpr int kSeparatorPresetIndex = 31;

// Names and help texts are entries of the plug-in's string table; the
// preset list shows the names, the main rollout's help panel the help texts.
struct MainPresetInfo {
    StringResID name_string;  // string-table entry of the name (list item text)
    const char* file;         // preset file name; nullptr for the separator
    StringResID picture;      // bitmap resource of the preview picture
    StringResID help_string;  // string-table entry of the help text
};

// The entry at index 0 .. 40; nullptr outside.
const MainPresetInfo* GetMainPresetInfo(int index);

// Applies entry index (0 .. 40) to block at time t; nothing for an index
// outside the list. Lengths given in centimetres are converted into system
// units through the host's unit services ("1cm").
void ApplyMainPreset(int index, IParamBlock2* block, TimeValue t);

// What picking an entry in the list does: the list stores the index in
// PatinovaPresets (for every entry, the separator included), then the entry
// is applied.
void SelectMainPreset(int index, IParamBlock2* block, TimeValue t);

}  // namespace patinova
