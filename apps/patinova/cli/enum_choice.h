// Options whose value is one word of a fixed set, parsed once into an enum at
// the edge of the program: --renderer, --shading, --colorspace.
//
//   option->transform(enum_choice<RendererKind>({{"vray", RendererKind::vray}, ...}));
//
// A word of the set becomes the enum's number, which CLI11 stores into the
// option's enum variable; any other word is refused as CLI::IsMember refuses
// it ("--renderer: opengl not in {vray,mentalray,scanline}"), and the usage
// shows the set in the same way.
//
// Thread safety: the validator is a pure function of its table.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

namespace patinova_cli {

template <class Enum>
CLI::Validator enum_choice(std::vector<std::pair<std::string, Enum>> names) {
    std::string set;
    for (const auto& n : names) set += (set.empty() ? "" : ",") + n.first;
    set = "{" + set + "}";
    return CLI::Validator(
        [names, set](std::string& word) {
            for (const auto& n : names)
                if (n.first == word) {
                    word = std::to_string(static_cast<long long>(n.second));
                    return std::string();
                }
            return word + " not in " + set;
        },
        set);
}

}  // namespace patinova_cli
