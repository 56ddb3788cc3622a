// Class-wide statics put back to the first values their definitions give them.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "common/ClassStatics.h"
#include "game/GmMng.h"

namespace tr {
namespace {

struct Holder {
    static int count;
    static std::string word;
    static std::vector<std::vector<int>> grid;
};
int Holder::count = classStatic(Holder::count, 7);
std::string Holder::word = classStatic(Holder::word, "start");
std::vector<std::vector<int>> Holder::grid =
    classStatic(Holder::grid, std::vector<std::vector<int>>(2, std::vector<int>(3, 0)));

TEST(ClassStatics, OneOrAllBackToTheirFirstValues) {
    EXPECT_EQ(Holder::count, 7);
    EXPECT_EQ(Holder::word, "start");
    Holder::count = 1;
    Holder::word = "changed";
    Holder::grid[1][2] = 5;

    resetClassStatic(Holder::count);
    EXPECT_EQ(Holder::count, 7);
    EXPECT_EQ(Holder::word, "changed") << "only the one named";

    Holder::count = 2;
    resetClassStatics();
    EXPECT_EQ(Holder::count, 7);
    EXPECT_EQ(Holder::word, "start");
    EXPECT_EQ(Holder::grid, (std::vector<std::vector<int>>(2, std::vector<int>(3, 0))));
}

// The game's own statics are among them: what a game leaves behind goes with the reset.
TEST(ClassStatics, TheGameStaticsAreRecorded) {
    GmMng::score = {30, 34};
    GmMng::turn = false;
    GmMng::stgNo = 9;
    GmMng::recOpenBox.fill(1);
    resetClassStatics();
    EXPECT_EQ(GmMng::score, (std::array<int, 2>{2, 2}));
    EXPECT_TRUE(GmMng::turn);
    EXPECT_EQ(GmMng::stgNo, 0);
    EXPECT_EQ(GmMng::recOpenBox[5], 0);
}

}  // namespace
}  // namespace tr
