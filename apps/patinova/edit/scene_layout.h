// Keeping a scene file's own text where a save leaves it unchanged: the
// members of the top-level object whose values the save does not change
// keep their text, comments and layout; changed members get the saved value
// in its place, members the save drops are taken out and new ones are added
// at the end. The result is checked: it must read back as exactly the saved
// document, or the saved text is used as it is.
//
// Thread safety: pure functions.
#pragma once

#include <string>

namespace patinova_cli {

// original: the text of the scene file the editor opened; saved: the text
// the scene's save wrote. *out: the saved document in the original's layout
// where it can be kept. False (and *out the saved text) when the original
// cannot be taken apart (not one object) or the result would differ from
// the saved document; *kept says how many members kept their text.
bool keep_scene_layout(const std::string& original, const std::string& saved, std::string* out,
                       int* kept);

}  // namespace patinova_cli
