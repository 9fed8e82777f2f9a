// The three ini buttons of the main rollout, without the user interface:
// each runs its steps on the defaults file "patinova.ini" in the plug-in
// configuration directory and answers with the string-table entries of the
// confirmation and caption of the message box that follows it.
//
//   OnSaveCustomPreset  "Save Custom Preset": main keys into "MAINPRESET"
//   OnSaveDefaults      "Save Defaults": "Dummy" 0, main keys into
//                       "MAINDEFAULTS", colours and samples into "TOPDEFAULTS"
//   OnResetDefaults     "Reset Defaults": "Dummy" 1 (saved values stay in
//                       the file and are no longer applied)
//
// The configuration directory is created when it does not exist. A save is
// atomic as a whole: the keys are written one by one into a working copy of
// the file, which replaces the file in one rename once every key is in it.
// When a key cannot be written the answer says so (ok false, an error naming
// the file) instead of confirming, and the previous file stays as it was.
//
// Thread safety: main thread only.
#pragma once

#include <string>

#include "max/interval.h"
#include "max/max_types.h"

class IParamBlock2;

namespace patinova {

struct IniButtonResult {
    bool ok = false;
    StringResID message = 0;  // confirmation, when ok
    StringResID caption = 0;  // caption of the message box, in either case
    std::string error;        // what failed, when not ok
};

IniButtonResult OnSaveCustomPreset(IParamBlock2* block, TimeValue t);
IniButtonResult OnSaveDefaults(IParamBlock2* block, TimeValue t);
IniButtonResult OnResetDefaults();

}  // namespace patinova
