// Progress at the edges: a write that fails, a kill right after the merge's log line, a
// game-over picture that cannot be written, and two copies of the game on one folder.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>

#include "common/DataMng.h"
#include "app/App.h"
#include "game/GmMng.h"
#include "platform/Paths.h"
#include "platform/Ui.h"
#include "progress/ResultMng.h"
#include "support/AppHarness.h"
#include "support/HealthyService.h"
#include "support/LongRuns.h"
#include "support/PlayGame.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace tr::test {
namespace {

struct TempFolder : TempDir {
    const std::string path = str();
    TempFolder() : TempDir("tr-edges-") {}
};

// The end of a won game on `stage` in which the player held `cells`, without playing it.
void endGameWith(int stage, std::initializer_list<int> cells) {
    GmMng::stgNo = stage;
    GmMng::recOpenBox.fill(0);
    for (int c : cells) GmMng::recOpenBox[c] = 1;
    GmMng::score = {40, 24};
}

std::string stored(const std::string& dataDir, const std::string& key) {
    PrefStore p(dataDir);
    return p.hasKey(key) ? std::to_string(p.getInt(key)) : "absent";
}

TEST(ProgressEdges, AFailedWriteIsShownToThePlayerAndTheLineSaysSo) {
    // The notice names the cause the write met, as far as the player can act on it.
    struct Case { const char* language; int error; const char* notice; };
    const Case cases[] = {
        {"ja", ENOSPC, "この結果を保存できませんでした。\n空き容量をご確認ください。"},
        {"en", ENOSPC, "This result could not be saved.\nPlease check the free disk space."},
        {"en", EDQUOT, "This result could not be saved.\nPlease check the free disk space."},
        {"ja", EROFS, "この結果を保存できませんでした。\n保存先のフォルダに書き込めません。"},
        {"en", EACCES, "This result could not be saved.\nThe data folder cannot be written to."},
        {"ja", EIO, "この結果を保存できませんでした。\n保存を続けて試みます。"},
        {"en", EIO, "This result could not be saved.\nThe game keeps trying to save it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::strerror(c.error));
        AppHarness h({"--language", c.language});
        h.frame();
        const int error = c.error;
        setWriteFaultForTests([error](const std::string& path) { return path.ends_with("/prefs.json") ? error : 0; });
        endGameWith(3, {0, 1, 2, 9});
        h.world().instantiate("scenes/ResultScene");
        setWriteFaultForTests(nullptr);

        const std::string rec = h.prefs().getString("recOpenPoint3");
        EXPECT_TRUE(h.log().contains("no: 3 cnt: 4  " + rec + "  (not stored)"));
        EXPECT_EQ(std::count_if(h.log().lines.begin(), h.log().lines.end(),
                                [](const std::string& l) { return l.rfind("prefs: save failed: ", 0) == 0; }),
                  1);
        // On the screen's notice band, as the share's notice.
        ASSERT_TRUE(h.find("ScreenNotice")) << "the notice shows";
        EXPECT_EQ(h.find("ScreenNotice/NoticeBand/NoticeText")->getComponent<Text>()->text, c.notice);
        EXPECT_EQ(stored(h.dataDir(), "recOpenCnt3"), "0") << "nothing reached the disk yet";

        // The change stays pending and goes out with the next frame once writes work again.
        h.frame();
        EXPECT_EQ(stored(h.dataDir(), "recOpenCnt3"), "4");
        EXPECT_TRUE(h.tap("MenuBtn")) << "the notice leaves the buttons usable";
        h.run(3.0);
        EXPECT_TRUE(h.find("ScreenNotice")) << "two lines to read stay up longer than a share's notice";
        h.run(3.5);
        EXPECT_FALSE(h.find("ScreenNotice")) << "and go by themselves";
    }
    // A write that works shows nothing and says nothing more.
    AppHarness h;
    endGameWith(5, {7});
    h.world().instantiate("scenes/ResultScene");
    EXPECT_FALSE(h.find("ScreenNotice"));
    EXPECT_TRUE(h.log().contains("no: 5 cnt: 1  " + h.prefs().getString("recOpenPoint5")));
}

// A folder that takes no file (read-only, or a full disk) used to end at the no-network
// alert, as the built-in service could not open its database: now the game plays, with that
// database in memory, and the player is told at once that progress is not kept.
TEST(ProgressEdges, AFolderThatTakesNoFileIsSaidAtTheStartAndTheGamePlays) {
    struct Case { DiskState state; const char* notice; };
    const Case cases[] = {
        {DiskState::ReadOnly, "Progress cannot be saved.\nThe data folder cannot be written to."},
        {DiskState::Full, "Progress cannot be saved.\nPlease check the free disk space."},
    };
    for (const auto& c : cases) {
        TempFolder t;
        const std::string data = t.path + "/data";
        fs::create_directories(data);
        int rc = onSmallDisk(data, c.state, [&] {
            // No service address: the built-in service, as a player's copy runs.
            const std::vector<std::string> args = {"--headless", "--language", "en", "--data-dir", data,
                                                   "--cache-dir", t.path + "/cache", "--assets",
                                                   TR_BINARY_DIR "/assets", "--config", TR_BINARY_DIR "/config/app.json"};
            AppOptions opts;
            std::string err;
            if (!parseCommandLine(args, opts, err)) return 10;
            LogCapture log;
            App app(opts, TR_BINARY_DIR);
            if (app.boot() != 0) return 11;
            Object* text = app.world().findLatest("ScreenNotice/NoticeBand/NoticeText");
            if (!text || text->getComponent<Text>()->text != c.notice) return 12;
            auto shown = [&](const char* name) {
                Object* o = app.world().findLatest(name);
                return o && o->activeInHierarchy();
            };
            for (int i = 0; i < 1200 && !shown("StartButton") && !shown("AlertNetwork"); ++i) app.frame();
            if (!shown("StartButton")) return 13;
            if (shown("AlertNetwork")) return 14;
            auto logged = [&](const char* part) {
                return std::any_of(log.lines.begin(), log.lines.end(),
                                   [&](const std::string& l) { return l.find(part) != std::string::npos; });
            };
            if (!logged("a database in memory serves this time")) return 15;
            if (!logged("progress will not be saved")) return 16;
            return 0;
        });
        if (rc == kNoSmallDisk) GTEST_SKIP() << "no tmpfs can be mounted here";
        EXPECT_EQ(rc, 0) << c.notice;
    }
}

// Runs `child` in a forked process with its own temporary folder for the harness's
// leftovers, its log silent; returns the wait status.
template <class F>
int inChild(const std::string& tmp, F child) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("TMPDIR", tmp.c_str(), 1);
        setLogToStderr(false);
        ::_exit(child());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// Whoever reads the merge's line may take the game as stored: a kill at that very moment
// must find it on the disk.
TEST(ProgressEdges, AKillRightAfterTheMergeLineLosesNothing) {
    TempFolder t;
    const std::string data = t.path + "/data";
    int status = inChild(t.path, [&] {
        AppHarness h({"--data-dir", data});
        h.frame();
        LogCapture log;
        log.onLine = [](const std::string& line) {
            if (line.rfind("no: ", 0) == 0) ::raise(SIGKILL);
        };
        endGameWith(6, {10, 11, 12});
        h.world().instantiate("scenes/ResultScene");
        return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "the merge line never came";
    EXPECT_EQ(stored(data, "recOpenCnt6"), "3");
    EXPECT_EQ(PrefStore(data).getString("recOpenPoint6").substr(20, 5), "1,1,1");
}

// The game-over picture is taken before the merge: when it cannot be written (a full
// disk, something in its way) the game still ends and its squares are still stored.
TEST(ProgressEdges, AGameOverPictureThatCannotBeWrittenCostsNoProgress) {
    HealthyService svc;
    AppHarness h({"--service-url", svc.url(), "--site-url", svc.url()});
    h.prefs().setInt("setSaveMode", 0);
    // A folder where the picture goes: no writer can put a file there.
    fs::create_directories(GmMng::resultShotPath() + "/in-the-way");
    ASSERT_TRUE(h.runUntil([&] { return h.find("StartButton"); }, 10));
    ASSERT_TRUE(h.tap("StartButton"));
    h.run(2.6);
    ASSERT_TRUE(h.tap("StartBtn"));
    ASSERT_TRUE(h.tap("Stage4"));
    ASSERT_TRUE(playToResult(h)) << "the game stalled";
    const int held = static_cast<int>(std::count(GmMng::recOpenBox.begin(), GmMng::recOpenBox.end(), 1));
    EXPECT_EQ(stored(h.dataDir(), "recOpenCnt4"), std::to_string(held));
    EXPECT_FALSE(h.find("ScreenNotice"));
}

// --- kill and two-copy loops (short here; `make test-long` runs them at full length) ---

// "no: S cnt: C  FLAGS" lines as the merge logs them.
struct MergeLine { int stage, cnt; std::string flags; };
std::vector<MergeLine> mergeLines(const std::string& text) {
    std::vector<MergeLine> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        MergeLine m;
        char flags[200] = {0};
        if (std::sscanf(line.c_str(), "no: %d cnt: %d  %199s", &m.stage, &m.cnt, flags) == 3 &&
            line.find("not stored") == std::string::npos) {
            m.flags = flags;
            out.push_back(m);
        }
    }
    return out;
}

// How many of the lines' squares the store lacks.
int lostSquares(PrefStore& p, const std::vector<MergeLine>& lines) {
    int lost = 0;
    for (const MergeLine& m : lines) {
        std::string have = p.getString("recOpenPoint" + std::to_string(m.stage));
        for (size_t i = 0; i < m.flags.size(); i += 2)
            if (m.flags[i] == '1' && (i >= have.size() || have[i] != '1')) ++lost;
        if (p.getInt("recOpenCnt" + std::to_string(m.stage)) < m.cnt) ++lost;
    }
    return lost;
}

// A copy that merges game after game, each line sent to `fd` as it is logged, until killed.
[[noreturn]] void mergeForever(const std::string& data, int fd, unsigned seed) {
    AppHarness h({"--data-dir", data});
    LogCapture log;
    log.onLine = [fd](const std::string& line) {
        if (line.rfind("no: ", 0) != 0) return;
        std::string l = line + "\n";
        if (::write(fd, l.data(), l.size()) < 0) ::_exit(1);
    };
    std::mt19937 rng(seed);
    for (;;) {
        endGameWith(static_cast<int>(rng() % 16), {static_cast<int>(rng() % 64)});
        h.world().destroy(h.world().instantiate("scenes/ResultScene"));
        h.frame();
    }
}

TEST(ProgressEdgesLong, KillsNeverBreakTheStoreNorLoseAMerge) {
    TempFolder t;
    const std::string data = t.path + "/data";
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const int want = rounds(10, 1000);
    int broken = 0, lost = 0, merges = 0;
    for (int kill = 0; kill < want; ++kill) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            ::setenv("TMPDIR", t.path.c_str(), 1);
            setLogToStderr(false);
            mergeForever(data, fds[1], rng());
        }
        ::close(fds[1]);
        // Once it merges, let it go on for a random while, then kill it mid-whatever.
        std::string said;
        char buf[4096];
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool merging = false;
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 1) > 0) {
                ssize_t n = ::read(fds[0], buf, sizeof buf);
                if (n <= 0) break;
                said.append(buf, static_cast<size_t>(n));
            }
            if (!merging && !said.empty()) {
                merging = true;
                until = std::chrono::steady_clock::now() + std::chrono::microseconds(rng() % 20000);
            }
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
        ::close(fds[0]);

