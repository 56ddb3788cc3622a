// The list and number readers that the progress records, the cells' flip lists, the
// computer's candidates and the service replies all go through.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/Helpers.h"

namespace tr {
namespace {

TEST(Helpers, SplitListKeepsEmptyPieces) {
    using Pieces = std::vector<std::string_view>;
    EXPECT_EQ(splitList("", ','), (Pieces{""}));
    EXPECT_EQ(splitList("1", ','), (Pieces{"1"}));
    EXPECT_EQ(splitList("1,", ','), (Pieces{"1", ""}));
    EXPECT_EQ(splitList(",2,,3", ','), (Pieces{"", "2", "", "3"}));
    EXPECT_EQ(splitList("1.0.2", '.'), (Pieces{"1", "0", "2"}));
}

TEST(Helpers, ParseIntTakesOnlyAWholeDecimalNumber) {
    struct Case {
        const char* text;
        std::optional<int> value;
    };
    const Case cases[] = {
        {"0", 0},         {"12", 12},         {"-3", -3},           {"007", 7},
        {"", std::nullopt}, {"+1", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt},
        {"12x", std::nullopt}, {"x12", std::nullopt}, {"-", std::nullopt},  {"99999999999", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseInt(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace tr
