// "Did you mean ...?" for names the user typed: the closest of a list of
// known names, by edit distance with case and blanks ignored.
//
// Thread safety: pure functions.
#pragma once

#include <string>
#include <vector>

namespace patinova_maps {

// Up to `count` candidates closest to name (edit distance, case and blanks
// ignored; one containing the other counts as close from four letters on),
// best first; only candidates within reach of the name.
std::vector<std::string> closest_names(const std::string& name,
                                       const std::vector<std::string>& candidates, int count);

// "; did you mean A, B or C?" for the closest names, or "" when none is close.
std::string did_you_mean(const std::string& name, const std::vector<std::string>& candidates);

}  // namespace patinova_maps
