// A picture of the game screen in the middle of a game: several moves played, the
// player's cells opened onto the stage picture, hints shown.
#include <filesystem>

#include "game/GameFixture.h"
#include "platform/sdl/SdlScreenshot.h"

namespace tr::test {
namespace {

TEST(GameShot, MiddleOfAGame) {
    GameWorld g(3);
    g.prefs.setInt("setPutMode", 0);
    g.prefs.setInt("setOpenMode", 0);
    g.boot();
    for (int n : {0, 1, 2, 8, 9, 10, 16, 17}) DataMng::openPoint[4][n] = 1;
    g.startGame(4);
    for (int move = 0; move < 7; ++move) {
        auto legal = g.tappable();
        ASSERT_FALSE(legal.empty());
        g.tapCell(legal[legal.size() / 2]);
        g.run(0.75 + 0.5 + 0.75);
    }
    ASSERT_TRUE(GmMng::turn);
    SdlScreenshooter shooter(*g.world);
    g.world->setScreenSize(1080, 1920);
    const std::string path = std::string(TR_BINARY_DIR) + "/screenshots/game_midgame_1080x1920.png";
    ASSERT_TRUE(shooter.saveFrame(path));
    EXPECT_GT(std::filesystem::file_size(path), 50'000u);
}

}  // namespace
}  // namespace tr::test
