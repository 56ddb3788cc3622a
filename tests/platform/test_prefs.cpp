/*
 * Puts PrefStore through typed reads, reloads, damaged files, failing writes and leftovers,
 * checking memory, disk and log together. A disk-backed test typically makes a temporary folder,
 * plants or saves a prefs.json in it, builds a store on that folder, and then builds a second
 * store to see what really reached the disk. Loading happens in the constructor, so a file must be
 * planted, and a LogCapture opened, before the store is made. Two outcomes are kept apart: a file
 * that parses loses just its odd keys or sections, while one refused as a whole is renamed to a
 * prefs.json.corrupt- name and the store starts empty.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <functional>
#include <map>
#include <future>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Prefs.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace tr {
namespace {

// The store's folder, with what the tests look for in it.
struct PrefsDir : test::TempDir {
    // The base is built before this member, so str() already names the finished folder here.
    const std::string path = str();
    PrefsDir() : TempDir("tr-prefs-") {}
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(file(name), std::ios::binary) << bytes;
    }
    // Sorted because a directory iterator gives no promised order, and the tests compare or index
    // the result.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(path)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Matches the name's start only, so the time and any suffix after it are free. The order is
    // that of names().
    std::vector<std::string> corruptFiles() const {
        std::vector<std::string> out;
        for (auto& n : names())
            if (n.rfind("prefs.json.corrupt-", 0) == 0) out.push_back(n);
        return out;
    }
};

// Records a failure but still returns a null Json when the file is missing or does not parse, so
// the caller's comparison fails as well instead of the test stopping on an empty optional.
Json fileJson(const std::string& path) {
    auto text = readFile(path);
    EXPECT_TRUE(text) << path;
    auto j = parseJson(text ? *text : "");
    EXPECT_TRUE(j) << path;
    return j ? *j : Json();
}

// A getter converts nothing in memory: a key held as one type reads as absent through the other
// two getters, and the caller's default comes back.
TEST(PrefStore, TypedReadsFallBackToTheDefault) {
    PrefStore p;
    p.setInt("i", 7);
    p.setFloat("f", 1.5f);
    p.setString("s", "abc");

    struct Case { const char* key; char as; const char* expected; };
    // Each value read through each getter, with a default that shows when it was used.
    const Case cases[] = {
        {"i", 'i', "7"},       {"i", 'f', "-1.000000"}, {"i", 's', "def"},
        {"f", 'i', "-1"},      {"f", 'f', "1.500000"},  {"f", 's', "def"},
        {"s", 'i', "-1"},      {"s", 'f', "-1.000000"}, {"s", 's', "abc"},
        {"none", 'i', "-1"},   {"none", 'f', "-1.000000"}, {"none", 's', "def"},
    };
    // Results are compared as text so one table serves three types. std::to_string prints a float
    // with six decimals, hence 1.5f is expected as "1.500000" and the default -1.0f as
    // "-1.000000".
    for (const auto& c : cases) {
        std::string got = c.as == 'i'   ? std::to_string(p.getInt(c.key, -1))
                          : c.as == 'f' ? std::to_string(p.getFloat(c.key, -1.0f))
                                        : p.getString(c.key, "def");
        EXPECT_EQ(got, c.expected) << c.key << " as " << c.as;
    }
    EXPECT_TRUE(p.hasKey("i"));
    EXPECT_FALSE(p.hasKey("none"));
    // Without a default argument the fallback is 0 for an int and the empty string for a string.
    EXPECT_EQ(p.getInt("none"), 0);
    EXPECT_EQ(p.getString("none"), "");
}

// A key has one type at a time. After the second set the int is gone, and the text "3" is not read
// as the number 3, so getInt falls back to -1.
TEST(PrefStore, SettingAnotherTypeReplacesTheKey) {
    PrefStore p;
    p.setInt("k", 3);
    p.setString("k", "3");
    EXPECT_EQ(p.getInt("k", -1), -1);
    EXPECT_EQ(p.getString("k"), "3");
    p.deleteKey("k");
    EXPECT_FALSE(p.hasKey("k"));
}

TEST(PrefStore, ValuesSurviveAReload) {
    PrefsDir d;
    {
        PrefStore p(d.path);
        p.setInt("recOpenCnt0", 64);
        // Both ends of the int range must come back exactly, without being clamped or passing
        // through a float.
        p.setInt("min", INT_MIN);
        p.setInt("max", INT_MAX);
        p.setFloat("vol", 0.1f);
        p.setFloat("neg", -3.25e-7f);
        p.setString("recOpenPoint0", "1,0,1");
        p.setString("jp", "タンブルリバーシ");
        p.setString("quotes", "a\"b\\c\n\t");
        p.setString("empty", "");
        EXPECT_TRUE(p.dirty());
        EXPECT_TRUE(p.save());
        EXPECT_FALSE(p.dirty());
    }
    // The first store is already destroyed, so these values can come only from the file.
    PrefStore q(d.path);
    EXPECT_EQ(q.getInt("recOpenCnt0"), 64);
    EXPECT_EQ(q.getInt("min"), INT_MIN);
    EXPECT_EQ(q.getInt("max"), INT_MAX);
    // Exact equality is meant: neither 0.1f nor -3.25e-7f has an exact binary form, so the written
    // digits must be enough to give back the same float.
    EXPECT_EQ(q.getFloat("vol"), 0.1f);
    EXPECT_EQ(q.getFloat("neg"), -3.25e-7f);
    EXPECT_EQ(q.getString("recOpenPoint0"), "1,0,1");
    EXPECT_EQ(q.getString("jp"), "タンブルリバーシ");
    EXPECT_EQ(q.getString("quotes"), "a\"b\\c\n\t");
    // An empty string is a stored value, not a missing key. getString could not tell the two
    // apart, so hasKey is asked.
    EXPECT_TRUE(q.hasKey("empty"));
    // Loading by itself must not count as a change, or a start without edits would rewrite the
    // file.
    EXPECT_FALSE(q.dirty());
    EXPECT_EQ(d.names(), std::vector<std::string>{"prefs.json"});  // no temporary file left
}

TEST(PrefStore, FileHasTheDocumentedShape) {
    PrefsDir d;
    PrefStore p(d.path);
    p.setInt("a", 1);
    p.setFloat("b", 2.5f);
    p.setString("c", "x");
    ASSERT_TRUE(p.save());
    EXPECT_EQ(p.path(), d.file("prefs.json"));
    // 2.5 is exact both as a float and as the double the parser yields, so the trees can be
    // compared with plain equality.
    Json expected = {{"format", 1}, {"int", {{"a", 1}}}, {"float", {{"b", 2.5}}}, {"string", {{"c", "x"}}}};
    EXPECT_EQ(fileJson(p.path()), expected);

    p.deleteAll();
    ASSERT_TRUE(p.save());
    // Emptied sections are still written, as empty objects, and the format number stays.
    Json empty = {{"format", 1}, {"int", Json::object()}, {"float", Json::object()}, {"string", Json::object()}};
    EXPECT_EQ(fileJson(p.path()), empty);
}

TEST(PrefStore, FlushWritesOnlyWhatChanged) {
    PrefsDir d;
    PrefStore p(d.path);
    // Having nothing to write counts as success, so a caller may flush at any time and read false
    // as a real failure.
    EXPECT_TRUE(p.flushIfDirty());
    EXPECT_FALSE(fileExists(p.path()));  // nothing changed, nothing written

    p.setInt("a", 1);
    EXPECT_TRUE(p.flushIfDirty());
    EXPECT_EQ(PrefStore(d.path).getInt("a"), 1);

    p.setInt("a", 1);  // same value: no change
    EXPECT_FALSE(p.dirty());
    // Deleting a key that is not there leaves the store unchanged, whereas deleting a real one
    // below must reach the disk.
    p.deleteKey("absent");
    EXPECT_FALSE(p.dirty());
    p.deleteKey("a");
    EXPECT_TRUE(p.dirty());
    EXPECT_TRUE(p.flushIfDirty());
    EXPECT_FALSE(PrefStore(d.path).hasKey("a"));
}

TEST(PrefStore, CreatesAMissingDataFolder) {
    PrefsDir d;
    // Three levels are missing here, so making just the last folder would not be enough.
    std::string dir = d.path + "/a/b/tamble-reversi";
    PrefStore p(dir);
    p.setString("k", "v");
    ASSERT_TRUE(p.save());
    EXPECT_EQ(PrefStore(dir).getString("k"), "v");
}

TEST(PrefStore, OddValuesAreSalvagedKeyByKey) {
    PrefsDir d;
    // The int values straddle the range: 2147483648 is one past INT_MAX, -2147483649 one below
    // INT_MIN, 1099511627776 is 2 to the 40th, and the twenty nines do not fit 64 bits either. In
    // the float section 1e39 is above the largest float, about 3.4e38, and is dropped instead of
    // clamped.
    d.write("prefs.json", R"({"format": 1,
        "int": {"ok": 5, "neg": -2147483648, "big": 2147483648, "small": -2147483649, "pow40": 1099511627776,
                "huge": 99999999999999999999, "point0": 10.0, "digits": "10", "signed": "-3",
                "frac": 1.5, "word": "ten", "nul": null, "list": [1]},
        "float": {"fok": 0.25, "whole": 3, "over": 1e39, "str": "1.0", "bool": true},
        "string": {"sok": "x", "num": 1, "obj": {}},
        "extra": "ignored"})");
    LogCapture log;
    PrefStore p(d.path);
    EXPECT_TRUE(d.corruptFiles().empty());
    // Whole numbers in any spelling are that int; past the int range they saturate, so a
    // far too large count still reads as too large where it is bounded.
    const std::pair<const char*, int> ints[] = {{"ok", 5},           {"neg", INT_MIN},   {"big", INT_MAX},
                                                {"small", INT_MIN},  {"pow40", INT_MAX}, {"huge", INT_MAX},
                                                {"point0", 10},      {"digits", 10},     {"signed", -3}};
    // The default -7 equals none of the expected values, so a skipped key cannot pass as a loaded
    // one.
    for (auto [key, value] : ints) EXPECT_EQ(p.getInt(key, -7), value) << key;
    EXPECT_EQ(p.getFloat("fok"), 0.25f);
    EXPECT_EQ(p.getFloat("whole"), 3.0f);
    EXPECT_EQ(p.getString("sok"), "x");
    // The rest is skipped, each with one line naming it; nothing else is lost.
    const char* skipped[] = {"int frac", "int word", "int nul", "int list", "float over",
                             "float str", "float bool", "string num", "string obj"};
    // Nine skipped entries give nine lines. The clamped ints, the numbers given as text and the
    // unknown "extra" member add none, so the count would catch a stray message about them.
    EXPECT_EQ(log.lines.size(), std::size(skipped));
    for (const char* what : skipped) {
        // Takes the part after the space: "int frac" gives the key "frac". The whole text is still
        // used below, since the log line names the section too.
        std::string key = std::string(what).substr(std::string(what).find(' ') + 1);
        EXPECT_FALSE(p.hasKey(key)) << key;
        EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                                [&](const std::string& l) { return l.rfind(std::string("prefs: ") + what + " unreadable", 0) == 0; }),
                  1)
            << what;
    }
    // A salvaged file is written back in the plain form.
    ASSERT_TRUE(p.save());
    // The file read "digits" as the text "10" and "pow40" as 2 to the 40th; after the save both
    // are plain numbers holding the value that was loaded.
    Json j = fileJson(p.path());
    EXPECT_EQ(j["int"]["digits"], 10);
    EXPECT_EQ(j["int"]["pow40"], INT_MAX);
    // Sections may be missing.
    d.write("prefs.json", R"({"format": 1, "string": {"s": "t"}})");
    // A file with just a string section loads without the int and float ones.
    EXPECT_EQ(PrefStore(d.path).getString("s"), "t");
}

TEST(PrefStore, OneOddPartOfTheFileCostsOnlyThatPart) {
    // The fields s and a are what the reads should give, with "-" and -1 standing for a value that
    // was lost; logLines is the exact number of messages. A format of "1" or 1.0 counts as 1 and
    // is not worth a line.
    struct Case { const char* name; std::string content; const char* s; int a; int logLines; };
    const Case cases[] = {
        {"format as text", R"({"format": "1", "int": {"a": 1}, "string": {"s": "t"}})", "t", 1, 0},
        {"format as 1.0", R"({"format": 1.0, "int": {"a": 1}, "string": {"s": "t"}})", "t", 1, 0},
        {"float section a list", R"({"format": 1, "float": [], "int": {"a": 1}, "string": {"s": "t"}})", "t", 1, 1},
        {"int section a list", R"({"format": 1, "int": [1, 2], "string": {"s": "t"}})", "t", -1, 1},
        {"string section a number", R"({"format": 1, "int": {"a": 1}, "string": 5})", "-", 1, 1},
        {"ill-formed UTF-8", "{\"format\": 1, \"int\": {\"a\": 1}, \"string\": {\"s\": \"t\xff\"}}",
         "t\xEF\xBF\xBD", 1, 1},
        {"stray continuation in a key", "{\"format\": 1, \"int\": {\"a\": 1, \"b\x80\": 2}, \"string\": {\"s\": \"t\"}}",
         "t", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrefsDir d;
        d.write("prefs.json", c.content);
        LogCapture log;
        PrefStore p(d.path);
        EXPECT_TRUE(d.corruptFiles().empty());
        EXPECT_EQ(p.getString("s", "-"), c.s);
        EXPECT_EQ(p.getInt("a", -1), c.a);
        EXPECT_EQ(static_cast<int>(log.lines.size()), c.logLines);
        // What loaded is written back whole and readable.
        ASSERT_TRUE(p.save());
        // Comparing the serialized forms covers the entire store, including keys the table does
        // not look at.
        EXPECT_EQ(PrefStore(d.path).serialize(), p.serialize());
    }
}

// What used to crash every start (a stack overflow printing a deep value for the log) or
// cost the whole file (a number no double holds) costs one key.
TEST(PrefStore, ValuesThatWouldOverwhelmTheReaderCostOnlyTheirKey) {
    // Well-formed JSON with 60,000 lists inside each other: code that recurses once per level, to
    // parse, print or free the value, could run out of stack on it.
    const std::string deep = std::string(60000, '[') + std::string(60000, ']');
    struct Case { const char* name; const char* section; std::string value; };
    const Case cases[] = {
        {"an int past a double", "int", "1e400"},
        {"a float past a double", "float", "-1e400"},
        {"a string section number past a double", "string", "123456789e999999999999"},
        {"a 400-digit int", "int", std::string(400, '9')},
        {"a value nested 60,000 deep", "int", deep},
        {"a string nested 60,000 deep", "string", deep},
        {"a deep object", "float", [] {
             // Builds {"k":{"k": and so on 50,000 deep around a single 1, since nested objects may
             // take another path than nested lists.
             std::string s;
             for (int i = 0; i < 50000; ++i) s += "{\"k\":";
             return s + "1" + std::string(50000, '}');
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrefsDir d;
        // Each section starts with one good key, so the odd one always has a neighbour in its own
        // section and in the other two that must survive.
        std::map<std::string, std::string> body = {{"int", R"("recOpenCnt0": 6)"}, {"float", R"("f": 0.5)"},
                                                   {"string", R"("s": "t")"}};
        // For the first case the int section becomes "recOpenCnt0": 6, "odd": 1e400. Placing the
        // odd value last means the good key before it has already been read.
        body[c.section] += R"(, "odd": )" + c.value;
        d.write("prefs.json", R"({"format": 1, "int": {)" + body["int"] + R"(}, "float": {)" + body["float"] +
                                  R"(}, "string": {)" + body["string"] + "}}");
        LogCapture log;
        PrefStore p(d.path);
        EXPECT_TRUE(d.corruptFiles().empty());
        EXPECT_EQ(p.getInt("recOpenCnt0"), 6);
        EXPECT_EQ(p.getString("s"), "t");
        EXPECT_EQ(p.getFloat("f"), 0.5f);
        EXPECT_FALSE(p.hasKey("odd"));
        ASSERT_EQ(log.lines.size(), 1u);
        // The message must begin with the section and the key, and an opening bracket must follow
        // for the detail.
        EXPECT_EQ(log.lines[0].rfind(std::string("prefs: ") + c.section + " odd unreadable (", 0), 0u) << log.lines[0];
        // The longest values here exceed 100,000 characters, so the limit fails at once if one is
        // logged in full.
        EXPECT_LT(log.lines[0].size(), 200u) << "the value is shown cut short";
        ASSERT_TRUE(p.save());
        EXPECT_EQ(PrefStore(d.path).serialize(), p.serialize());
    }
}

// Saving replaces a file by way of a temporary one. Done on the link's own name that would swap
// the link for a plain file, so the store has to work on the name the link leads to.
TEST(PrefStore, ASymlinkedFileIsWrittenThroughToItsTarget) {
    PrefsDir d;
    fs::create_directory(d.file("elsewhere"));
    fs::create_directory(d.file("data"));
    struct Case { const char* name; std::string link; };
    const Case cases[] = {
        {"an absolute link", d.file("elsewhere/prefs.json")},
        {"a relative link", "../elsewhere/prefs.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written afresh for each case, because the previous one left a at 2 in the shared target.
        d.write("elsewhere/prefs.json", R"({"format": 1, "int": {"a": 1}})");
        // Removes the link and not its target. In the first round there is nothing to remove,
        // which fs::remove does not treat as an error.
        fs::remove(d.file("data/prefs.json"));
        // A relative link is resolved from the folder holding it, so "../elsewhere" starts at
        // data, not at the working directory of the test.
        fs::create_symlink(c.link, d.file("data/prefs.json"));
        PrefStore p(d.file("data"));
        EXPECT_EQ(p.getInt("a"), 1);
        p.setInt("a", 2);
        ASSERT_TRUE(p.save());
        EXPECT_TRUE(fs::is_symlink(d.file("data/prefs.json"))) << "the link stays";
        EXPECT_EQ(PrefStore(d.file("elsewhere")).getInt("a"), 2) << "the file it names has the change";
        EXPECT_EQ(PrefStore(d.file("data")).getInt("a"), 2);
        // The temporary file went beside the target, and nothing of it stays anywhere.
        for (const char* dir : {"data", "elsewhere"})
            for (auto& e : fs::directory_iterator(d.file(dir)))
                EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
    // A link to a file not there yet makes it; one into a missing folder cannot be followed
    // and is replaced, so progress is still kept.
    fs::remove(d.file("elsewhere/prefs.json"));
    {
        // The link is dangling now, but its folder exists, so the save can create the target and
        // keep the link.
        PrefStore p(d.file("data"));
        p.setInt("a", 3);
        ASSERT_TRUE(p.save());
        EXPECT_TRUE(fs::is_symlink(d.file("data/prefs.json")));
        EXPECT_EQ(PrefStore(d.file("elsewhere")).getInt("a"), 3);
    }
    fs::remove(d.file("data/prefs.json"));
    fs::create_symlink(d.file("gone/prefs.json"), d.file("data/prefs.json"));
    // The folder "gone" does not exist, so following the link could never succeed; the save puts a
    // regular file in the link's place.
    PrefStore p(d.file("data"));
    p.setInt("a", 4);
    ASSERT_TRUE(p.save());
    EXPECT_FALSE(fs::is_symlink(d.file("data/prefs.json")));
    EXPECT_EQ(PrefStore(d.file("data")).getInt("a"), 4);
}

// These files are refused as a whole. The format must be a number or text equal to 1, the top
// level an object, and nothing but that object may be in the file; a mistake outside the values
// leaves nothing that can be salvaged key by key.
TEST(PrefStore, UnreadableFilesAreMovedAsideAndTheStoreStartsEmpty) {
    struct Case { const char* name; std::string content; };
    const Case cases[] = {
        {"empty file", ""},
        {"garbage", "\x01\x02 not json at all"},
        {"truncated", R"({"format": 1, "int": {"recOpenCnt0": 6)"},
        {"a list", "[1, 2, 3]"},
        {"a string", "\"prefs\""},
        {"no format", R"({"int": {"a": 1}})"},
        {"other format", R"({"format": 2, "int": {"a": 1}})"},
        {"format of another spelling", R"({"format": "one", "int": {"a": 1}})"},
        {"format with a fraction", R"({"format": 1.5, "int": {"a": 1}})"},
        // The real file is a few KB: a file past 1 MB is not read (nor written back).
        {"over 1 MB", R"({"format": 1, "int": {"a": 1}, "string": {"pad": ")" + std::string(1024 * 1024, 'x') + "\"}}"},
        // Under 1 MB as found, over it as this program writes it (a key a line): the next
        // start would have refused what this one saved.
        {"over 1 MB once written", [] {
             // The digits of 0 to 99999 come to 488,890 characters, and quotes, colon, value and
             // comma add five per key, so the file has about 989,000 bytes, below the limit of
             // 1,048,576. One line break per key alone adds 100,000 more and takes it over.
             std::string keys;
             for (int i = 0; i < 100000; ++i) keys += (i ? ",\"" : "\"") + std::to_string(i) + "\":1";
             return R"({"format":1,"int":{)" + keys + "}}";
         }()},
        {"ill-formed UTF-8 outside strings", "{\"format\": 1, \xff \"int\": {\"a\": 1}}"},
        {"trailing bytes", R"({"format": 1} {"format": 1})"},
        {"NUL byte", std::string("{\"format\": 1}\0junk", 19)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrefsDir d;
        d.write("prefs.json", c.content);
        LogCapture log;
        PrefStore p(d.path);
        // Several cases do contain a readable-looking a or recOpenCnt0; none of it may leak into
        // the fresh store.
        EXPECT_FALSE(p.hasKey("a"));
        EXPECT_FALSE(p.hasKey("recOpenCnt0"));
        // Exactly one line, which tells where the file went, and no further line per key.
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find("moved to"), std::string::npos) << log.lines[0];
        auto moved = d.corruptFiles();
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(readFile(d.file(moved[0])), c.content);  // kept byte for byte
        // The file was renamed, not copied, so the old name is free for the next save.
        EXPECT_FALSE(fileExists(p.path()));
        // The store works normally afterwards.
        p.setInt("a", 2);
        EXPECT_TRUE(p.save());
        EXPECT_EQ(PrefStore(d.path).getInt("a"), 2);
    }
}

// A folder of this name would make the final rename of a save fail, so it has to be out of the way
// before the first save.
TEST(PrefStore, AFolderInPlaceOfTheFileIsMovedAsideToo) {
    PrefsDir d;
    fs::create_directory(d.file("prefs.json"));
    LogCapture log;
    PrefStore p(d.path);
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(d.corruptFiles().size(), 1u);
    p.setInt("a", 1);
    EXPECT_TRUE(p.save());
}

// The loop normally finishes within a second, so the time in the name cannot tell the three files
// apart. Without a further suffix a later rename would replace an earlier file and fewer than
// three would remain.
TEST(PrefStore, CorruptNamesAreUniqueWithinOneSecond) {
    PrefsDir d;
    for (int i = 0; i < 3; ++i) {
        d.write("prefs.json", "broken " + std::to_string(i));
        PrefStore p(d.path);
    }
    auto moved = d.corruptFiles();
    ASSERT_EQ(moved.size(), 3u);
    // prefs.json.corrupt-YYYYMMDD-HHMMSS, possibly with a -N suffix
    EXPECT_EQ(moved[0].substr(0, 19), "prefs.json.corrupt-");
    // The time part is fixed at 15 characters and a suffix can only lengthen the name, so the bare
    // form is the lower bound.
    EXPECT_GE(moved[0].size(), std::string("prefs.json.corrupt-20250101-000000").size());
}

TEST(PrefStore, SaveFailsAndLogsWhenTheFolderIsNotWritable) {
    PrefsDir d;
    std::string dir = d.file("data");
    PrefStore p(dir);
    p.setInt("a", 1);
    // Put a plain file where the folder was: no write can succeed, even as root.
    fs::remove_all(dir);
    // With a plain file at this path neither the folder nor a file inside it can be created.
    d.write("data", "not a folder");
    {
        LogCapture log;
        EXPECT_FALSE(p.save());
        // A failed save must leave the store dirty, otherwise flushIfDirty would see nothing to do
        // and the change would be lost.
        EXPECT_TRUE(p.dirty());
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].rfind("prefs: save failed: ", 0), 0u) << log.lines[0];
    }
    {
        // The end-of-frame flush keeps trying, but says so only once.
        LogCapture log;
        for (int i = 0; i < 10; ++i) EXPECT_FALSE(p.flushIfDirty());
        // None or one is accepted, because the save above has already reported the same trouble.
        EXPECT_LE(log.lines.size(), 1u);
    }
    // Once the folder is back, the pending change goes out.
    fs::remove(d.file("data"));
    // Removing the plain file leaves no folder at all, so this flush has to create it again before
    // writing.
    EXPECT_TRUE(p.flushIfDirty());
    EXPECT_FALSE(p.dirty());
    EXPECT_EQ(PrefStore(dir).getInt("a"), 1);
}

// A data folder that cannot take the file: a plain file where the folder should be (which
// stops root too, as `make test` runs), and a read-only folder where permissions bind.
TEST(PrefStore, SaveFailsWhenTheFolderCannotTakeTheFile) {
    {
        PrefsDir d;
        const std::string folder = d.path + "/data";
        PrefStore p(folder);
        p.setInt("a", 1);
        fs::remove_all(folder);
        // Creates a plain file under the folder's name; the stream is a temporary, so it is closed
        // and flushed before the save is tried.
        std::ofstream(folder) << "not a folder";
        LogCapture log;
        EXPECT_FALSE(p.save());
        EXPECT_EQ(log.lines.size(), 1u);
        EXPECT_TRUE(p.dirty()) << "the change stays in memory";
    }
    // Root is not bound by permission bits, so this half would see the save succeed there. Mode
    // 0500 still lets the folder be read and entered but nothing be created in it, and 0700 is put
    // back so the folder can be cleaned up.
    if (::geteuid() != 0) {
        PrefsDir d;
        PrefStore p(d.path);
        p.setInt("a", 1);
        ::chmod(d.path.c_str(), 0500);
        LogCapture log;
        EXPECT_FALSE(p.save());
        EXPECT_EQ(log.lines.size(), 1u);
        ::chmod(d.path.c_str(), 0700);
    }
}

TEST(PrefStore, IllFormedUtf8InAStringDoesNotStopTheWrite) {
    PrefsDir d;
    PrefStore p(d.path);
    // The literal is split because a hex escape takes every hex digit that follows: joined, it
    // would be read as \xffb.
    p.setString("bad", "a\xff" "b");
    p.setInt("n", 4);
    // 0xC3 opens a two-byte character whose second byte never comes, so the key is ill-formed at
    // its very end.
    p.setInt("key\xc3", 5);
    ASSERT_TRUE(p.save());
    PrefStore q(d.path);
    EXPECT_EQ(q.getInt("n"), 4);
    EXPECT_EQ(q.getString("bad"), "a\xef\xbf\xbd" "b");  // the bad byte became U+FFFD
    // Keys are repaired like values, so after a reload the entry is found under the replaced name.
    EXPECT_EQ(q.getInt("key\xef\xbf\xbd"), 5);
}

// A store made without a folder has an empty path, and its save succeeds without doing any work,
// so callers need no special case.
TEST(PrefStore, MemoryOnlyStoreNeverTouchesTheDisk) {
    PrefStore p;
    p.setInt("a", 1);
    EXPECT_TRUE(p.save());
    EXPECT_TRUE(p.path().empty());
    EXPECT_EQ(p.getInt("a"), 1);
}

}  // namespace
}  // namespace tr

namespace tr {
namespace {

// Opening a pipe for reading normally waits until someone opens it for writing. The load therefore
// runs on its own thread with a time limit, and must find out what kind of file it has before
// opening it in a way that waits.
TEST(PrefStore, ANamedPipeInPlaceOfTheFileIsMovedAsideWithoutWaiting) {
    PrefsDir d;
    ASSERT_EQ(::mkfifo(d.file("prefs.json").c_str(), 0644), 0);
    // Loading must not block on the pipe; should it, a writer lets it go so the test ends.
    auto load = std::async(std::launch::async, [&] {
        LogCapture log;
        PrefStore p(d.path);
        p.setInt("a", 1);
        // The pair is built after save() has run, so the copied lines include anything the save
        // logged as well.
        return std::make_pair(log.lines, p.save());
    });
    if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // A non-blocking open for writing succeeds only if a reader is there. Opening and closing
        // at once gives a stuck reader its end of file; without that, the future would wait for
        // the thread and the test would hang.
        int fd = ::open(d.file("prefs.json").c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        load.wait();
        FAIL() << "opening prefs.json waited on the pipe";
    }
    auto [lines, saved] = load.get();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("not a regular file"), std::string::npos) << lines[0];
    EXPECT_TRUE(saved);
    EXPECT_EQ(d.corruptFiles().size(), 1u);
    EXPECT_EQ(PrefStore(d.path).getInt("a"), 1);
}

TEST(PrefStore, LeftoversOfInterruptedWritesNeverBlockASave) {
    // Each make puts one leftover beside a good prefs.json, which must load as if the leftover
    // were not there.
    struct Case { const char* name; std::function<void(const PrefsDir&)> make; };
    const Case cases[] = {
        {"an empty folder", [](const PrefsDir& d) { fs::create_directory(d.file("prefs.json.tmp")); }},
        {"a folder with something in it",
         [](const PrefsDir& d) {
             // A folder with content cannot be removed by a plain unlink or rmdir, and its content
             // is not the store's to delete.
             fs::create_directory(d.file("prefs.json.tmp"));
             d.write("prefs.json.tmp/keep", "the player's");
         }},
        {"a dangling symlink", [](const PrefsDir& d) { fs::create_symlink(d.file("nowhere"), d.file("prefs.json.tmp")); }},
        {"a half-written file", [](const PrefsDir& d) { d.write("prefs.json.tmp", "{\"format\": 1, \"int\": {"); }},
        {"a unique leftover", [](const PrefsDir& d) { d.write("prefs.json.tmp-a1B2c3", "{"); }},
        {"a unique folder", [](const PrefsDir& d) { fs::create_directory(d.file("prefs.json.tmp-Zz9900")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrefsDir d;
        d.write("prefs.json", R"({"format": 1, "int": {"a": 1}})");
        c.make(d);
        LogCapture log;
        PrefStore p(d.path);
        EXPECT_EQ(p.getInt("a"), 1);
        // One line while loading, in each case, whether the leftover was removed or renamed.
        EXPECT_EQ(log.lines.size(), 1u);
        p.setInt("a", 2);
        EXPECT_TRUE(p.save());
        EXPECT_EQ(PrefStore(d.path).getInt("a"), 2);
        // After the save there may be the file itself and things renamed to an .aside- name.
        // Anything else would be a leftover still in place or a new temporary file.
        for (const std::string& n : d.names())
            EXPECT_TRUE(n == "prefs.json" || n.find(".aside-") != std::string::npos) << n;
    }
    // A file that only looks alike is someone else's.
    PrefsDir d;
    // The unique leftovers above end in six letters or digits after "tmp-". This ending,
    // "notes.txt", has nine characters and a dot, so sharing the prefix alone must not get a file
    // cleared.
    d.write("prefs.json.tmp-notes.txt", "mine");
    PrefStore p(d.path);
    EXPECT_TRUE(fileExists(d.file("prefs.json.tmp-notes.txt")));
}

}  // namespace
}  // namespace tr
