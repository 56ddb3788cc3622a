// Script mode: parsing, and whole headless runs on a small scene of our own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/App.h"
#include "app/Script.h"
#include "platform/Assets.h"
#include "platform/Paths.h"
#include "platform/Reflect.h"
#include "support/AppHarness.h"

namespace tr {

// What the script did to the scene: taps with their frame, back keys, quits.
class ScriptProbe : public Component {
public:
    // Stores the frame count and clock as they stood when the hook ran, so tests can tell which
    // frame an action landed in.
    struct Event {
        std::string what;
        long long frame;
        double time;
    };
    // One list shared by every probe and kept outside the App, so it can still be read after
    // runApp has returned and its App is out of reach. Nothing empties it between runs: whoever
    // starts a second run in one test must clear it first.
    static std::vector<Event>& events() {
        static std::vector<Event> e;
        return e;
    }
    // Not limited to the root like the other hooks, because here the name of the object that was
    // hit is the result.
    void OnTap() override { events().push_back({"tap " + object().name(), world().frameCount(), world().time()}); }
    // Boot, A and B each carry a probe, so one back key reaches three Updates. Only the object
    // without a parent records it, which keeps it to one event per frame in which the key is seen.
    void Update() override {
        if (world().backKeyPressed() && !object().parent()) events().push_back({"back", world().frameCount(), world().time()});
    }
    void OnApplicationQuit() override {
        if (!object().parent()) events().push_back({"quit", world().frameCount(), world().time()});
    }
    // Builds the text from the world's own size, so a matching event also shows that the world
    // already had the new size when the hook ran.
    void OnScreenResize() override {
        if (!object().parent())
            events().push_back({"screen " + std::to_string(world().screenWidth()) + "x" +
                                    std::to_string(world().screenHeight()),
                                world().frameCount(), world().time()});
    }
};
TR_COMPONENT(ScriptProbe) {}

namespace {

using test::TempAssets;

Json target(const std::string& name, float x, float y) {
    return {{"name", name},
            {"position", {x, y, 0}},
            {"components",
             Json::array({{{"type", "SpriteRenderer"}, {"sprite", "art/white"}},
                          {{"type", "BoxCollider2D"}},
                          {{"type", "ScriptProbe"}}})}};
}

// Builds a small scene for each test: a probe on the root, a camera, and two tappable squares left
// and right of the centre. Tests go through run() to inspect the App afterwards, or through runApp
// to cover the command line as well; both leave their trace in ScriptProbe::events().
class ScriptRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The list is static and would otherwise still hold the events of the test before.
        ScriptProbe::events().clear();
        assets.writeSprite("art/white", 200, 200, {255, 255, 255, 255});
        // An orthographic size of 5.68 is half the view height in world units, so 1920 pixels
        // cover 11.36 units, about 169 pixels each. A at x = -1.5 is then at 540 - 253.5, about
        // 286.5, and B at about 793.5, both at y = 960. Tests below compare these numbers, so
        // moving a target or changing the camera changes them too.
        assets.writeJson("scenes/Boot",
                         {{"name", "Boot"},
                          {"components", Json::array({{{"type", "ScriptProbe"}}})},
                          {"children",
                           Json::array({{{"name", "Main Camera"},
                                         {"position", {0, 0, -10}},
                                         {"components", Json::array({{{"type", "Camera"}, {"orthographicSize", 5.68}}})}},
                                        target("A", -1.5, 0), target("B", 1.5, 0)})}});
        out = assets.dir() + "/out";
    }
    // Runs the script in-process; returns the exit status and keeps the app for inspection.
    int run(const std::string& text, std::string* err = nullptr) {
        std::vector<ScriptCommand> cmds;
        std::string perr;
        if (!parseScript(text, cmds, perr)) {
            if (err) *err = perr;
            return 2;
        }
        AppOptions o;
        std::string e;
        EXPECT_TRUE(parseCommandLine({"--headless", "--assets", assets.dir(), "--data-dir", out + "/data", "--cache-dir",
                                      out + "/cache", "--config", TR_BINARY_DIR "/config/app.json", "--service-url",
                                      test::closedLoopbackUrl()},
                                     o, e));
        app = std::make_unique<App>(o, TR_BINARY_DIR);
        EXPECT_EQ(app->boot(), 0) << app->error();
        // Capture starts after boot, so err holds the script's output alone and can be compared as
        // a whole.
        testing::internal::CaptureStderr();
        int rc = app->runHeadless(cmds);
        std::string captured = testing::internal::GetCapturedStderr();
        if (err) *err = captured;
        return rc;
    }
    // Drops frame and time, for tests that care only about which events came and in what order.
    std::vector<std::string> what() const {
        std::vector<std::string> w;
        for (auto& e : ScriptProbe::events()) w.push_back(e.what);
        return w;
    }
    TempAssets assets;
    std::string out;
    // Declared after assets, so it is destroyed before them.
    std::unique_ptr<App> app;
};

