// Saving over a scene file keeps the text of what the save leaves alone:
// comments, order, blanks; the result always reads as the saved document.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pv/json_text.h"
#include "scene_layout.h"

namespace patinova_cli {
namespace {

// Checks how keep_scene_layout fits a saved scene into the text of an earlier file. This original
// has five top-level members, with comments and one-line values that a plain dump would lose. The
// first test edits its parsed form and looks for both the old text and the new values; the second
// passes originals that are not a JSON object.
const char* kOriginal = R"({
    // The facade, seen from the street.
    "unit": "cm",
    "image": {"width": 320, "height": 240},   /* small for tests */
    "camera": {"position": [0, 1900, 600], "look_at": [0, -100, 560]},
    // Both benches.
    "objects": [{"mesh": "builtin:facade"}],
    "parameters": {"Radius": "40"}
}
)";

nlohmann::ordered_json parse(const std::string& text) {
    nlohmann::ordered_json j;
    std::string why;
    // EXPECT rather than ASSERT, since ASSERT returns without a value and so works only in void
    // functions.
    EXPECT_TRUE(pv::parse_json_text(text, "test", &j, &why)) << why;
    return j;
}

TEST(SceneLayout, UnchangedMembersKeepTheirTextAndTheResultIsTheSavedDocument) {
    nlohmann::ordered_json base = parse(kOriginal);
    struct Case {
        const char* what;
        nlohmann::ordered_json saved;
        std::vector<const char*> kept;  // texts of the original still there
        std::vector<const char*> gone;
        // Counts top-level members only, so added ones do not raise it.
        int members;                    // members kept as they were
    };
    auto with = [&](auto change) {
        // Each case changes its own copy, so base stays equal to the original for the next one.
        nlohmann::ordered_json j = base;
        change(j);
        return j;
    };
    const Case cases[] = {
        {"a map added",
         with([](auto& j) { j["maps"] = {{{"class", "Patinova2"}}}; }),
         {"// The facade, seen from the street.", "/* small for tests */", "// Both benches.",
          "\"image\": {\"width\": 320, \"height\": 240},"},
         {},
         5},
        {"an object's ID and the map",
         with([](auto& j) {
             // One new key inside objects makes that whole member count as changed: 5 - 1 = 4, and
             // the added maps is not counted.
             j["objects"][0]["label"] = 7;
             j["maps"] = nlohmann::ordered_json::array();
         }),
         {"// The facade, seen from the street.", "/* small for tests */"},
         {},
         4},
        {"the parameters cleared",
         with([](auto& j) { j.erase("parameters"); }),
         {"// Both benches.", "\"objects\": [{\"mesh\": \"builtin:facade\"}]"},
         {"Radius"},
         4},
        {"the first member dropped",
         with([](auto& j) { j.erase("unit"); }),
         {"/* small for tests */"},
         {"\"unit\""},
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out;
        int kept = -1;
        // dump(2) spreads objects over several lines, so a one-line value found in out must come
        // from the original.
        ASSERT_TRUE(keep_scene_layout(kOriginal, c.saved.dump(2), &out, &kept)) << out;
        // ordered_json compares objects in member order, so this checks the order too.
        EXPECT_EQ(parse(out), c.saved) << out;
        EXPECT_EQ(kept, c.members);
        for (const char* t : c.kept) EXPECT_NE(out.find(t), std::string::npos) << t << "\n" << out;
        for (const char* t : c.gone) EXPECT_EQ(out.find(t), std::string::npos) << t << "\n" << out;
    }
}

TEST(SceneLayout, TextItCannotTakeApartIsLeftAsSaved) {
    const std::string saved = R"({"unit": "cm", "maps": []})";
    for (const char* original : {"[1, 2]", "{\"unit\": ", "not json", ""}) {
        SCOPED_TRACE(original);
        std::string out;
        int kept = -1;
        EXPECT_FALSE(keep_scene_layout(original, saved, &out, &kept));
        // Even on false, out must hold the saved text byte for byte, and kept must be overwritten
        // with 0.
        EXPECT_EQ(out, saved);
        EXPECT_EQ(kept, 0);
    }
}

}  // namespace
}  // namespace patinova_cli
