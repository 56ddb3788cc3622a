// The program around the game: command line, settings, boot, services, screenshots,
// the preference flush and restarts.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <optional>
#include <fstream>

#include "app/App.h"
#include "app/CommandLine.h"
#include "platform/FolderOwner.h"
#include "platform/Paths.h"
#include "platform/Prefs.h"
#include "platform/Reflect.h"
#include "platform/sdl/Renderer.h"
#include "platform/sdl/SdlScreenshot.h"
#include "support/AppHarness.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

namespace tr {

// Counts quits and sets a preference when asked, to see both survive a restart.
class QuitProbe : public Component {
public:
    // The counter belongs to the class and not to a component, so it outlives the world that a
    // restart throws away. It also carries over from one test to the next, which is why a test
    // that compares the count sets it to 0 first.
    static int& quits() {
        static int n = 0;
        return n;
    }
    void OnApplicationQuit() override { ++quits(); }
    // This only changes the store in memory and marks it dirty. The write to disk is left to the
    // end of a frame or to the quit, and the service tests below check those two paths separately.
    void Remember() { services().prefs->setInt("probeValue", 42); }
};
// The registration is what lets a scene name the type in its JSON and lets sendMessage reach
// Remember by its name.
TR_COMPONENT(QuitProbe) { c.method("Remember", &QuitProbe::Remember); }

namespace {

using test::AppHarness;
using test::TempAssets;

// The smallest scene the tests boot: a root that carries the probe and a child with a camera. The
// root must keep the name "Boot", since tests look it up by that name to send it messages.
// Json::array says outright that a list is meant, where bare braces leave the library to choose
// between array and object.
Json probeBoot() {
    return {{"name", "Boot"},
            {"components", Json::array({{{"type", "QuitProbe"}}})},
            {"children",
             Json::array({{{"name", "Main Camera"},
                           {"position", {0, 0, -10}},
                           {"components", Json::array({{{"type", "Camera"}, {"orthographicSize", 5.68}}})}}})}};
}

// Runs the whole program inside the test process and returns its exit status. The arguments are
// taken by value because argv needs writable characters, and the copies here live until runApp
// returns.
int runWith(std::vector<std::string> args) {
    // The program name has to go in before the pointers are collected: inserting at the front
    // moves the strings, and short strings keep their characters inside the object, so earlier
    // pointers would dangle.
    args.insert(args.begin(), "tamble-reversi");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return runApp(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, ReadsEveryOption) {
    AppOptions o;
    std::string err;
    ASSERT_TRUE(parseCommandLine({"--headless", "--script", "s.txt", "--data-dir", "/d", "--cache-dir", "/c",
                                  "--screen", "720x1280", "--model", "Pixel 7", "--platform", "ios", "--language",
                                  "en", "--service-url", "http://a", "--site-url", "http://b", "--seed", "7",
                                  "--log", "l.txt", "--config", "c.json", "--assets=/as", "--set", "Bundle=a.b",
                                  "--set=ShareLink=http://s?x=1", "--set", "Version=", "--local-hour", "9",
                                  "--utc-hour=0", "--renderer", "software"},
                                 o, err))
        << err;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.script, "s.txt");
    EXPECT_EQ(o.dataDir, "/d");
    EXPECT_EQ(o.cacheDir, "/c");
    EXPECT_EQ(o.screenWidth, 720);
    EXPECT_EQ(o.screenHeight, 1280);
    EXPECT_EQ(o.model, "Pixel 7");
    EXPECT_EQ(o.platform, "ios");
    EXPECT_EQ(o.language, "en");
    EXPECT_EQ(o.serviceUrl, "http://a");
    EXPECT_EQ(o.siteUrl, "http://b");
    EXPECT_EQ(o.seed, 7u);
    EXPECT_EQ(o.logFile, "l.txt");
    EXPECT_EQ(o.configFile, "c.json");
    EXPECT_EQ(o.assetDir, "/as");
    // A value may hold "=" and may be empty; each --set counts, in order.
    EXPECT_EQ(o.settings, (std::vector<std::pair<std::string, std::string>>{
                              {"Bundle", "a.b"}, {"ShareLink", "http://s?x=1"}, {"Version", ""}}));
    EXPECT_EQ(o.localHour, 9);
    // Midnight is a real hour, so a given 0 must come through as 0 and not be taken for an option
    // left out.
    EXPECT_EQ(o.utcHour, 0);
    EXPECT_EQ(o.renderer, "software");
}

TEST(CommandLine, RejectsBadInputWithExitStatus2) {
    // Several rows sit just past a limit: hours run from 0 to 23, so 24 and -1 both fail. Others,
    // such as "9am", begin like a good value and go wrong later, so a parser that stops at the
    // first odd character would let them through.
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"--script"},                  // value missing
        {"--screen", "1080"},          // no height
        {"--screen", "0x100"},
        {"--screen", "10x10"},         // too small to show anything
        {"--screen", "100x-5"},
        {"--screen", "99999x99999"},
        {"--platform", "windows"},
        {"--seed", "abc"},
        {"--seed", "-1"},
        {"--data-dir", ""},
        {"--set", "NoSuchKey=1"},
        {"--set", "Bundle"},           // no "="
        {"--set", "=x"},
        {"--local-hour", "24"},
        {"--utc-hour", "-1"},
        {"--local-hour", "9am"},
        {"--renderer", "gl"},
        {"--service-url", "not a url"},  // was taken, and ended at the no-network alert
        {"--service-url", "file:///tmp/x"},
        {"--site-url", "http://"},
        {"stray"},
    };
    // Each row is tried twice: on the parser alone, which must return false with a reason, and
    // through the whole program, which must turn that into status 2. Status 1 is kept for a start
    // that fails after the command line was understood.
    for (const auto& args : bad) {
        AppOptions o;
        std::string err;
        EXPECT_FALSE(parseCommandLine(args, o, err)) << args[0];
        EXPECT_FALSE(err.empty());
        testing::internal::CaptureStderr();
        EXPECT_EQ(runWith(args), 2) << args[0];
        std::string out = testing::internal::GetCapturedStderr();
        EXPECT_NE(out.find("tamble-reversi: "), std::string::npos) << out;
    }
}