TEST(ScriptParse, ReadsEveryCommand) {
    std::vector<ScriptCommand> c;
    std::string err;
    ASSERT_TRUE(parseScript("# a comment\n"
                            "wait 1.5\n"
                            "\n"
                            "   tap StartBtn   # trailing comment\n"
                            "tap ResultScene/MenuBtn\n"
                            "tap 100 200.5\n"
                            "key back\n"
                            "shot docs/screenshots/title 1.png\n"
                            "quit\n"
                            "screen 1536 2048\n",
                            c, err))
        << err;
    // Ten lines go in; the comment and the blank line give no command.
    ASSERT_EQ(c.size(), 8u);
    EXPECT_EQ(c[0].kind, ScriptCommand::Wait);
    EXPECT_DOUBLE_EQ(c[0].seconds, 1.5);
    EXPECT_EQ(c[1].kind, ScriptCommand::TapName);
    EXPECT_EQ(c[1].arg, "StartBtn");
    EXPECT_EQ(c[1].line, 4);
    EXPECT_EQ(c[2].arg, "ResultScene/MenuBtn");
    // Two numbers after tap make a point, a single word makes a name.
    EXPECT_EQ(c[3].kind, ScriptCommand::TapPoint);
    EXPECT_FLOAT_EQ(c[3].x, 100);
    EXPECT_FLOAT_EQ(c[3].y, 200.5f);
    EXPECT_EQ(c[4].kind, ScriptCommand::KeyBack);
    EXPECT_EQ(c[5].kind, ScriptCommand::Shot);
    // A shot takes the rest of its line as the path, spaces included.
    EXPECT_EQ(c[5].arg, "docs/screenshots/title 1.png");
    EXPECT_EQ(c[6].kind, ScriptCommand::Quit);
    EXPECT_EQ(c[7].kind, ScriptCommand::Screen);
    EXPECT_EQ(c[7].width, 1536);
    EXPECT_EQ(c[7].height, 2048);
}

TEST(ScriptParse, RejectsBadLinesWithTheirNumber) {
    const char* bad[] = {
        "wait",        "wait soon", "wait -1",   "wait 1 2",  "wait nan", "tap",     "tap 1 2 3",
        "key",         "key insert",  "shot",      "shot   ",   "quit now", "jump 3",  "Wait 1",
        // A wait past a day is a typo that would run frames for ever.
        "wait 1e300",  "wait 86401",
        // Whole pixels, a size the game can draw.
        "screen", "screen 1536", "screen 1536 2048 1", "screen 1536.5 2048", "screen 10 10", "screen 9000 100",
        "screen -5 100", "screen 1e12 100", "screen w h",
        // A point no float holds: converting it was undefined.
        "tap 1e300 5", "tap 5 -1e7",
    };
    // The bad line comes second, after a good one, so the expected "2: " prefix proves the number
    // is counted and not fixed.
    for (const char* line : bad) {
        std::vector<ScriptCommand> c;
        std::string err;
        EXPECT_FALSE(parseScript(std::string("wait 1\n") + line + "\n", c, err)) << line;
        EXPECT_EQ(err.rfind("2: ", 0), 0u) << err;
    }
    std::vector<ScriptCommand> c;
    std::string err;
    // 86400 is 24 * 60 * 60, the largest wait accepted; 86401 in the list above is the first whole
    // second refused.
    EXPECT_TRUE(parseScript("wait 86400\n", c, err)) << "a day is fine";
}

