// "Add Object IDs Now": gives every object of the scene whose object ID is 0
// its 1-based position in the scene's list of objects; objects with another
// ID keep it. Where the host has a script engine the pass is the script
// below, handed over as it stands; otherwise it runs directly on the
// host's scene nodes with the same effect.
//
// Thread safety: main thread only; blocks it until the pass is done.
#pragma once

namespace patinova {

// The script handed to the host's script engine: three lines joined by line
// feeds.
extern const char* const kObjectIdScript;

// Runs the pass (script or scene nodes). The script's failure is not
// reported.
void AddObjectIDs();

}  // namespace patinova