TEST(CommandLine, AnyLanguageTagIsJapaneseOrEnglish) {
    struct Case {
        const char* tag;
        const char* texts;
        bool logged;  // a language the game has no texts for says so once
    } cases[] = {
        {"ja", "ja", false},          {"ja-JP", "ja", false},     {"JA-jp", "ja", false},
        {"ja_JP.UTF-8", "ja", false}, {"ja-Latn-JP", "ja", false}, {"en", "en", false},
        {"en-GB", "en", false},       {"fr", "en", true},         {"de-DE", "en", true},
        {"zh-Hant-TW", "en", true},   {"jam", "en", true},        // Jamaican Creole is not Japanese
        {"x-klingon", "en", true},    {"j", "en", true},          {"!!", "en", true},
        {"ja\n<script>", "en", true},
    };
    // Only the part before the first separator decides, in any letter case: "ja_JP.UTF-8" gives
    // "ja", while "jam" merely begins with those letters and gives "en". A tag that makes no sense
    // is accepted and falls to English, so a strange system language cannot stop the start.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        AppOptions o;
        std::string err;
        ASSERT_TRUE(parseCommandLine({"--language", c.tag}, o, err)) << err;
        // The option keeps the tag exactly as typed. The reduction to a language with texts is a
        // separate step, and its result is what the booted device reports further down.
        EXPECT_EQ(o.language, c.tag);
        EXPECT_EQ(textLanguage(c.tag), c.texts);
    }
    // Empty is the system's language, as a browser with no languages passes it.
    AppOptions o;
    std::string err;
    EXPECT_TRUE(parseCommandLine({"--language="}, o, err)) << err;
    EXPECT_EQ(o.language, "");

    TempAssets assets;
    assets.writeJson("scenes/Boot", probeBoot());
    // The same table goes through a real boot, because the log line about a missing language comes
    // from there and not from the parser.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        AppHarness h({"--assets", assets.dir(), "--language", c.tag});
        EXPECT_EQ(h.services().device.language, c.texts);
        const auto& lines = h.log().lines;
        // Counting the lines, and not just looking for one, also catches a notice that is given
        // twice. The rfind with position 0 is a "starts with" test: it can match only at the very
        // beginning of the line.
        const auto said = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.rfind("language ", 0) == 0 && l.find(": no texts of its own, English") != std::string::npos;
        });
        EXPECT_EQ(said, c.logged ? 1 : 0);
        // The log shows a tag only as the characters a tag is made of.
        for (const std::string& l : lines) EXPECT_EQ(l.find('<'), std::string::npos) << l;
    }
}

