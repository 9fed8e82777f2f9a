/*
 * Writes a saved scene back into the user's own text, so that comments, blanks and member order
 * survive where nothing changed. Both texts are parsed to compare their top-level members, while a
 * small scanner finds the byte range of each member in the original. Changed values are replaced,
 * dropped members cut out and new ones appended, and the result is parsed again and compared with
 * the saved scene. If a step fails, the caller gets the plain saved text.
 */
#include "scene_layout.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "pv/json_text.h"

namespace patinova_cli {

namespace {

using ojson = nlohmann::ordered_json;

// One member of the top-level object as it stands in the text.
struct Member {
    std::string key;
    std::size_t begin = 0;       // the key's opening quote
    std::size_t valueBegin = 0;  // the value's first byte
    std::size_t valueEnd = 0;    // one past its last
};

// A cursor over t, which it refers to without copying. It finds where values end but does not
// validate them; keep_scene_layout has parsed the text before it is scanned.
struct Scanner {
    const std::string& t;
    std::size_t i = 0;

    // Blanks and comments.
    void skip() {
        while (i < t.size()) {
            const char c = t[i];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++i;
            } else if (c == '/' && i + 1 < t.size() && t[i + 1] == '/') {
                const std::size_t e = t.find('\n', i);
                i = e == std::string::npos ? t.size() : e + 1;
            } else if (c == '/' && i + 1 < t.size() && t[i + 1] == '*') {
                // The search starts behind the opening mark, so the star in it cannot also close
                // the comment. An unclosed comment runs to the end of the text.
                const std::size_t e = t.find("*/", i + 2);
                i = e == std::string::npos ? t.size() : e + 2;
            } else {
                return;
            }
        }
    }
    // Leaves i just behind the closing quote, or returns false when there is none. A backslash
    // skips the character after it, so the inner quote in "a\"b" does not end the string.
    bool string() {  // at the opening quote
        for (++i; i < t.size(); ++i) {
            if (t[i] == '\\') {
                ++i;
            } else if (t[i] == '"') {
                ++i;
                return true;
            }
        }
        return false;
    }
    bool value() {
        if (i >= t.size()) return false;
        if (t[i] == '"') return string();
        if (t[i] != '{' && t[i] != '[') {
            // A number or word ends at a separator, a blank or a slash, the last because a comment
            // may follow it directly.
            while (i < t.size() && t[i] != ',' && t[i] != '}' && t[i] != ']' && t[i] != ' ' &&
                   t[i] != '\t' && t[i] != '\n' && t[i] != '\r' && t[i] != '/')
                ++i;
            return true;
        }
        int depth = 0;
        while (i < t.size()) {
            const char c = t[i];
            // Strings and comments are stepped over whole, so brackets inside them do not count:
            // in [1, "]"] the depth goes to 1 and returns to 0 only at the last bracket.
            if (c == '"') {
                if (!string()) return false;
                continue;
            }
            if (c == '/' && i + 1 < t.size() && (t[i + 1] == '/' || t[i + 1] == '*')) {
                skip();
                continue;
            }
            ++i;
            if (c == '{' || c == '[') ++depth;
            if ((c == '}' || c == ']') && --depth == 0) return true;
        }
        return false;
    }
};

// Lists the top-level members in text order and sets *close to the offset of the closing brace.
// Nested objects are passed over as single values.
bool members(const std::string& text, std::vector<Member>* out, std::size_t* close) {
    Scanner s{text};
    s.skip();
    if (s.i >= text.size() || text[s.i] != '{') return false;
    ++s.i;
    for (;;) {
        s.skip();
        if (s.i < text.size() && text[s.i] == '}') {
            *close = s.i;
            return true;
        }
        if (s.i >= text.size() || text[s.i] != '"') return false;
        Member m;
        m.begin = s.i;
        if (!s.string()) return false;
        ojson key;
        std::string why;
        // The key is decoded by the JSON parser, so one written with escapes still matches the
        // same key in the parsed documents.
        if (!pv::parse_json_text(text.substr(m.begin, s.i - m.begin), "key", &key, &why) ||
            !key.is_string())
            return false;
        m.key = key.get<std::string>();
        s.skip();
        if (s.i >= text.size() || text[s.i] != ':') return false;
        ++s.i;
        s.skip();
        m.valueBegin = s.i;
        if (!s.value()) return false;
        m.valueEnd = s.i;
        out->push_back(std::move(m));
        s.skip();
        // The comma is optional here, so one before the closing brace is passed over too.
        if (s.i < text.size() && text[s.i] == ',') ++s.i;
    }
}

// The blanks a line starts with, for the line that holds offset at.
std::string indent_at(const std::string& text, std::size_t at) {
    // On the first line there is no newline before at, and the line starts at 0.
    const std::size_t line = text.rfind('\n', at);
    const std::size_t from = line == std::string::npos ? 0 : line + 1;
    std::size_t e = from;
    while (e < text.size() && (text[e] == ' ' || text[e] == '\t')) ++e;
    return text.substr(from, e - from);
}

// The value as the saver writes it, its later lines indented as its key.
std::string value_text(const ojson& v, const std::string& indent) {
    std::string s = v.dump(2);
    std::string out;
    for (char c : s) {
        out += c;
        if (c == '\n') out += indent;
    }
    return out;
}

}  // namespace

