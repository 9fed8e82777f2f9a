#include "pv/json_text.h"

#include <string>

#include <gtest/gtest.h>

namespace {

std::string nest(int levels) {
    return std::string(std::size_t(levels), '[') + std::string(std::size_t(levels), ']');
}

// Every fault of user JSON is one "name:line:column: invalid JSON: ..." text;
// nesting is counted outside strings only.
TEST(JsonText, FaultsAreOneMessageWithPlaceAndDepthIsLimited) {
    const int limit = pv::kJsonDepthLimit;
    const struct {
        std::string text;
        bool ok;
        std::string expect;  // part of the message
    } cases[] = {
        {R"({"a": [1, 2, {"b": "c"}]})", true, ""},
        {nest(limit), true, ""},
        {"[\"" + std::string(1000, '[') + "\"]", true, ""},  // brackets in a string
        {"[\"\\\"[[[\"]", true, ""},                         // escaped quote in a string
        {nest(limit + 1), false,
         "s.json:1:" + std::to_string(limit + 1) + ": invalid JSON: nested"},
        {nest(100000), false, "nested deeper than"},
        {"{\n  \"fov\": 1e400\n}", false, "s.json:2:"},
        {"{\"fov\": -1e400}", false, "number overflow"},
        {"{\n  \"a\": [1,\n}", false, "s.json:3:1: invalid JSON: syntax error"},
        {"", false, "s.json:1:1: invalid JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        nlohmann::json j;
        std::string err;
        EXPECT_EQ(pv::parse_json_text(c.text, "s.json", &j, &err), c.ok) << err;
        if (!c.ok) {
            EXPECT_NE(err.find(c.expect), std::string::npos) << err;
            EXPECT_TRUE(j.is_null());
            EXPECT_LT(err.size(), 300u);
        }
    }
}

}  // namespace
