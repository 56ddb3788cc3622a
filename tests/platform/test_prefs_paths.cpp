/*
 * Checks the path and file helpers that the preferences rest on: where the default folders lie,
 * how folders and files are made, read and removed, and that writeFileAtomic replaces a file whole
 * or not at all. Environment changes go through EnvOverride, which undoes them when it leaves
 * scope, and the file tests work in a temporary folder. Counting the entries of that folder after
 * a write is how they notice a temporary file that stayed behind.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <map>
#include <thread>
#include <filesystem>
#include <optional>

#include "platform/Paths.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace tr {
namespace {

// Sets (or clears) environment variables for one test and puts them back afterwards.
class EnvOverride {
public:
    // A null value unsets the variable, which is not the same as setting it to an empty string.
    void set(const char* name, const char* value) {
        // Only the first call for a name saves the old value; a second one would save the test's
        // own value and restore that.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            // Copied into a string, because a later setenv may change or free what getenv pointed
            // to.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    // Runs on every way out of the scope, including the early return of a failed ASSERT.
    ~EnvOverride() {
        for (auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }

private:
    // Holds nullopt for a variable that was not set, so it is unset again and not left empty.
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(PrefsPaths, DefaultFoldersFollowTheXdgVariables) {
    // The xdg value goes into both XDG variables. Null, empty and relative values count as not
    // given and lead to the folders under HOME; a trailing slash must not be doubled.
    struct Case { const char* xdg; const char* home; const char* data; const char* cache; };
    const Case cases[] = {
        {"/x/share", "/home/u", "/x/share/tamble-reversi", "/x/share/tamble-reversi"},
        {nullptr, "/home/u", "/home/u/.local/share/tamble-reversi", "/home/u/.cache/tamble-reversi"},
        {"", "/home/u", "/home/u/.local/share/tamble-reversi", "/home/u/.cache/tamble-reversi"},
        {"relative/dir", "/home/u", "/home/u/.local/share/tamble-reversi", "/home/u/.cache/tamble-reversi"},
        {"/x/", "/home/u/", "/x/tamble-reversi", "/x/tamble-reversi"},
    };
    for (const auto& c : cases) {
        // Made inside the loop, so each case starts from the original environment.
        EnvOverride env;
        env.set("XDG_DATA_HOME", c.xdg);
        env.set("XDG_CACHE_HOME", c.xdg);
        env.set("HOME", c.home);
        EXPECT_EQ(defaultDataDir(), c.data) << (c.xdg ? c.xdg : "(unset)");
        EXPECT_EQ(defaultCacheDir(), c.cache) << (c.xdg ? c.xdg : "(unset)");
    }
}

TEST(PrefsPaths, FileHelpers) {
    const test::TempDir tmp("tr-paths-");
    const std::string& root = tmp.str();
    EXPECT_EQ(joinPath(root, "a.txt"), root + "/a.txt");
    // A slash already there is not repeated.
    EXPECT_EQ(joinPath(root + "/", "a.txt"), root + "/a.txt");

    const std::string deep = root + "/one/two/three";
    EXPECT_TRUE(makeDirs(deep));
    EXPECT_TRUE(makeDirs(deep));  // already there
    EXPECT_TRUE(fs::is_directory(deep));

    const std::string file = joinPath(deep, "f.bin");
    EXPECT_FALSE(fileExists(file));
    EXPECT_EQ(readFile(file), std::nullopt);
    // The length is given because the text holds a NUL, which would otherwise end the string after
    // "a".
    std::string bytes("a\0b\xff", 4);
    ASSERT_TRUE(writeFileAtomic(file, bytes));
    EXPECT_EQ(readFile(file), bytes);
    // A second write must replace the shorter-lived content completely, with no rest of the old
    // bytes.
    ASSERT_TRUE(writeFileAtomic(file, "second"));
    EXPECT_EQ(readFile(file), "second");
    EXPECT_EQ(std::distance(fs::directory_iterator(deep), fs::directory_iterator()), 1) << "a temporary file stayed";

    EXPECT_FALSE(makeDirs(joinPath(file, "sub")));  // a file stands in the way
    std::string error;
    // The parent is a file, so no temporary can be created beside the target; the reason must
    // arrive through the error argument.
    EXPECT_FALSE(writeFileAtomic(joinPath(file, "x"), "y", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(readFile(deep), std::nullopt);  // a folder is no file

    EXPECT_TRUE(removeFile(file));
    EXPECT_FALSE(fileExists(file));
    EXPECT_TRUE(removeFile(file));  // already gone: no failure
}

// Two writers of one file (two copies of the game, before the folder lock turns the second
// away) must never break each other's write, nor let a reader see a cut file.
TEST(PrefsPaths, ConcurrentWritersNeverSpoilEachOther) {
    const test::TempDir tmp("tr-paths-");
    const std::string& root = tmp.str();
    const std::string file = joinPath(root, "prefs.json");
    // Each content is one repeated letter, so a cut or mixed read equals neither string.
    const std::string a(8000, 'a'), b(8000, 'b');
    // Written before the reader starts, so a missing file counts as a bad read from the first one
    // on.
    ASSERT_TRUE(writeFileAtomic(file, a));
    std::atomic<bool> done{false};
    std::atomic<int> failures{0}, badReads{0}, reads{0};
    auto writer = [&](const std::string& bytes) {
        for (int i = 0; i < 150; ++i)
            if (std::string err; !writeFileAtomic(file, bytes, &err)) {
                // failures++ gives the old count, so only the first failure is printed while the
                // rest are still counted.
                if (failures++ == 0) ADD_FAILURE() << err;
            }
    };
    std::thread reader([&] {
        while (!done) {
            auto got = readFile(file);
            ++reads;
            if (!got || (*got != a && *got != b)) ++badReads;
        }
    });
    std::thread w1(writer, a), w2(writer, b);
    // The writers must end before done is set, so the reader overlaps all their writes; it is
    // joined before its counts are checked.
    w1.join(), w2.join();
    done = true;
    reader.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(badReads, 0) << "of " << reads << " reads";
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
}

TEST(PrefsPaths, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    const test::TempDir tmp("tr-paths-");
    const std::string& root = tmp.str();
    const std::string file = joinPath(root, "f.json");
    ASSERT_TRUE(writeFileAtomic(file, "old"));
    // Makes the write fail with the error for a full disk without needing one.
    setWriteFaultForTests([](const std::string&) { return ENOSPC; });
    std::string err;
    // EXPECT and not ASSERT: a return here would skip the reset below, and the fault would stay on
    // for later tests.
    EXPECT_FALSE(writeFileAtomic(file, "new", &err));
    setWriteFaultForTests(nullptr);
    EXPECT_NE(err.find("No space left"), std::string::npos) << err;
    EXPECT_EQ(readFile(file), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace tr