// *out and *kept are set first, so on false the caller already holds the saved text and a count of
// 0. out must not be the same string as original, which is read after that.
bool keep_scene_layout(const std::string& original, const std::string& saved, std::string* out,
                       int* kept) {
    *out = saved;
    *kept = 0;
    ojson before, after;
    std::string why;
    if (!pv::parse_json_text(original, "scene", &before, &why) ||
        !pv::parse_json_text(saved, "saved", &after, &why) || !before.is_object() ||
        !after.is_object())
        return false;
    std::vector<Member> ms;
    std::size_t close = 0;
    if (!members(original, &ms, &close)) return false;

    // Edits from the end backwards, so earlier offsets stay valid.
    std::string text = original;
    int same = 0;
    for (std::size_t k = ms.size(); k-- > 0;) {
        const Member& m = ms[k];
        if (!after.contains(m.key)) {
            // From the end of the value before (or the brace) to this one's end.
            const std::size_t from = k > 0 ? ms[k - 1].valueEnd : original.find('{') + 1;
            // A member that is not the first goes together with the comma before it: cutting b
            // from {"a": 1, "b": 2, "c": 3} leaves {"a": 1, "c": 3}. The first has no comma before
            // it, so the cut runs up to the next key instead.
            const std::size_t to = k > 0 ? m.valueEnd
                                         : (k + 1 < ms.size() ? ms[k + 1].begin : m.valueEnd);
            text.erase(from, to - from);
            continue;
        }
        // Values are compared as parsed, so a difference in blanks or comments alone keeps the
        // original text.
        if (before.contains(m.key) && before[m.key] == after[m.key]) {
            ++same;
            continue;
        }
        // Only the value is replaced; the key and the text around it stay, but comments inside the
        // old value go with it.
        text.replace(m.valueBegin, m.valueEnd - m.valueBegin,
                     value_text(after[m.key], indent_at(original, m.begin)));
    }
    // Members the save adds, after the last one.
    std::string added;
    const std::string indent = ms.empty() ? std::string("  ") : indent_at(original, ms[0].begin);
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (before.contains(it.key())) continue;
        // Each addition begins with a comma, to be placed directly behind an existing value.
        added += ",\n" + indent + ojson(it.key()).dump() + ": " + value_text(it.value(), indent);
    }
    if (!added.empty()) {
        // The edits above have moved the offsets, so the text is scanned again to find the last
        // remaining value.
        std::vector<Member> now;
        std::size_t end = 0;
        if (!members(text, &now, &end)) return false;
        if (now.empty()) {
            // With no member left, the leading comma is dropped and a newline puts the closing
            // brace on its own line.
            text.insert(end, added.substr(1) + "\n");
        } else {
            text.insert(now.back().valueEnd, added);
        }
    }
    ojson check;
    // The last guard for all edits by offset: a text that does not parse back to the saved scene
    // is thrown away.
    if (!pv::parse_json_text(text, "result", &check, &why) || check != after) return false;
    *out = std::move(text);
    *kept = same;
    return true;
}

}  // namespace patinova_cli
