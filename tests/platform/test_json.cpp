#include <gtest/gtest.h>

#include "platform/Json.h"

namespace tr {
namespace {

TEST(JsonParse, AcceptsWholeTextsOnly) {
    struct Case { const char* text; bool ok; };
    const Case cases[] = {
        {R"([{"Kind":"iPadModel","Data":"iPad13"}])", true},
        {"null", true},
        {"\"JP\"", true},
        {"  {\"a\": [1, 2.5, \"x\", null]}  ", true},
        {"", false},
        {"   ", false},
        {"[1, 2", false},
        {"{\"a\": 1} trailing", false},
        {"{'a': 1}", false},
        {"JP", false},
        {"1e400", false},           // beyond double
        {"[1] // comment", false},
        {"\"\xff\xfe\"", false},    // ill-formed UTF-8 inside a string
        {"\"\xc3\"", false},        // cut-off UTF-8 sequence
        {"\"\xe3\x81\x82\"", true}, // well-formed Japanese
    };
    for (const auto& c : cases) {
        std::string error;
        auto j = parseJson(c.text, &error);
        EXPECT_EQ(j.has_value(), c.ok) << "input: " << c.text;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << "input: " << c.text;
        }
    }
}

// A tree that deep could be parsed but not copied or printed (both recurse): past the limit
// it is refused with a reason, or with cutTooDeep kept as a marker in its place.
TEST(JsonParse, DeepNestingFailsAsData) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    std::string error;
    EXPECT_FALSE(parseJson(deep, &error).has_value());
    EXPECT_EQ(error, "nested deeper than 256 levels");
    EXPECT_FALSE(parseJson(std::string(100000, '[')).has_value());
    EXPECT_TRUE(parseJson(std::string(256, '[') + std::string(256, ']')).has_value());
    EXPECT_FALSE(parseJson(std::string(257, '[') + std::string(257, ']')).has_value());

    JsonLimits cut;
    cut.maxDepth = 2;
    cut.cutTooDeep = true;
    auto j = parseJson(R"({"a": [1, [2, [3]], {"b": {}}], "c": 4})", &error, cut);
    ASSERT_TRUE(j) << error;
    EXPECT_EQ(*j, Json::parse(R"j({"a": [1, "(nested too deep)", "(nested too deep)"], "c": 4})j"));
    auto bomb = parseJson("{\"k\": " + deep + ", \"n\": 5}", &error, cut);
    ASSERT_TRUE(bomb) << error;
    EXPECT_EQ((*bomb)["k"], Json::array({kJsonTooDeep}));
    EXPECT_EQ((*bomb)["n"], 5);
    EXPECT_EQ(jsonDepth(*bomb), 2);
}

TEST(JsonParse, NumbersPastADoubleCanBeKeptAsMarkers) {
    JsonLimits keep;
    keep.keepHugeNumbers = true;
    struct Case { const char* text; const char* kept; };
    const Case cases[] = {
        {"[1e400]", R"([{"number out of range": "1e400"}])"},
        {"[-1.5E+309, 2]", R"([{"number out of range": "-1.5E+309"}, 2])"},
        // Either side of where a double turns into infinity.
        {"[1.7976931348623158e308]", "[1.7976931348623157e308]"},
        {"[17976931348623158079e289]", "[1.7976931348623157e308]"},
        {"[1.7976931348623159e308]", R"([{"number out of range": "1.7976931348623159e308"}])"},
        {"[1e-400]", "[0.0]"},                        // too small is zero, as the parser reads it
        {"[0.000e999]", "[0.0]"},
        {R"(["1e400", 3])", R"(["1e400", 3])"},    // inside a string: text
        {R"(["a\"1e400"])", R"(["a\"1e400"])"},
    };
    for (const auto& c : cases) {
        std::string error;
        auto j = parseJson(c.text, &error, keep);
        ASSERT_TRUE(j) << c.text << ": " << error;
        EXPECT_EQ(*j, Json::parse(c.kept)) << c.text;
    }
    EXPECT_FALSE(parseJson("[1e400]")) << "refused unless asked";
    // Ill-formed numbers stay the parser's to refuse.
    EXPECT_FALSE(parseJson("[01e400]", nullptr, keep));
    EXPECT_FALSE(parseJson("[1e400e]", nullptr, keep));
}

TEST(JsonDump, BoundedDumpsStayShortAndNeverRecurse) {
    auto j = parseJson(R"({"a": [1, 2, "x"], "b": null})");
    ASSERT_TRUE(j);
    EXPECT_EQ(dumpBounded(*j), R"({"a":[1,2,"x"],"b":null})");
    EXPECT_EQ(dumpBounded(*j, 8), "{\"a\":[1,…");
    EXPECT_EQ(dumpBounded(Json(std::string(1 << 20, 'y')), 10), "\"yyyyyyyyy…");
    // A tree built in code may be as deep as it likes.
    Json deep = Json::array();
    Json* at = &deep;
    for (int i = 0; i < 200000; ++i) at = &(*at = Json::array({Json::array()}))[0];
    EXPECT_EQ(dumpBounded(deep, 6), "[[[[[[…");
    EXPECT_EQ(jsonDepth(deep), 200001);
    // Ill-formed UTF-8 prints as U+FFFD, and the cut never splits a character.
    EXPECT_EQ(dumpBounded(Json("a\xff"), 60), "\"a\xef\xbf\xbd\"");
    EXPECT_EQ(dumpBounded(Json("\xe3\x81\x82\xe3\x81\x82"), 3), "\"…");
}

TEST(JsonParse, ARawNulByteEndsNothing) {
    // Whatever follows a NUL must not slip through as part of an accepted text.
    EXPECT_FALSE(parseJson(std::string("[1]\0[2]", 7)).has_value());
    EXPECT_FALSE(parseJson(std::string("\"a\0b\"", 5)).has_value());
}

TEST(JsonMembers, ReadDefensively) {
    auto j = parseJson(R"({"Kind":"iPhoneSize","Data":"1170,2532","LinkURL":null,"n":3})");
    ASSERT_TRUE(j);
    EXPECT_EQ(stringAt(*j, "Kind"), "iPhoneSize");
    EXPECT_EQ(stringAt(*j, "Data"), "1170,2532");
    EXPECT_EQ(stringAt(*j, "n"), std::nullopt);        // not a string
    EXPECT_EQ(stringAt(*j, "missing"), std::nullopt);
    ASSERT_NE(member(*j, "LinkURL"), nullptr);          // present, and null
    EXPECT_TRUE(member(*j, "LinkURL")->is_null());
    EXPECT_EQ(member(*j, "missing"), nullptr);

    // Lists, strings and null are no objects: nothing is found and nothing throws.
    for (const char* text : {"[1,2]", "\"Kind\"", "null", "5"}) {
        auto v = parseJson(text);
        ASSERT_TRUE(v);
        EXPECT_EQ(member(*v, "Kind"), nullptr) << text;
        EXPECT_EQ(stringAt(*v, "Kind"), std::nullopt) << text;
    }
}

}  // namespace
}  // namespace tr