TEST(AppBoot, TheDesktopsLocaleGivesTheLanguage) {
    struct Case {
        const char* lang;
        const char* texts;
    } cases[] = {{"ja_JP.UTF-8", "ja"}, {"fr_FR.UTF-8", "en"}, {"jam_JM.UTF-8", "en"}, {"C", "en"}, {"", "en"}};
    // An optional keeps "not set" apart from "set to nothing", so that the end of the test can put
    // back either state as it was.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        saved.emplace_back(var, v ? std::optional<std::string>(v) : std::nullopt);
    }
    TempAssets assets;
    assets.writeJson("scenes/Boot", probeBoot());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        // These three outrank LANG when a locale is looked up. One left over from the machine that
        // runs the tests would decide the language in place of the case.
        for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) unsetenv(var);
        setenv("LANG", c.lang, 1);
        AppHarness h({"--assets", assets.dir()});
        EXPECT_EQ(h.services().device.language, c.texts);
    }
    // The environment belongs to the whole process, so later tests would see the last case's LANG.
    // The loop above uses EXPECT, which goes on after a failure, so a wrong language still reaches
    // this restore.
    for (const auto& [var, v] : saved)
        if (v) setenv(var.c_str(), v->c_str(), 1);
        else unsetenv(var.c_str());
}