        LogCapture log;
        PrefStore p(data);
        for (const std::string& line : log.lines)
            if (line.rfind("prefs: cleared ", 0) != 0) ++broken, ADD_FAILURE() << "after kill " << kill << ": " << line;
        auto lines = mergeLines(said);
        merges += static_cast<int>(lines.size());
        if (int l = lostSquares(p, lines)) lost += l, ADD_FAILURE() << "after kill " << kill << ": " << l << " lost";
    }
    EXPECT_GT(merges, 0) << "no merge ever finished";
    if (longTests())
        std::printf("merging copy: %d kills, %d merges logged, %d broken stores, %d lost merges\n", want, merges, broken,
                    lost);
}

TEST(ProgressEdgesLong, TwoCopiesOnOneFolderLoseNothing) {
    TempFolder t;
    const std::string data = t.path + "/data";
    fs::create_directories(data);
    const int want = rounds(4, 200);
    int lost = 0, turnedAway = 0, merged = 0;
    for (int round = 0; round < want; ++round) {
        // Both start at once; each merges one square of its own stage and quits.
        pid_t pids[2];
        for (int copy = 0; copy < 2; ++copy) {
            pids[copy] = ::fork();
            ASSERT_GE(pids[copy], 0);
            if (pids[copy] == 0) {
                ::setenv("TMPDIR", t.path.c_str(), 1);
                setLogToStderr(false);
                int rc = 0;
                try {
                    AppHarness h({"--data-dir", data});
                    endGameWith(1 + copy, {round % 64});
                    h.world().instantiate("scenes/ResultScene");
                    h.run(0.5);
                } catch (const std::exception&) {
                    rc = 3;  // the other copy owns the folder
                }
                ::_exit(rc);
            }
        }
        bool done[2];
        for (int copy = 0; copy < 2; ++copy) {
            int status = 0;
            ::waitpid(pids[copy], &status, 0);
            ASSERT_TRUE(WIFEXITED(status));
            done[copy] = WEXITSTATUS(status) == 0;
            turnedAway += WEXITSTATUS(status) == 3;
        }
        PrefStore p(data);
        for (int copy = 0; copy < 2; ++copy) {
            if (!done[copy]) continue;
            ++merged;
            std::string rec = p.getString("recOpenPoint" + std::to_string(1 + copy));
            if (rec.size() < 127 || rec[2 * (round % 64)] != '1') ++lost, ADD_FAILURE() << "round " << round << " copy " << copy;
        }
    }
    EXPECT_GE(merged, want) << "at least one copy of each pair plays";
    EXPECT_EQ(lost, 0);
    if (longTests())
        std::printf("two copies: %d rounds, %d merges, %d copies turned away, %d lost merges\n", want, merged,
                    turnedAway, lost);
}

}  // namespace
}  // namespace tr::test
