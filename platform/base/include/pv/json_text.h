// Parsing JSON text that comes from users (scene files, saved scenes,
// parameter texts) without letting any reader exception escape.
//
// Comments (// and /* */) are allowed. Every fault, including numbers beyond the double range ("1e400") and
// nesting deeper than kJsonDepthLimit, becomes one message of the form
// "<name>:<line>:<column>: invalid JSON: <what>". The depth is checked by a
// linear scan before the parser runs, so deeply nested text can exhaust
// neither the stack of the parser nor that of a later re-serialisation.
//
// Header only: the JSON type is the caller's (nlohmann::json or
// nlohmann::ordered_json).
//
// Thread safety: pure functions only.
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace pv {

// Deepest nesting of arrays and objects accepted; real scenes use fewer than 20.
inline constexpr int kJsonDepthLimit = 128;

// 1-based line and column of the byte at `offset` in text.
inline void json_line_and_column(const std::string& text, std::size_t offset, int* line,
                                 int* column) {
    *line = 1;
    *column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++*line;
            *column = 1;
        } else {
            ++*column;
        }
    }
}

// Offset of the first bracket that opens level max_depth + 1, or npos. Text
// inside strings (escapes included) and comments is skipped.
inline std::size_t json_too_deep_at(const std::string& text, int max_depth) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            const std::size_t e = text.find('\n', i);
            if (e == std::string::npos) break;
            i = e;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const std::size_t e = text.find("*/", i + 2);
            if (e == std::string::npos) break;
            i = e + 1;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth) return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return std::string::npos;
}

namespace json_detail {

// The library's tree builder, with the position and text of the first fault kept.
template <class Json>
class DomParser : public nlohmann::detail::json_sax_dom_parser<Json> {
  public:
    explicit DomParser(Json& root) : nlohmann::detail::json_sax_dom_parser<Json>(root, false) {}
    template <class Exception>
    bool parse_error(std::size_t position, const std::string&, const Exception& ex) {
        failed = true;
        this->position = position;
        what = ex.what();
        return false;
    }
    bool failed = false;
    std::size_t position = 0;
    std::string what;
};

// "[json.exception.parse_error.101] parse error at line 1, column 2: syntax
// error ..." -> "syntax error ..."; "[json.exception.out_of_range.406] number
// overflow parsing '1e400'" -> "number overflow parsing '1e400'".
inline std::string short_reason(std::string what) {
    if (what.rfind("[json.exception.", 0) == 0) {
        const std::size_t close = what.find("] ");
        if (close != std::string::npos) what = what.substr(close + 2);
    }
    if (what.rfind("parse error", 0) == 0) {
        const std::size_t colon = what.find(": ");
        if (colon != std::string::npos) what = what.substr(colon + 2);
    }
    return what;
}

}  // namespace json_detail

// Parses text into *out. False with "<name>:<line>:<column>: invalid JSON:
// ..." in *error on any fault; *out is then null.
template <class Json>
bool parse_json_text(const std::string& text, const std::string& name, Json* out,
                     std::string* error, int max_depth = kJsonDepthLimit) {
    *out = Json();
    auto fail = [&](std::size_t offset, const std::string& why) {
        *out = Json();
        int line, column;
        json_line_and_column(text, offset, &line, &column);
        if (error)
            *error = name + ":" + std::to_string(line) + ":" + std::to_string(column) +
                     ": invalid JSON: " + why;
        return false;
    };
    const std::size_t deep = json_too_deep_at(text, max_depth);
    if (deep != std::string::npos)
        return fail(deep, "nested deeper than " + std::to_string(max_depth) + " levels");
    try {
        Json root;
        json_detail::DomParser<Json> sax(root);
        // Comments (// and /* */) are allowed, as hand-written scenes use them.
        const bool ok = Json::sax_parse(text, &sax, nlohmann::detail::input_format_t::json, true,
                                        true);
        if (!ok || sax.failed) {
            // The parser reports the byte after the fault.
            const std::size_t at = sax.position > 0 ? sax.position - 1 : 0;
            return fail(at,
                        json_detail::short_reason(sax.what.empty() ? "syntax error" : sax.what));
        }
        *out = std::move(root);
        return true;
    } catch (const std::exception& e) {
        // Not expected from the parser; kept so that no reader exception escapes.
        return fail(0, json_detail::short_reason(e.what()));
    }
}

}  // namespace pv