TEST(CommandLine, HelpAndVersionEndAtOnce) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(runWith({"--help"}), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("--headless"), std::string::npos);
    testing::internal::CaptureStdout();
    // The number printed is the Version setting, not a constant in the program, which is why
    // --version needs a settings file. The next run shows that --set overrides the file here as
    // well.
    EXPECT_EQ(runWith({"--version", "--config", TR_BINARY_DIR "/config/app.json"}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "tamble-reversi 1.0.0\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(runWith({"--version", "--set", "Version=2.5.1", "--config", TR_BINARY_DIR "/config/app.json"}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "tamble-reversi 2.5.1\n");
    // Every settings key is named in the help.
    testing::internal::CaptureStdout();
    runWith({"--help"});
    std::string help = testing::internal::GetCapturedStdout();
    // This ties the help text to the list of keys: a key added to settingKeys() without a word in
    // the help fails here.
    for (const auto& k : settingKeys()) EXPECT_NE(help.find(k), std::string::npos) << k;
}

TEST(AppBoot, SettingsAndDeviceComeFromFileAndCommandLine) {
    TempAssets assets;
    assets.writeJson("scenes/Boot", probeBoot());
    AppHarness h({"--assets", assets.dir(), "--service-url", "http://127.0.0.1:1", "--platform", "other",
                  "--language", "en", "--screen", "720x1280", "--model", "TestPhone"});
    const auto& c = h.services().config;
    EXPECT_EQ(c.bundle, "com.halvern.tamblereversi");
    EXPECT_EQ(c.path, "tamblereversi");
    EXPECT_EQ(c.serviceUrl, "http://127.0.0.1:1") << "the command line wins";
    // With no site address set, the site takes over the final service address, here the one from
    // the command line.
    EXPECT_EQ(c.siteUrl, "http://127.0.0.1:1") << "none configured: the privacy pages are the service's";
    EXPECT_FALSE(c.shareLink.empty());
    EXPECT_FALSE(c.storeUrl.empty());
    const auto& d = h.services().device;
    EXPECT_EQ(d.platform, Platform::Other);
    EXPECT_EQ(d.language, "en");
    EXPECT_EQ(d.appId, "com.halvern.tamblereversi");
    EXPECT_EQ(d.appVersion, "1.0.0");
    EXPECT_EQ(d.screenWidth, 720);
    EXPECT_EQ(d.screenHeight, 1280);
    EXPECT_EQ(h.world().screenWidth(), 720);
    EXPECT_EQ(d.model, "TestPhone");
    EXPECT_EQ(d.dataDir, h.dataDir());
    EXPECT_EQ(d.cacheDir, h.cacheDir());
    // The hours are functions to be called, and they can be unset. ASSERT ends the test before the
    // calls below if one is.
    ASSERT_TRUE(d.localHour && d.utcHour);
    EXPECT_GE(d.localHour(), 0);
    EXPECT_LT(d.utcHour(), 24);
    // The addresses are compared, not the contents: the global services() must be the very object
    // the app holds, or components would work on another set.
    EXPECT_EQ(&services(), &h.services()) << "the app installs its services";
    // Time in this world comes from counted frames of a sixtieth of a second and not from the wall
    // clock, so 60 frames are one second however fast they run.
    EXPECT_TRUE(h.world().virtualClock());
    EXPECT_DOUBLE_EQ(h.world().step(), 1.0 / 60);
}

TEST(AppBoot, EverySettingCanBeOverriddenOnTheCommandLine) {
    TempAssets assets;
    assets.writeJson("scenes/Boot", probeBoot());
    // Not the harness: it names a service address of its own.
    std::vector<std::string> args = {"--headless", "--assets", assets.dir(), "--data-dir", assets.dir() + "/d",
                                     "--cache-dir", assets.dir() + "/c", "--config", TR_BINARY_DIR "/config/app.json",
                                     "--local-hour", "18", "--utc-hour", "9"};
    // Each a value of its key's form; the addresses must be web addresses, the version numbers.
    auto valueFor = [](const std::string& key) {
        if (key == "ServiceUrl" || key == "SiteUrl") return "http://cli-" + key + ".example";
        // The return type of the lambda is deduced, and all its returns must agree on it. A bare
        // literal here would be a const char* next to two strings and would not compile.
        if (key == "Version") return std::string("9.8.7");
        return "cli-" + key;
    };
    for (const auto& k : settingKeys()) args.insert(args.end(), {"--set", k + "=" + valueFor(k)});
    AppOptions opts;
    std::string err;
    ASSERT_TRUE(parseCommandLine(args, opts, err)) << err;
    App app(opts, TR_BINARY_DIR);
    ASSERT_EQ(app.boot(), 0) << app.error();
    const auto& c = app.services().config;
    const auto& d = app.services().device;
    // Each key is paired with the place its value must end up. Most land in the config, but AppId
    // and Version land in the device. The pointers refer to fields of the app above, which
    // outlives the table.
    const std::pair<const char*, const std::string*> read[] = {
        {"Bundle", &c.bundle},         {"Path", &c.path},
        {"ServiceUrl", &c.serviceUrl}, {"SiteUrl", &c.siteUrl},
        {"StoreUrl", &c.storeUrl},     {"ShareLink", &c.shareLink},
        {"SupportMail", &c.supportMail}, {"AppListUrl", &c.appListUrl},
        {"CharacterSiteUrl", &c.characterSiteUrl}, {"SocialUrl", &c.socialUrl},
        {"DefaultWebUrl", &c.defaultWebUrl}, {"AppName", &c.appName},
        {"AppId", &d.appId},           {"Version", &d.appVersion},
    };
    // The table is written by hand, so its length is held against settingKeys(). A new key stops
    // the test here until a row says where it is read.
    ASSERT_EQ(std::size(read), settingKeys().size());
    for (auto& [key, value] : read) EXPECT_EQ(*value, valueFor(key)) << key;
    EXPECT_EQ(d.localHour(), 18);
    EXPECT_EQ(d.utcHour(), 9);

    // The named address options win over --set, wherever they stand.
    AppHarness named({"--assets", assets.dir(), "--service-url", "http://127.0.0.1:2", "--set",
                      "ServiceUrl=http://127.0.0.1:3", "--set", "SiteUrl=http://127.0.0.1:4"});
    // The --set for ServiceUrl stands later on the line and still loses, 2 against 3. SiteUrl has
    // no named option here, so its --set value 4 holds and the fallback to the service address
    // does not apply.
    EXPECT_EQ(named.services().config.serviceUrl, "http://127.0.0.1:2");
    EXPECT_EQ(named.services().config.siteUrl, "http://127.0.0.1:4");
}

TEST(AppBoot, HeadlessDefaultsToAnAndroidPhoneScreen) {
    TempAssets assets;
    assets.writeJson("scenes/Boot", probeBoot());
    AppHarness h({"--assets", assets.dir()});
    EXPECT_EQ(h.services().device.platform, Platform::Android);
    EXPECT_EQ(h.world().screenWidth(), 1080);
    EXPECT_EQ(h.world().screenHeight(), 1920);
}

TEST(AppBoot, BrokenDataStopsWithAClearMessageAndStatus1) {
    TempAssets assets;
    // The JSON itself is well formed. What fails is the component type, which nothing registers,
    // so the error comes from building the scene, and it must name that scene.
    assets.writeJson("scenes/Boot", {{"name", "Boot"}, {"components", Json::array({{{"type", "NoSuchComponent"}}})}});
    TempAssets fine;
    fine.writeJson("scenes/Boot", probeBoot());
    std::string badConfig = fine.dir() + "/bad.json";
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the program opens the file.
    std::ofstream(badConfig) << "{\"Bundle\": 5}";
    std::string notJson = fine.dir() + "/notjson.json";
    std::ofstream(notJson) << "{";
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--assets", assets.dir()}, "Boot"},
        {{"--assets", fine.dir() + "/nothing-here"}, "no asset folder"},
        {{"--assets", fine.dir(), "--config", fine.dir() + "/missing.json"}, "cannot read the settings"},
        {{"--assets", fine.dir(), "--config", badConfig}, "\"Bundle\" must be a string"},
        {{"--assets", fine.dir(), "--config", notJson}, "not a JSON object"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--headless", "--data-dir", fine.dir() + "/d", "--cache-dir", fine.dir() + "/c",
                                         "--config", TR_BINARY_DIR "/config/app.json"};
        // The case's own arguments go last so that its --config replaces the good one given before
        // it. The first two cases bring none and run with good settings, so only their assets can
        // be at fault.
        args.insert(args.end(), c.args.begin(), c.args.end());
        testing::internal::CaptureStderr();
        EXPECT_EQ(runWith(args), 1) << c.message;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}

// A settings file that used to be taken as it was ({} showed "Ver" with no number on the
// title) stops the start, and --version, with the file and the key named.
TEST(AppBoot, SettingsThatCannotServeStopTheStartNamingTheKey) {
    TempAssets fine;
    fine.writeJson("scenes/Boot", probeBoot());
    // Parsed anew on each call, so an edit made for one case cannot leak into the next, and each
    // case differs from working settings in just the one key it names.
    auto shipped = [] {
        std::ifstream in(TR_BINARY_DIR "/config/app.json");
        return Json::parse(in);
    };
    auto without = [&](const char* key) {
        Json j = shipped();
        j.erase(key);
        return j.dump();
    };
    auto with = [&](const char* key, const std::string& value) {
        Json j = shipped();
        j[key] = value;
        return j.dump();
    };
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> extra;
        const char* message;
    };
    // The messages are matched as parts of the output, some cut short on purpose. The size case is
    // 1024 * 1024 + 1 = 1048577 bytes, one over the limit, and the nesting case opens 5000 levels
    // where 256 are allowed.
    const Case cases[] = {
        {"an empty object", "{}", {}, "\"Bundle\" is missing"},
        {"no version", without("Version"), {}, "\"Version\" is missing"},
        {"no share link", without("ShareLink"), {}, "\"ShareLink\" is missing"},
        {"an empty app id", with("AppId", ""), {}, "\"AppId\" is empty"},
        {"an emptied version", shipped().dump(), {"--set", "Version="}, "\"Version\" is empty"},
        {"a version of words", with("Version", "one"), {}, "\"Version\" must be numbers between dots, like 1.0.0, not 'one'"},
        {"a version with a gap", with("Version", "1..0"), {}, "must be numbers between dots"},
        {"a service address of words", with("ServiceUrl", "not a url"), {},
         "\"ServiceUrl\" is no service address: 'not a url' (not an http:// or https:// address)"},
        {"a site address set badly", shipped().dump(), {"--set", "SiteUrl=ftp://x"}, "\"SiteUrl\" is no service address"},
        {"a file over 1 MB", std::string(1024 * 1024 + 1, ' '), {}, "is larger than 1 MB"},
        {"nested past the reader's depth", std::string(5000, '[') + std::string(5000, ']'), {},
         "not a JSON object: nested deeper than 256 levels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = fine.dir() + "/settings.json";
        // The cases share one path, so the old text must be cut off first, or the end of a longer
        // file would follow a shorter one. Binary mode keeps the byte count exact for the size
        // case.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.file;
        std::vector<std::string> args = {"--headless", "--assets", fine.dir(), "--data-dir", fine.dir() + "/d",
                                         "--cache-dir", fine.dir() + "/c", "--config", file};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        testing::internal::CaptureStderr();
        EXPECT_EQ(runWith(args), 1);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_NE(err.find(file), std::string::npos) << err;
        // --version refuses what a start refuses, with the same words.
        args.push_back("--version");
        // The arguments still hold the case's --config and --set, so the version is asked for
        // under the same settings. Standard output must stay empty, so that a script reading it
        // cannot take a bad version for a real one.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(runWith(args), 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.message), std::string::npos);
    }
    // The keys that may be left out: no address is the built-in service, no name the default.
    const std::string file = fine.dir() + "/settings.json";
    Json j = shipped();
    // Erasing a key that is not there does nothing, so this holds whether or not the shipped file
    // names all three.
    for (const char* key : {"ServiceUrl", "SiteUrl", "AppName"}) j.erase(key);
    std::ofstream(file, std::ios::trunc) << j.dump();
    testing::internal::CaptureStdout();
    EXPECT_EQ(runWith({"--version", "--config", file}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "tamble-reversi 1.0.0\n");
}

// Two copies on one data folder used to lose each other's progress: the second one now
// says so and stops before it reads or writes anything, and a copy that dies (even by
// SIGKILL) leaves the folder free.
TEST(AppBoot, OneCopyOwnsADataFolder) {
    TempAssets assets;
    assets.writeJson("scenes/Boot", probeBoot());
    AppHarness first({"--assets", assets.dir()});
    first.prefs().setInt("mine", 1);
    // The frame flushes the preference, so there is a value on disk for the second copy to harm.
    // The first harness lives to the end of the test and keeps its folder locked throughout.
    first.frame();
    // The second copy runs inside this same process, so the lock has to refuse a holder in its own
    // process too, not only one in another.
    auto second = [&](const std::string& dir) {
        std::vector<std::string> args = {"--headless", "--assets", assets.dir(), "--data-dir", dir,
                                         "--config", TR_BINARY_DIR "/config/app.json"};
        testing::internal::CaptureStderr();
        int rc = runWith(args);
        return std::make_pair(rc, testing::internal::GetCapturedStderr());
    };
    auto [rc, err] = second(first.dataDir());
    EXPECT_EQ(rc, 1);
    EXPECT_NE(err.find("another copy of the game is already running on the data folder " + first.dataDir()),
              std::string::npos) << err;
    EXPECT_NE(err.find("ゲームはすでに起動しています"), std::string::npos) << err;
    EXPECT_EQ(first.prefs().getInt("mine"), 1);
    // A fresh store reads the file itself. The check before it sees only the first copy's memory,
    // which would look right even if the file had been overwritten.
    EXPECT_EQ(PrefStore(first.dataDir()).getInt("mine"), 1) << "the second copy wrote nothing";

    // Another process holds a folder until it dies, however it dies.
    const std::string dir = first.dataDir() + "-other";
    makeDirs(dir);
    // The pipe carries one byte from the child, to tell the parent that the lock has been tried
    // and how it went.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child must not return from here, or it would run the remaining tests a second time. It
    // holds the lock while it sleeps, in a loop because a handled signal ends a pause. On an early
    // end it uses _exit, which skips the exit handlers copied from the parent.
    if (pid == 0) {
        FolderLock lock(dir);
        std::string why;
        char ok = lock.acquire(why) ? 'y' : 'n';
        if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
        for (;;) ::pause();
    }
    char ok = 0;
    // This read blocks until the child has reported. Without it the second copy could start before
    // the lock was taken and find the folder free.
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]), ::close(ready[1]);
    EXPECT_EQ(ok, 'y');
    EXPECT_EQ(second(dir).first, 1);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // The waitpid before this matters: kill only sends the signal, while waitpid returns once the
    // child is gone and its lock with it. Status 0 then means a full headless run on the freed
    // folder.
    EXPECT_EQ(second(dir).first, 0);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TEST(AppServices, PreferencesReachTheDiskAtTheEndOfTheFrame) {
    TempAssets assets;
    assets.writeJson("scenes/Boot", probeBoot());
    AppHarness h({"--assets", assets.dir()});
    std::string file = h.dataDir() + "/prefs.json";
    h.world().sendMessage(h.find("Boot"), "Remember");
    // The message has been handled by now but no frame has ended, so the change must still be
    // waiting in memory. The same check after the frame shows that it was the frame that wrote it.
    EXPECT_TRUE(h.prefs().dirty());
    h.frame();
    EXPECT_FALSE(h.prefs().dirty());
    auto text = readFile(file);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("probeValue"), std::string::npos);
}