TEST(ScriptParse, OddBytes) {
    std::vector<ScriptCommand> c;
    std::string err;
    // A byte-order mark, as some editors write it, is no part of the first command.
    ASSERT_TRUE(parseScript("\xEF\xBB\xBFwait 1\nquit\n", c, err)) << err;
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].kind, ScriptCommand::Wait);

    // A NUL would quietly cut the file name short.
    c.clear();
    // The length must be given: built from the bare literal, the string would end at the NUL and
    // read as a valid "shot a.png".
    EXPECT_FALSE(parseScript(std::string("shot a.png\0.txt\n", 17), c, err));
    EXPECT_EQ(err, "1: NUL byte in the line: shot a.png\\x00.txt");

    // The message shows the line's bytes escaped: no terminal control, no forged lines.
    c.clear();
    EXPECT_FALSE(parseScript("jump \x1b[2J\xff\r\n", c, err));
    // Only the newline ends a line, so the carriage return still belongs to it and shows up
    // escaped as well.
    EXPECT_EQ(err, "1: unknown command: jump \\x1b[2J\\xff\\r");
}

TEST_F(ScriptRun, TapWaitShotQuitRunsTenVirtualSecondsAndWritesAPng) {
    std::string shot = out + "/shots/frame.png";
    std::string err;
    // The tap lands in the first frame of "wait 4". The waits run 240 and 360 frames at 60 a
    // second, 600 in all, and the shot adds none because no tap is waiting when it comes.
    EXPECT_EQ(run("tap A\nwait 4\nshot " + shot + "\nwait 6\nquit\n", &err), 0) << err;
    EXPECT_NEAR(app->world().time(), 10.0, 1e-6);
    EXPECT_EQ(app->world().frameCount(), 600);
    int w = 0, h = 0;
    ASSERT_TRUE(readPngSize(shot, w, h)) << "folders are made for the shot";
    EXPECT_EQ(w, 1080);
    EXPECT_EQ(h, 1920);
    EXPECT_GT(std::filesystem::file_size(shot), 1000u);
    EXPECT_EQ(what(), (std::vector<std::string>{"tap A", "quit"}));
    EXPECT_EQ(ScriptProbe::events()[0].frame, 1);
    // A's centre is at about 286.48 by 960, printed as whole pixels.
    EXPECT_EQ(err, "tap A at 286 960\n") << "only where the tap went: nothing failed";
}

TEST_F(ScriptRun, AnUnknownObjectPrintsAScriptLineAndGoesOn) {
    std::string err;
    // A tap that finds no object is reported but leaves the exit status at 0.
    EXPECT_EQ(run("tap Nobody\ntap B\nwait 0.5\n", &err), 0);
    EXPECT_EQ(err.rfind("script: line 1: tap Nobody", 0), 0u) << err;
    int scriptLines = 0;
    // Counts the matches by searching again from one character past the last hit.
    for (size_t at = 0; (at = err.find("script: ", at)) != std::string::npos; ++at) ++scriptLines;
    EXPECT_EQ(scriptLines, 1) << err;
    // The tap that could be done says where it went (tools click real windows there).
    EXPECT_NE(err.find("\ntap B at 794 960\n"), std::string::npos) << err;
    EXPECT_EQ(what(), (std::vector<std::string>{"tap B", "quit"})) << "the end of a headless script quits";
}

TEST_F(ScriptRun, TapsWithoutAWaitAreOneBurst) {
    ASSERT_EQ(run("wait 0.1\ntap A\ntap B\ntap A\nwait 0.1\ntap B\nwait 0.1\n"), 0);
    auto& e = ScriptProbe::events();
    ASSERT_EQ(what(), (std::vector<std::string>{"tap A", "tap B", "tap A", "tap B", "quit"}));
    EXPECT_EQ(e[0].frame, e[1].frame);
    EXPECT_EQ(e[1].frame, e[2].frame);
    EXPECT_GT(e[3].frame, e[2].frame);
    // "wait 0.1" is 6 frames at 60 a second, so the three taps after it arrive together in frame
    // 7.
    EXPECT_EQ(e[0].frame, 7) << "the burst lands in the first frame of the next wait";
}

