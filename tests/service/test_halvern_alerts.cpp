// The alerts: the news alert and its controls, closing, the texts by system language,
// and replies of other shapes, which must still end every sequence.
#include "ServiceFixture.h"

namespace tr::test {
namespace {

// The title is held back while the news alert is up: processContinueCount stays 0 until the close
// control is tapped and is 1 right after, before the delayed blockers are gone.
TEST_F(ServiceTest, NewsWithoutLinkShowsOnlyTheCloseControlAndCloseReleasesTheTitle) {
    // Inside the raw string \n is two characters, a JSON escape; the parser turns it into the real
    // line break that the expected text has.
    service.set("Nortification", R"([{"DiscriptJP":"メンテナンスのおしらせです。\n明日の10時から。","DiscriptEN":"News"}])");
    Halvern& h = boot();
    ASSERT_TRUE(runSequence());
    EXPECT_EQ(shownAlert(), "news");
    EXPECT_EQ(h.NewsDiscript->text, "メンテナンスのおしらせです。\n明日の10時から。");
    EXPECT_TRUE(h.NewsCloseObj->activeSelf());
    EXPECT_FALSE(h.NewsCheckObj->activeSelf());
    EXPECT_EQ(h.processContinueCount, 0);

    ASSERT_TRUE(tapUi("canvas/AlertObj/AlertNews/NewsCloseObj"));
    // The alert goes at once, the container and the blockers 0.25 s later.
    EXPECT_EQ(shownAlert(), "");
    EXPECT_TRUE(h.AlertObj->activeSelf());
    EXPECT_TRUE(h.canvas->enabled);
    EXPECT_EQ(h.processContinueCount, 1);
    run(0.3);
    EXPECT_FALSE(h.AlertObj->activeSelf());
    EXPECT_FALSE(h.canvas->enabled);
    EXPECT_FALSE(h.boxCollider->enabled);
}

// The alert turns active first and its close control later, once the box has grown to three lines.
// The two waits pin that order: the control is still off when the alert appears and must come on
// within the 0.2 limit.
TEST_F(ServiceTest, NewsControlsWaitForTheBoxToGrow) {
    service.set("Nortification", R"([{"DiscriptJP":"一行目\n二行目\n三行目","DiscriptEN":"x"}])");
    Halvern& h = boot();
    const float before = h.NewsDiscriptObj->getComponent<RectTransform>()->canvasRect().h;
    ASSERT_TRUE(runUntil([&] { return active(h.AlertNews); }));
    EXPECT_FALSE(h.NewsCloseObj->activeSelf());
    ASSERT_TRUE(runUntil([&] { return h.NewsCloseObj->activeSelf(); }, 0.2));
    EXPECT_GT(h.NewsDiscriptObj->getComponent<RectTransform>()->canvasRect().h, before);
}

// The second notice's null LinkURL must not clear the link the first one set, so the order of the
// two matters. Opening the link does not close the alert, and the title is still not released.
TEST_F(ServiceTest, NewsWithLinkShowsCheckWhichOpensTheLinkAndKeepsTheAlert) {
    service.set("Nortification", R"([{"DiscriptJP":"一つ目","DiscriptEN":"first","LinkURL":"https://news.test/1"},
        {"DiscriptJP":"二つ目","DiscriptEN":"second","LinkURL":null}])");
    Halvern& h = boot();
    ASSERT_TRUE(runSequence());
    // The last notice's text, the link of the last notice that has one.
    EXPECT_EQ(h.NewsDiscript->text, "二つ目");
    EXPECT_TRUE(h.NewsLinkFlag);
    EXPECT_TRUE(h.NewsCheckObj->activeSelf());
    ASSERT_TRUE(tapUi("canvas/AlertObj/AlertNews/NewsCheckObj"));
    EXPECT_EQ(opener.opened, std::vector<std::string>{"https://news.test/1"});
    EXPECT_EQ(shownAlert(), "news");
    EXPECT_EQ(h.processContinueCount, 0);
}

// A LinkURL that is text counts as a link whatever its length, while a null one, as in the second
// notice above, does not.
TEST_F(ServiceTest, EmptyLinkCountsAsALink) {
    service.set("Nortification", R"([{"DiscriptJP":"リンク","DiscriptEN":"link","LinkURL":""}])");
    Halvern& h = boot();
    ASSERT_TRUE(runSequence());
    EXPECT_TRUE(h.NewsCheckObj->activeSelf());
    h.ButtonControl("Check");
    EXPECT_EQ(opener.opened, std::vector<std::string>{""});
}

// An empty list differs from a null reply. Null means no news and leads to the title; a list
// without entries still sets NewsFlag and shows the alert with the scene's own text. The close
// control must come even so, or the player could not get past it.
TEST_F(ServiceTest, EmptyNewsListStillEndsWithACloseControl) {
    service.set("Nortification", "[]");
    Halvern& h = boot();
    const std::string sceneText = h.NewsDiscript->text;
    ASSERT_TRUE(runSequence());
    EXPECT_TRUE(h.NewsFlag);
    EXPECT_EQ(shownAlert(), "news");
    EXPECT_EQ(h.NewsDiscript->text, sceneText);
    EXPECT_TRUE(h.NewsCloseObj->activeSelf());
    EXPECT_FALSE(h.NewsCheckObj->activeSelf());
}

// Controls that waited only for growth would stay off the second time. The three replies serve
// three runs in turn: news, a failure that puts the no-network alert in its place, and the same
// news again after Retry.
TEST_F(ServiceTest, NewsAgainAfterRetryStillGetsItsControls) {
    // The second time the box already has its size and does not grow any more.
    service.set("Nortification", std::vector<ScriptedService::Reply>{
                                      ScriptedService::body(R"([{"DiscriptJP":"おしらせ","DiscriptEN":"n"}])"),
                                      ScriptedService::body("", 500),
                                      ScriptedService::body(R"([{"DiscriptJP":"おしらせ","DiscriptEN":"n"}])")});
    Halvern& h = boot();
    ASSERT_TRUE(runSequence());
    ASSERT_EQ(shownAlert(), "news");
    h.Init();
    ASSERT_TRUE(runUntil([&] { return shownAlert() == "network"; }));
    h.ButtonControl("Retry");
    ASSERT_TRUE(runUntil([&] { return shownAlert() == "news" && h.NewsCloseObj->activeSelf(); }, 5));
}

TEST_F(ServiceTest, LongNoticeIsSetSmallerToStayAboveTheControls) {
    // As long as the server takes a notice (4000 bytes).
    std::string text;
    while (text.size() + 90 < 4000) text += "いつもタンブルリバーシを遊んでいただきありがとうございます。";
    // The sentence is 30 characters of three bytes each in UTF-8, so the loop ends at 44 copies,
    // 3960 bytes. It has no quote, backslash or line break and can be pasted into the JSON as it
    // is.
    service.set("Nortification", R"([{"DiscriptJP":")" + text + R"(","DiscriptEN":"x"}])");
    Halvern& h = boot();
    const int sceneSize = h.NewsDiscript->fontSize;
    ASSERT_TRUE(runSequence());
    auto* fit = h.NewsDiscriptObj->getComponent<HVFitHeight>();
    const Rect box = h.NewsDiscriptObj->getComponent<RectTransform>()->canvasRect();
    const int size = h.NewsDiscript->fontSize;
    EXPECT_LT(size, sceneSize);
    EXPECT_GE(size, fit->minFontSize);
    const int lines = HVFitHeight::estimateLines(h.NewsDiscript->text, size, box.w);
    EXPECT_LE(lines * size * fit->lineSpacing + fit->padding, box.h);
    const Rect close = h.NewsCloseObj->getComponent<RectTransform>()->canvasRect();
    // y is the lower edge, so the box's bottom has to be at or above the close control's top, y +
    // h.
    EXPECT_GE(box.y, close.y + close.h);

    // A short notice afterwards gets the scene's size back.
    h.NewsDiscript->text = "おしらせ";
    // One frame lets HVFitHeight act on the new text; a shrink must not carry over to the next
    // notice.
    frame();
    EXPECT_EQ(h.NewsDiscript->fontSize, sceneSize);
}

// Notices far past what a box holds: cut when read (layout stays quick), and cut to the box
// when even the smallest size is too big, so the text never runs off the screen.
TEST_F(ServiceTest, HugeNoticesStayInsideTheirBox) {
    // Each case strains something else: 1024 lines of one letter use up the height, the Japanese
    // text is huge in bytes, and the run of w has no space or line break to wrap at.
    struct Case { const char* name; std::string text; };
    std::string shortLines, japanese;
    while (shortLines.size() < 2048) shortLines += "a\n";
    while (japanese.size() < 980 * 1024) japanese += "おしらせ";
    const Case cases[] = {{"2 KB of short lines", shortLines},
                          {"980 KB of Japanese", japanese},
                          {"100 KB in one line", std::string(100 * 1024, 'w')}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Statics outlive a scene, so each pass resets them first, and ends by destroying the root
        // and running a frame before the next boot.
        resetGameStatics();
        // Built with dump because the line breaks of the first case must be escaped to be valid
        // inside a JSON string.
        service.set("Nortification", Json::array({{{"DiscriptJP", c.text}, {"DiscriptEN", "x"}}}).dump());
        Halvern& h = boot();
        ASSERT_TRUE(runSequence(10));
        ASSERT_EQ(shownAlert(), "news");
        auto* fit = h.NewsDiscriptObj->getComponent<HVFitHeight>();
        const std::string& shown = h.NewsDiscript->text;
        EXPECT_LE(shown.size(), 4004u);
        // The ellipsis is three bytes in UTF-8. It has to stand at the end, while the first twelve
        // bytes, one whole おしらせ or six short lines, remain the notice's own.
        EXPECT_EQ(shown.substr(shown.size() - 3), "…");
        EXPECT_EQ(shown.substr(0, 12), c.text.substr(0, 12));
        const Rect box = h.NewsDiscriptObj->getComponent<RectTransform>()->canvasRect();
        const int size = h.NewsDiscript->fontSize;
        EXPECT_GE(size, fit->minFontSize);
        // Once the size is down to minFontSize it can shrink no further, so this holds only if the
        // text itself was cut to fit maxHeight.
        EXPECT_LE(HVFitHeight::estimateLines(shown, size, box.w) * size * fit->lineSpacing + fit->padding,
                  fit->maxHeight);
        const Rect close = h.NewsCloseObj->getComponent<RectTransform>()->canvasRect();
        EXPECT_GE(box.y, close.y + close.h);
        world->destroy(root);
        frame();
    }
}

// The text is drawn as a C string: a NUL in a notice cut it there, and all after it was lost.
TEST_F(ServiceTest, ANulInANoticeCostsOnlyItself) {
    service.set("Nortification", R"([{"DiscriptJP":"前半\u0000後半\u0000\u0000。","DiscriptEN":"x"}])");
    Halvern& h = boot();
    ASSERT_TRUE(runSequence());
    ASSERT_EQ(shownAlert(), "news");
    EXPECT_EQ(h.NewsDiscript->text, "前半後半。");
    EXPECT_TRUE(log.contains("news: 3 NUL character(s) left out of the notice text"));
}

TEST_F(ServiceTest, EnglishNoticeOnAnEnglishSystem) {
    svc.device.language = "en";
    service.set("Nortification", R"([{"DiscriptJP":"おしらせ","DiscriptEN":"We have news."}])");
    Halvern& h = boot();
    ASSERT_TRUE(runSequence());
    EXPECT_EQ(h.NewsDiscript->text, "We have news.");
}

TEST_F(ServiceTest, JapaneseSystemKeepsTheScenesTexts) {
    // boot(false) sets up the scene without running the checks, which is enough because the texts
    // are settled by then.
    Halvern& h = boot(false);
    EXPECT_EQ(h.NetworkLink->text, "再試行");
    EXPECT_EQ(h.NewsClose->text, "閉じる");
    EXPECT_EQ(h.AttAppName->text, "タンブルリバーシ");
}

// The system language fr or zh gives the same texts as en. They are compared to the character,
// line breaks and closing spaces included, so a changed text has to be changed here too.
TEST_F(ServiceTest, EveryOtherLanguageGetsTheEnglishTexts) {
    for (const char* lang : {"en", "fr", "zh"}) {
        SCOPED_TRACE(lang);
        svc.device.language = lang;
        // No scene exists on the first pass. Later the old one must be gone before boot builds the
        // next, or its texts could be mistaken for the new ones.
        if (root) world->destroy(root);
        world->frame();
        Halvern& h = boot(false);
        const std::pair<CompRef<Text>, std::string> expected[] = {
            {h.NetworkIndex, "No Network Connection"},
            {h.NetworkDiscript, "Can't connect to the server.\nPlease check your internet connection and retry."},
            {h.NetworkLink, "Retry"},
            {h.MaintenanceIndex, "Maintenance"},
            {h.MaintenanceDiscript,
             "We are currently performing maintenance.\nFor maintenance period and details,\nPlease check on our "
             "official Twitter account."},
            {h.MaintenanceLink, "Official Twitter"},
            {h.UpdateIndex, "New Version Available"},
            {h.UpdateDiscript, "The latest version has been published in the store\nPlease update from the store"},
            {h.UpdateLink, "Update Now"},
            {h.NewsIndex, "Nortification"},
            {h.NewsCheck, "Check More"},
            {h.NewsClose, "Close"},
            {h.AttIndex, "Tracking is Turned OFF"},
            {h.AttDiscript,
             "Not be able to display appropriate Ads because tracking is turned off.\nPlease turn on toggle button "
             "and allow tracking,\nto display appropriate Ads for you. "},
            {h.AttCaution, "* If do not allow, inappropriate Ads may be displayed."},
            {h.AttAllow, "Allow Now"},
            {h.AttExtend, "Do Not Display For While"},
            {h.AttNotAllow, "Do Not Now"},
        };
        for (const auto& [text, s] : expected) {
            ASSERT_TRUE(text);
            EXPECT_EQ(text->text, s);
        }
        EXPECT_EQ(h.AttAppName->text, "タンブルリバーシ");
    }
}

TEST_F(ServiceTest, ShowAlertModalAndOtherControlTypes) {
    Halvern& h = boot(false);
    // Control names are matched with their letter case: retry is not Retry, so no request goes
    // out.
    h.ButtonControl("retry");
    h.ButtonControl("");
    EXPECT_TRUE(service.received().empty());
    EXPECT_TRUE(opener.opened.empty());

    h.ShowAlertModal("NonNetwork");
    EXPECT_EQ(shownAlert(), "network");
    EXPECT_TRUE(h.canvas->enabled);
}

// Replies of other shapes than the server's are treated like a failed request: every
// sequence still ends, in the no-network alert or at the title, within the time-out.
struct OddReply {
    const char* name;
    std::string step, body;
    std::string outcome;  // "network" or "" (the title)
    // Test names carry the case; this keeps gtest from dumping the bytes as well.
    friend void PrintTo(const OddReply&, std::ostream* os) { *os << "OddReply"; }
};

class OddReplyTest : public ServiceTest, public ::testing::WithParamInterface<OddReply> {};

TEST_P(OddReplyTest, EndsInAnAlertOrTheTitle) {
    const OddReply& c = GetParam();
    service.set(c.step, c.body);
    // Two seconds a request keeps four requests in a row at about 8 s, inside the limit of 15.
    Halvern::timeOutOverride = 2;
    Halvern& h = boot();
    ASSERT_TRUE(runSequence(15)) << "live: " << world->liveRoutineNames().size();
    EXPECT_EQ(shownAlert(), c.outcome);
    EXPECT_EQ(h.processContinueCount, c.outcome.empty() ? 1 : 0);
    if (!c.outcome.empty()) {
        EXPECT_TRUE(h.NonNetworkFlag);
    }
    // Nothing of a bad reply is taken over.
    EXPECT_EQ(Halvern::Version, "1.0.0");
    EXPECT_FALSE(Halvern::MaintenanceFlag);
    // Seven is the built-in count. InfoGoodThenBad has a valid size before the bad one and
    // PropertyMaintenanceOnInBadReply a valid maintenance row, so these checks hold only if the
    // whole reply is checked before any of it is stored.
    EXPECT_EQ(Halvern::iPhoneList.size(), 7u);
}

// Well-formed JSON nested 20000 deep. A parser that calls itself for each level could run out of
// stack on it.
const std::string kDeep = std::string(20000, '[') + std::string(20000, ']');
// The country can fall back to the clock, so its bad replies still lead to the title; a bad reply
// to another step fails the run. InfoNulByte gives its length, 4, because a string made from the
// literal alone would end at the NUL and be a valid empty list. In NewsInvalidUtf8 the byte c3
// needs a continuation byte, which 28 is not. null followed by a line break still means no news.
INSTANTIATE_TEST_SUITE_P(
    Replies, OddReplyTest,
    ::testing::Values(
        OddReply{"CountryBinary", "country", "\xff\xfe", ""},
        OddReply{"CountryHuge", "country", std::string(100000, 'J'), ""},
        OddReply{"InfoNotJson", "CommonInfo", "<html>oops</html>", "network"},
        OddReply{"InfoEmpty", "CommonInfo", "", "network"},
        OddReply{"InfoObject", "CommonInfo", R"({"Kind":"iPadModel","Data":"iPad9"})", "network"},
        OddReply{"InfoEntryNotObject", "CommonInfo", R"([1,"iPad9"])", "network"},
        OddReply{"InfoNoKind", "CommonInfo", R"([{"Data":"iPad9"}])", "network"},
        OddReply{"InfoDataNotText", "CommonInfo", R"([{"Kind":"iPadModel","Data":9}])", "network"},
        OddReply{"InfoSizeOnePart", "CommonInfo", R"([{"Kind":"iPhoneSize","Data":"1170"}])", "network"},
        OddReply{"InfoSizeThreeParts", "CommonInfo", R"([{"Kind":"iPhoneSize","Data":"1,2,3"}])", "network"},
        OddReply{"InfoSizeNotNumbers", "CommonInfo", R"([{"Kind":"iPhoneSize","Data":"wide,tall"}])", "network"},
        OddReply{"InfoSizeNegative", "CommonInfo", R"([{"Kind":"iPhoneSize","Data":"-1,2532"}])", "network"},
        OddReply{"InfoGoodThenBad", "CommonInfo",
                 R"([{"Kind":"iPhoneSize","Data":"1179,2556"},{"Kind":"iPhoneSize","Data":"x"}])", "network"},
        OddReply{"InfoDeepNesting", "CommonInfo", kDeep, "network"},
        OddReply{"InfoNulByte", "CommonInfo", std::string("[]\0[", 4), "network"},
        OddReply{"PropertyNotJson", "Property", "maintenance=false", "network"},
        OddReply{"PropertyNull", "Property", "null", "network"},
        OddReply{"PropertyRowNotObject", "Property", R"(["All"])", "network"},
        OddReply{"PropertyNoMaintenance", "Property", R"([{"Bundle":"All"}])", "network"},
        OddReply{"PropertyMaintenanceYes", "Property", R"([{"Bundle":"All","Maintenance":"yes"}])", "network"},
        OddReply{"PropertyMaintenanceBool", "Property", R"([{"Bundle":"All","Maintenance":true}])", "network"},
        OddReply{"PropertyNoBundle", "Property", R"([{"Maintenance":"false"}])", "network"},
        OddReply{"PropertyVersionNotText", "Property",
                 R"([{"Bundle":"b","AndroidVer":100,"Maintenance":"false"}])", "network"},
        OddReply{"PropertyVersionLetters", "Property",
                 R"([{"Bundle":"b","AndroidVer":"1.x.0","Maintenance":"false"}])", "network"},
        OddReply{"PropertyVersionShorter", "Property",
                 R"([{"Bundle":"b","AndroidVer":"1.0","Maintenance":"false"}])", "network"},
        OddReply{"PropertyVersionAbsent", "Property", R"([{"Bundle":"b","Maintenance":"false"}])", "network"},
        OddReply{"PropertyMaintenanceOnInBadReply", "Property",
                 R"([{"Bundle":"All","Maintenance":"true"},{"Bundle":"b","AndroidVer":"x","Maintenance":"true"}])",
                 "network"},
        OddReply{"NewsEmptyBody", "Nortification", "", "network"},
        OddReply{"NewsObject", "Nortification", R"({"DiscriptJP":"x"})", "network"},
        OddReply{"NewsNoticeNotObject", "Nortification", R"(["x"])", "network"},
        OddReply{"NewsNoText", "Nortification", R"([{"DiscriptEN":"only english"}])", "network"},
        OddReply{"NewsLinkNotText", "Nortification", R"([{"DiscriptJP":"x","DiscriptEN":"x","LinkURL":5}])",
                 "network"},
        OddReply{"NewsInvalidUtf8", "Nortification", "[{\"DiscriptJP\":\"\xc3\x28\"}]", "network"},
        OddReply{"NewsNullWithNewline", "Nortification", "null\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tr::test

namespace tr::test {
namespace {

// Each line break starts a new count of characters against the width. Ten full-width characters of
// size 20 in a width of 100 make two lines, and one more after a break makes three; exactly five
// still fit in one. A break at the very end adds no line, and a font size of 0 gives 0 lines.
TEST(FitHeight, LinesOfText) {
    struct Case {
        std::string text;
        int fontSize;
        float width;
        int lines;
    };
    const Case cases[] = {
        {"", 20, 500, 0},
        {"short", 20, 500, 1},
        {"one\ntwo", 20, 500, 2},
        {"closing break\n", 20, 500, 1},
        {"あいうえおかきくけこ", 20, 100, 2},   // ten full-width characters, five a line
        {"あいうえお", 20, 100, 1},
        {std::string(20, 'a'), 20, 110, 2},  // half-width: ten a line
        {"あいうえおかきくけこ\nさ", 20, 100, 3},
        {"x", 0, 500, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HVFitHeight::estimateLines(c.text, c.fontSize, c.width), c.lines);
    }
}

}  // namespace
}  // namespace tr::test