TEST(AppServices, RestartQuitsTheNormalWayAndKeepsTheData) {
    TempAssets assets;
    assets.writeJson("scenes/Boot", probeBoot());
    QuitProbe::quits() = 0;
    AppHarness h({"--assets", assets.dir()});
    h.world().sendMessage(h.find("Boot"), "Remember");  // not flushed by a frame: the quit writes it
    h.restart();
    EXPECT_EQ(QuitProbe::quits(), 1);
    EXPECT_EQ(h.prefs().getInt("probeValue"), 42);
    // The count from 0 shows a new world was built, while the 42 above can only have come through
    // the data folder, since nothing sets it after the restart.
    EXPECT_EQ(h.world().frameCount(), 0) << "a new world";
    // Quitting twice runs the quit hooks once.
    h.app().quit();
    h.app().quit();
    h.app().shutdown();
    // The total is 2: one from the restart and one from the two quits and the shutdown together,
    // as the hooks run once for each world.
    EXPECT_EQ(QuitProbe::quits(), 2);
    EXPECT_TRUE(h.app().ended());
}

TEST(AppServices, ServicesQuitRequestEndsTheAppTheNormalWay) {
    TempAssets assets;
    assets.writeJson("scenes/Boot", probeBoot());
    QuitProbe::quits() = 0;
    AppHarness h({"--assets", assets.dir()});
    // The request alone makes ended() true at once, but the quit hooks run only when the next
    // frame picks it up.
    h.services().quitRequested = true;
    EXPECT_TRUE(h.app().ended());
    h.frame();
    EXPECT_EQ(QuitProbe::quits(), 1);
}