TEST_F(ScriptRun, AWaitOfNothingStillRunsTheFrameOfTheBurstBeforeIt) {
    // Frame 1 carries the tap on A and frame 2 the one on B; the last wait has neither time nor
    // taps to spend.
    ASSERT_EQ(run("tap A\nwait 0\ntap B\nwait 0\nwait 0\n"), 0);
    auto& e = ScriptProbe::events();
    ASSERT_EQ(what(), (std::vector<std::string>{"tap A", "tap B", "quit"}));
    EXPECT_EQ(e[0].frame, 1);
    EXPECT_EQ(e[1].frame, 2) << "the second tap is a burst of its own";
    EXPECT_EQ(app->world().frameCount(), 2) << "a wait of nothing with no taps before it runs no frame";
}

TEST_F(ScriptRun, ShotAndTheEndRunTheFrameOfAWaitingBurst) {
    std::string shot = out + "/s.png";
    // The shot runs a frame for A before it saves the picture, and the end of the script runs one
    // for B before it quits.
    ASSERT_EQ(run("tap A\nshot " + shot + "\ntap B\n"), 0);
    EXPECT_EQ(what(), (std::vector<std::string>{"tap A", "tap B", "quit"}));
    EXPECT_EQ(app->world().frameCount(), 2) << "one frame for each burst, no more";
    EXPECT_TRUE(fileExists(shot));
}

TEST_F(ScriptRun, KeyBackAndPointTapsUseTheRealInputPath) {
    // The wait covers 3 frames, yet "back" is expected once: the key is seen in a single frame.
    ASSERT_EQ(run("key back\nwait 0.05\n"), 0);
    EXPECT_EQ(what(), (std::vector<std::string>{"back", "quit"}));
    float x, y;
    // Asked of the first run's App. The point still fits the second run, whose new App loads the
    // same scene at the same size.
    ASSERT_TRUE(app->screenPointOf("A", x, y));
    // run() does not empty the list, so the first run's "back" and "quit" would otherwise stand
    // before the new events.
    ScriptProbe::events().clear();
    char line[64];
    std::snprintf(line, sizeof line, "tap %.1f %.1f\ntap 2 2\n", x, y);
    ASSERT_EQ(run(line), 0);
    EXPECT_EQ(what(), (std::vector<std::string>{"tap A", "quit"})) << "a tap on empty space does nothing";
}

TEST_F(ScriptRun, ScreenChangesTheSizeInAFrameOfItsOwn) {
    std::string shot = out + "/tablet.png", err;
    // The first screen command gives the waiting tap on B frame 1 at the old size and then takes
    // frame 2 for the change. The shot runs frame 3 for the tap on A. The second screen command
    // adds no event.
    ASSERT_EQ(run("tap B\nscreen 1536 2048\ntap A\nshot " + shot + "\nscreen 1536 2048\nwait 0.1\n", &err), 0) << err;
    int w = 0, h = 0;
    ASSERT_TRUE(readPngSize(shot, w, h));
    EXPECT_EQ(w, 1536);
    EXPECT_EQ(h, 2048);
    // A tap before it lands at the old size, one after it is aimed and lands at the new
    // size; the size it has already is no change.
    EXPECT_EQ(what(), (std::vector<std::string>{"tap B", "screen 1536x2048", "tap A", "quit"}));
    auto& e = ScriptProbe::events();
    EXPECT_EQ(e[0].frame, 1);
    EXPECT_EQ(e[1].frame, 2);
    EXPECT_EQ(e[2].frame, 3);
    // The device record has to follow the change too, not only the world and the picture.
    EXPECT_EQ(app->services().device.screenWidth, 1536);
    EXPECT_EQ(app->services().device.screenHeight, 2048);
}

TEST_F(ScriptRun, QuitEndsTheScriptAndQuitHooksRunOnce) {
    // Everything after quit is dropped: the clock stays at 1 second instead of 6, and A is never
    // tapped.
    ASSERT_EQ(run("wait 1\nquit\ntap A\nwait 5\n"), 0);
    EXPECT_EQ(what(), std::vector<std::string>{"quit"});
    EXPECT_NEAR(app->world().time(), 1.0, 1e-6);
}

