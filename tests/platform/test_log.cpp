// The diagnostic log's file: rotated at its size like the server's, what was logged before
// it opened kept for it, and the message window's wrapping of a text.
#include <gtest/gtest.h>

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/sdl/MessageWindow.h"
#include "support/AppHarness.h"

namespace tr {
namespace {

struct LogFileTest : ::testing::Test {
    void TearDown() override {
        setLogFile("");
        setLogMaxBytes(kDefaultLogMaxBytes);
        setLogToStderr(true);
    }
    std::string read(const std::string& name) { return readFile(joinPath(dir.dir(), name)).value_or("<missing>"); }
    test::TempAssets dir;
};

TEST_F(LogFileTest, RotatesAtItsSizeKeepingThreeOlderFiles) {
    const std::string path = joinPath(dir.dir(), "game.log");
    // A file that is already near its size rotates at the first line that would pass it.
    ASSERT_TRUE(writeFileAtomic(path, std::string(90, 'x') + "\n"));
    setLogToStderr(false);
    setLogMaxBytes(100);
    ASSERT_TRUE(setLogFile(path));
    for (int i = 0; i < 30; ++i) logLine("line " + std::string(i < 10 ? "0" : "") + std::to_string(i) + " ..........");  // 19 bytes
    for (const char* name : {"game.log", "game.log.1", "game.log.2", "game.log.3"}) {
        std::string text = read(name);
        EXPECT_NE(text, "<missing>") << name;
        EXPECT_LE(text.size(), 100u) << name;
    }
    EXPECT_EQ(read("game.log.4"), "<missing>");
    // Newest last, oldest in .3; the old content has gone with the oldest file.
    EXPECT_NE(read("game.log").find("line 29"), std::string::npos);
    EXPECT_EQ((read("game.log.3") + read("game.log.2") + read("game.log.1") + read("game.log")).find('x'), std::string::npos);
    const std::string all = read("game.log.3") + read("game.log.2") + read("game.log.1") + read("game.log");
    EXPECT_LT(all.find("line 15"), all.find("line 16"));

    setLogMaxBytes(0);  // never
    for (int i = 0; i < 30; ++i) logLine("more .............");
    EXPECT_GT(read("game.log").size(), 100u * 4);
}

TEST_F(LogFileTest, LinesLoggedBeforeTheFileOpensAreWrittenToItFirst) {
    setLogFile("");
    setLogToStderr(false);
    logLine("before the data folder was known");
    const std::string path = joinPath(dir.dir(), "late.log");
    ASSERT_TRUE(setLogFile(path));
    logLine("after");
    EXPECT_EQ(read("late.log"), "before the data folder was known\nafter\n");
}

TEST(WrapText, BreaksAtSpacesElseBetweenCharacters) {
    // One unit per ASCII byte, two per Japanese character.
    auto measure = [](const std::string& s) {
        int w = 0;
        for (unsigned char c : s) w += c < 0x80 ? 1 : (c & 0xC0) == 0xC0 ? 2 : 0;
        return w;
    };
    struct Case {
        const char* text;
        int width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"aaa bbb ccc", 7, {"aaa bbb", "ccc"}},
        {"aaa bbb ccc", 100, {"aaa bbb ccc"}},
        {"あいうえお", 4, {"あい", "うえ", "お"}},
        {"the folder /a/very/long/path", 10, {"the folder", "/a/very/lo", "ng/path"}},
        {"the folders /a", 10, {"the", "folders /a"}},
        {"one\n\ntwo\n", 10, {"one", "", "two"}},
        {"ok ゲームはすでに", 7, {"ok ゲー", "ムはす", "でに"}},
        {"あ", 1, {"あ"}},
    };
    for (const Case& c : cases) EXPECT_EQ(wrapText(c.text, c.width, measure), c.lines) << c.text;
}

}  // namespace
}  // namespace tr