TEST(Screenshots, NamesLandInTheFoldersTheGameReadsThemFrom) {
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"screenshotR.png", "/data/screenshotR.png"},
        {"screenshotC.png", "/data/screenshotC.png"},
        {"../Library/Caches/screenshotR.png", "/cache/screenshotR.png"},
        {"../Library/Caches/screenshotC.png", "/cache/screenshotC.png"},
        {"/tmp/elsewhere.png", "/tmp/elsewhere.png"},
    };
    // A bare name goes to the data folder, and the prefix "../Library/Caches/" is swapped for the
    // cache folder, so "../Library/Caches/screenshotR.png" becomes "/cache/screenshotR.png". An
    // absolute path stays as it is.
    for (const auto& c : cases) EXPECT_EQ(SdlScreenshooter::resolve(c.name, "/data", "/cache"), c.expected) << c.name;
}

TEST(Screenshots, CaptureWritesAPictureOfTheScreenSize) {
    TempAssets assets;
    assets.writeJson("scenes/Boot", probeBoot());
    AppHarness h({"--assets", assets.dir(), "--screen", "360x640"});
    // True here means the request was accepted; the file does not exist yet. Two requests before
    // one frame must both be served from it, neither replacing the other.
    ASSERT_TRUE(h.services().screenshots->capture("screenshotR.png"));
    ASSERT_TRUE(h.services().screenshots->capture("../Library/Caches/screenshotR.png"));
    h.frame();  // taken from the frame once it is drawn
    for (const std::string& f : {h.dataDir() + "/screenshotR.png", h.cacheDir() + "/screenshotR.png"}) {
        int w = 0, hh = 0;
        ASSERT_TRUE(readPngSize(f, w, hh)) << f;
        EXPECT_EQ(w, 360);
        EXPECT_EQ(hh, 640);
    }
    // An unwritable place is a failure and a log line, not a crash.
    EXPECT_FALSE(h.shot("/proc/no/such/dir/x.png"));
    bool logged = false;
    for (auto& l : h.log().lines) logged |= l.rfind("screenshot: cannot write", 0) == 0;
    EXPECT_TRUE(logged);
}