TEST_F(ScriptRun, BadSyntaxExitsWith2BeforeAnythingRuns) {
    std::string script = out + "/bad.txt";
    std::string shot = out + "/never.png";
    makeDirs(out);
    // The first line is a valid shot and the second is bad. If commands ran as they were read, the
    // picture would exist by the time the error was found. The temporary stream closes at the end
    // of this statement, so the file is complete before runApp reads it.
    std::ofstream(script) << "shot " << shot << "\nwait x\n";
    std::vector<std::string> args = {"tamble-reversi", "--headless", "--script", script, "--assets", assets.dir(),
                                     "--data-dir", out + "/data", "--config", TR_BINARY_DIR "/config/app.json"};
    // These pointers lead into the strings of args, so args must outlive the call and stay
    // unchanged while argv is in use.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    testing::internal::CaptureStderr();
    EXPECT_EQ(runApp(static_cast<int>(argv.size()), argv.data()), 2);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(":2: "), std::string::npos) << err;
    EXPECT_FALSE(fileExists(shot));

    // A script that is not there is a bad command line too.
    args[3] = out + "/missing.txt";
    // Assigning a new path to args[3] may move that string's buffer, so the pointers are collected
    // afresh.
    argv.clear();
    for (auto& a : args) argv.push_back(a.data());
    testing::internal::CaptureStderr();
    EXPECT_EQ(runApp(static_cast<int>(argv.size()), argv.data()), 2);
    // The text is not checked, but the capture has to be ended: gtest allows one stderr capture at
    // a time.
    testing::internal::GetCapturedStderr();
}

TEST_F(ScriptRun, ALogThatCannotBeWrittenIsABadCommandLine) {
    // Two ways to fail: a path that is itself a folder, and a file whose parent folder does not
    // exist. A log's folder is not made on demand, unlike a shot's.
    makeDirs(out + "/folder");
    for (const std::string& log : {out + "/folder", out + "/missing/log.txt"}) {
        SCOPED_TRACE(log);
        std::vector<std::string> args = {"tamble-reversi", "--headless", "--assets", assets.dir(),
                                         "--data-dir", out + "/data", "--config", TR_BINARY_DIR "/config/app.json",
                                         "--log", log, "--service-url", test::closedLoopbackUrl()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        testing::internal::CaptureStderr();
        EXPECT_EQ(runApp(static_cast<int>(argv.size()), argv.data()), 2);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("cannot write the log " + log), std::string::npos) << err;
    }
}

// The App lives inside runApp here, so the exit status, the picture and the static event list are
// all there is to check.
TEST_F(ScriptRun, TheWholeProgramRunsAScriptFromAFile) {
    std::string script = out + "/ok.txt";
    std::string shot = out + "/ok.png";
    makeDirs(out);
    // Has no quit of its own; the "quit" expected below comes from reaching the end of the script.
    // The tap goes by name, so it finds B at the smaller screen size too.
    std::ofstream(script) << "wait 0.5\ntap B\nwait 0.5\nshot " << shot << "\n";
    std::vector<std::string> args = {"tamble-reversi", "--headless", "--script", script, "--assets", assets.dir(),
                                     "--data-dir", out + "/data", "--cache-dir", out + "/cache",
                                     "--config", TR_BINARY_DIR "/config/app.json", "--screen", "540x960",
                                     "--log", out + "/log.txt", "--service-url", test::closedLoopbackUrl()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    EXPECT_EQ(runApp(static_cast<int>(argv.size()), argv.data()), 0);
    int w = 0, h = 0;
    ASSERT_TRUE(readPngSize(shot, w, h));
    // The picture takes its size from --screen, not from the 1080x1920 the other runs start with.
    EXPECT_EQ(w, 540);
    EXPECT_EQ(h, 960);
    EXPECT_EQ(what(), (std::vector<std::string>{"tap B", "quit"}));
}

}  // namespace
}  // namespace tr
