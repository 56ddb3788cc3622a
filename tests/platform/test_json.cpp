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

TEST(JsonParse, DeepNestingDoesNotCrash) {
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_TRUE(parseJson(deep).has_value());
    EXPECT_FALSE(parseJson(std::string(100000, '[')).has_value());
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