// A picture is written aside and renamed: a failed write leaves the old file whole and no
// partial file; one written in the background is there once the writes are finished.
TEST(Screenshots, WrittenAsideAndRenamedAlsoInTheBackground) {
    TempAssets assets;
    assets.writeJson("scenes/Boot", probeBoot());
    AppHarness h({"--assets", assets.dir(), "--screen", "360x640"});
    // The app hands out the general interface, while the background switch and the list of written
    // files belong to the SDL class. The cast is unchecked and holds only as long as the app makes
    // its screenshots with that class.
    auto& shots = static_cast<SdlScreenshooter&>(h.app().screenshots());
    const std::string file = h.dataDir() + "/screenshotR.png";
    FramePixels px;
    px.width = 4, px.height = 2;
    // Eight pixels for 4 by 2: the pixel count has to match width times height.
    px.argb.assign(8, 0xFF336699u);
    ASSERT_TRUE(SdlScreenshooter::writePng(px, file));
    const auto before = std::filesystem::file_size(file);

    FramePixels broken;  // no pixels: nothing to write
    EXPECT_FALSE(SdlScreenshooter::writePng(broken, file));
    {
        // A write that fails (the disk full) is said, and keeps the old picture whole.
        setWriteFaultForTests([&](const std::string& p) { return p == file ? ENOSPC : 0; });
        LogCapture log;
        EXPECT_FALSE(SdlScreenshooter::writePng(px, file));
        // The hook is global, so it is removed before the ASSERT below, which could leave the test
        // and let later writes to this path fail.
        setWriteFaultForTests(nullptr);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].rfind("screenshot: cannot write " + file + ": cannot write ", 0), 0u) << log.lines[0];
    }
    EXPECT_EQ(std::filesystem::file_size(file), before) << "the old picture stays whole";
    for (auto& e : std::filesystem::directory_iterator(h.dataDir()))
        EXPECT_EQ(e.path().string().find(".tmp-"), std::string::npos) << "nothing half-written stays: " << e.path();

    shots.setWriteInBackground(true);
    ASSERT_TRUE(shots.capture("screenshotR.png"));
    h.frame();
    // After the frame the picture may still be on its way to disk, so reading it before this wait
    // would be a race. The old file was 4 by 2, so finding 360 by 640 proves that it was replaced.
    shots.finishWrites();
    int w = 0, hh = 0;
    ASSERT_TRUE(readPngSize(file, w, hh));
    EXPECT_EQ(w, 360);
    EXPECT_EQ(hh, 640);
    EXPECT_EQ(shots.written.back(), file);
}

