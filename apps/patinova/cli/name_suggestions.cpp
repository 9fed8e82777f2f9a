/*
 * Ranks known names by how few edits separate them from a typed one and words the result as a
 * question. Both sides are folded before they are compared, but the candidate's own spelling is
 * what gets returned. An empty result means nothing was near enough, and the question is then an
 * empty string.
 */
#include "name_suggestions.h"

#include <algorithm>

#include "pv/text.h"

namespace patinova_maps {

namespace {

// Levenshtein distance in a single row: before pass i, row[j] is the cost of turning the first i -
// 1 letters of a into the first j of b.
std::size_t edit_distance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diag = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] is the diagonal neighbour of the next column, so it is kept before
            // being overwritten.
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return row[b.size()];
}

// Blanks left out and case folded: "Streak Ao Len" and "streakaolen" meet.
std::string folded(const std::string& s) {
    std::string out;
    for (char c : pv::lower(s))
        if (c != ' ' && c != '_' && c != '-') out += c;
    return out;
}

}  // namespace

std::vector<std::string> closest_names(const std::string& name,
                                       const std::vector<std::string>& candidates, int count) {
    const std::string n = folded(name);
    std::vector<std::pair<std::size_t, std::string>> scored;
    for (const std::string& c : candidates) {
        const std::string f = folded(c);
        std::size_t d = edit_distance(n, f);
        // One name inside the other ("offmap" in "FalloffMap"), when that is no
        // mere letter or two.
        const std::string& shorter = n.size() < f.size() ? n : f;
        const std::string& longer = n.size() < f.size() ? f : n;
        // "offmap" is 4 edits from "falloffmap", beyond its limit of 2; containment lowers that to
        // 1.
        if (shorter.size() >= 4 && longer.find(shorter) != std::string::npos)
            d = std::min<std::size_t>(d, 1);
        // Within reach: about a third of the name may be wrong.
        if (d <= std::max<std::size_t>(2, n.size() / 3)) scored.push_back({d, c});
    }
    // Stable, so equally distant names keep the order of the candidates.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (const auto& s : scored) {
        if (int(out.size()) == count) break;
        // A name listed twice among the candidates is offered once and does not use up count.
        if (std::find(out.begin(), out.end(), s.second) == out.end()) out.push_back(s.second);
    }
    return out;
}

std::string did_you_mean(const std::string& name, const std::vector<std::string>& candidates) {
    const std::vector<std::string> close = closest_names(name, candidates, 5);
    if (close.empty()) return std::string();
    std::string text = "; did you mean ";
    for (std::size_t i = 0; i < close.size(); ++i)
        text += (i == 0 ? "" : i + 1 == close.size() ? " or " : ", ") + close[i];
    return text + "?";
}

}  // namespace patinova_maps