// On a real full disk the image library said it had written the picture, and an empty file
// replaced the good one; a share then attached nothing.
TEST(Screenshots, AFullDiskKeepsTheOldPictureAndSaysSo) {
    test::TempDir dir("tr-full-shot-");
    const std::string file = dir.str() + "/screenshotR.png";
    FramePixels old, fresh;
    old.width = old.height = 8;
    old.argb.assign(64, 0xFF336699u);
    fresh.width = fresh.height = 256;
    // The multiplication wraps at 32 bits and spreads the index into noise, the shift keeps 24
    // bits for the colour, and the top byte makes the pixel opaque: i = 1 gives 0xFF9E3779. Noise
    // hardly compresses, so this picture needs far more room than the plain 8 by 8 one.
    for (std::uint32_t i = 0; i < 256 * 256; ++i) fresh.argb.push_back(0xFF000000u | (i * 2654435761u >> 8));
    std::string before;
    // The first function puts the old picture in place and the second tries to replace it once the
    // disk is full. Each failure has its own number, 20 to 23, so the status compared at the end
    // tells which step went wrong.
    int rc = test::onSmallDisk(
        dir.str(), test::DiskState::Full,
        [&] {
            if (!SdlScreenshooter::writePng(old, file)) ::_exit(20);
        },
        [&] {
            auto oldBytes = readFile(file);
            LogCapture log;
            if (SdlScreenshooter::writePng(fresh, file)) return 21;
            // Comparing alone is not enough: two failed reads would be equal, and so would two
            // empty files. The old bytes must also be there and not be empty.
            if (readFile(file) != oldBytes || !oldBytes || oldBytes->empty()) return 22;
            if (log.lines.size() != 1 || log.lines[0].find("No space left on device") == std::string::npos) return 23;
            return 0;
        });
    if (rc == test::kNoSmallDisk) GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(rc, 0);
}

// Voice ids are handed out for every sound played: the table behind them must not grow
// with the length of the run, while the music that plays all along stays controllable.
TEST(Audio, VoicesStayBoundedOverALongRun) {
    SilentAudio audio;
    AudioClip music, flip;
    music.name = "music", flip.name = "flip";
    const int m = audio.play(music, 1, true);
    const int first = audio.play(flip, 1, false);
    for (int i = 0; i < 10000; ++i) audio.play(flip, 1, false);
    // The bound is a constant and has nothing to do with the 10000 sounds played, so a table that
    // keeps them all fails here.
    EXPECT_LE(audio.voicesHeld(), VoiceTable::kKept + 1);
    EXPECT_TRUE(audio.playing(m));
    audio.setVolume(m, 0.5f);
    audio.stop(first);  // long forgotten: nothing happens
    audio.stop(m);
    EXPECT_FALSE(audio.playing(m));
    // The last two events also prove that stopping the forgotten voice did nothing: had it logged
    // a line, that line would stand between the volume change and the stop.
    const std::vector<std::string> tail(audio.events.end() - 2, audio.events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"volume music 0.50", "stop music"}));

    // Past the largest id the count starts again at 0, and each id still finds its voice.
    VoiceTable t(INT_MAX - 1);
    const int a = t.add("a", false), b = t.add("b", false), c = t.add("c", false);
    EXPECT_EQ(a, INT_MAX - 1);
    EXPECT_EQ(b, INT_MAX);
    EXPECT_EQ(c, 0);
    // After the wrap a newer voice has a smaller id than an older one, so a lookup that relies on
    // ids rising through the table would miss b or c.
    EXPECT_EQ(t.find(b)->name, "b");
    EXPECT_EQ(t.find(c)->name, "c");
    EXPECT_EQ(t.find(-1), nullptr);
}

}  // namespace
}  // namespace tr
