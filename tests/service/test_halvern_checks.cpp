// The start-up checks against a scripted loopback server: what is sent, what each reply
// leads to, and that every sequence ends in an alert or in the hand-over to the title.
#include <cctype>
#include "ServiceFixture.h"
#include "service/HalvernReplies.h"

namespace tr::test {
namespace {

using Reply = ScriptedService::Reply;

// The fixture's default replies hold no news, no maintenance and no newer version, so the run goes
// straight to the title. A maxInFlight of 1 shows that each request waits for the one before it.
TEST_F(ServiceTest, FourRequestsOneAfterTheOtherThenTheTitle) {
    Halvern& h = boot();
    ASSERT_TRUE(runSequence());

    EXPECT_EQ(h.processContinueCount, 1);
    EXPECT_EQ(shownAlert(), "");
    EXPECT_FALSE(h.canvas->enabled);
    EXPECT_FALSE(h.boxCollider->enabled);
    EXPECT_EQ(DataMng::Area, "JP");
    EXPECT_TRUE(log.contains("country_code: JP"));
    EXPECT_TRUE(log.contains("Notification is null"));
    EXPECT_EQ(service.maxInFlight(), 1);

    auto got = service.received();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].method, "GET");
    EXPECT_EQ(got[0].path, "/appli/ipcheck_v2.php");
    using Form = std::vector<std::pair<std::string, std::string>>;
    // Compared as ordered pairs, so the order of the fields counts too. The three POSTs share one
    // path, and the Mode field tells the server which data is wanted.
    const Form forms[] = {{{"Mode", "CommonInfo"}},
                          {{"Mode", "Property"}, {"Bundle", "com.halvern.tamblereversi"}},
                          {{"Mode", "Nortification"}, {"OS", "Android"}, {"Bundle", "com.halvern.tamblereversi"}}};
    // got[0] is the country GET, so forms[i] belongs to got[i + 1].
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i + 1].method, "POST");
        EXPECT_EQ(got[i + 1].path, "/appli/AppProperty/mysql_GetData.php");
        EXPECT_EQ(got[i + 1].form(), forms[i]);
    }
    // The scene's reference resolution follows the design width.
    EXPECT_EQ(h.canvas->getComponent<CanvasScaler>()->referenceResolution.x, 640);
    EXPECT_EQ(h.canvas->getComponent<CanvasScaler>()->referenceResolution.y, 960);
}

TEST_F(ServiceTest, SetUpWritesTheReviewCountersOnlyWhenAbsent) {
    // Only one of the two counters exists before boot. That one must keep its 3, while the absent
    // one is written as 1.
    prefs.setInt("recReviewPlayCnt", 3);
    boot(false);
    EXPECT_EQ(prefs.getInt("recReviewCnt"), 1);
    EXPECT_EQ(prefs.getInt("recReviewPlayCnt"), 3);
    EXPECT_EQ(hv().OS, "Android");
    EXPECT_EQ(Halvern::webviewMng.get(), hv().WebViewObj->getComponent<HVWebViewMng>());
}

struct CountryCase {
    const char* name;
    std::string body;
    int status;
    // Hours of the day put in place of the real clock; their difference is what the fallback goes
    // by.
    int local, utc;
    std::string areaBefore;
    std::string area;
    std::string line;
    // Test names carry the case; this keeps gtest from dumping the bytes as well.
    friend void PrintTo(const CountryCase&, std::ostream* os) { *os << "CountryCase"; }
};

class CountryTest : public ServiceTest, public ::testing::WithParamInterface<CountryCase> {};

// Area is static, so the value set here before boot is what remains when neither the reply nor the
// clock gives a country.
TEST_P(CountryTest, AreaFromTheReplyOrTheClock) {
    const CountryCase& c = GetParam();
    service.set("country", c.body, c.status);
    localHour = c.local;
    utcHour = c.utc;
    DataMng::Area = c.areaBefore;
    boot();
    ASSERT_TRUE(runSequence());
    EXPECT_EQ(DataMng::Area, c.area);
    EXPECT_TRUE(log.contains(c.line)) << c.line;
    // The country never fails the sequence.
    EXPECT_EQ(hv().processContinueCount, 1);
}

// A reply counts only if it is exactly two letters, whatever the status: KR is taken even with
// 500, while an error page falls through to the clock. There a difference of 9 hours means JP, and
// so does -15, the same offset past midnight: local hour 1 against UTC hour 16. With 13 against 12
// the difference is 1 and the earlier area stays. The line break case is two bytes long but has no
// letters.
INSTANTIATE_TEST_SUITE_P(
    Replies, CountryTest,
    ::testing::Values(CountryCase{"TwoLetters", "US", 200, 9, 0, "", "US", "country_code: US"},
                      CountryCase{"EmptyAtUtcPlus9", "", 200, 9, 0, "", "JP", "LanguageSetting: JP"},
                      CountryCase{"EmptyAtMinus15", "", 200, 1, 16, "", "JP", "LanguageSetting: JP"},
                      CountryCase{"EmptyAtUtcPlus1KeepsArea", "", 200, 13, 12, "FR", "FR", "LanguageSetting: FR"},
                      CountryCase{"EmptyAtUtcPlus1Unset", "", 200, 13, 12, "", "", "LanguageSetting: "},
                      CountryCase{"ThreeLetters", "USA", 200, 13, 12, "", "", "LanguageSetting: "},
                      CountryCase{"NotLetters", "\r\n", 200, 13, 12, "", "", "LanguageSetting: "},
                      CountryCase{"ErrorStatusStillRead", "KR", 500, 9, 0, "", "KR", "country_code: KR"},
                      CountryCase{"ErrorPageFallsBack", "Internal Server Error", 500, 9, 0, "", "JP",
                                  "LanguageSetting: JP"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServiceTest, DeviceListsGrowWithoutDuplicates) {
    // The size 1170,2532 and iPad13 are built in already, so just one size and iPad16 are new, and
    // iPad16 comes twice but is added and logged once. The unknown kind Watch is passed over
    // without failing the reply.
    service.set("CommonInfo", R"([{"Kind":"iPhoneSize","Data":"1170,2532"},{"Kind":"iPhoneSize","Data":"1179,2556"},
        {"Kind":"iPadModel","Data":"iPad13"},{"Kind":"iPadModel","Data":"iPad16"},
        {"Kind":"Watch","Data":"x"},{"Kind":"iPadModel","Data":"iPad16"}])");
    boot();
    ASSERT_TRUE(runSequence());
    ASSERT_EQ(Halvern::iPhoneList.size(), 8u);
    EXPECT_EQ(Halvern::iPhoneList[7].x, 1179);
    EXPECT_EQ(Halvern::iPhoneList[7].y, 2556);
    EXPECT_EQ(Halvern::iPadModelList, (std::vector<std::string>{"iPad8", "iPad13", "iPad14", "iPad16"}));
    EXPECT_EQ(log.count("iPad16"), 1);
    EXPECT_EQ(log.count("iPad13"), 0);

    // A second run of the checks adds nothing it already has.
    hv().Init();
    ASSERT_TRUE(runUntil([&] { return hv().processContinueCount == 2; }));
    EXPECT_EQ(Halvern::iPhoneList.size(), 8u);
    EXPECT_EQ(Halvern::iPadModelList.size(), 4u);
}

struct MaintenanceCase {
    const char* name;
    std::string rows;
    bool maintenance;
    // Test names carry the case; this keeps gtest from dumping the bytes as well.
    friend void PrintTo(const MaintenanceCase&, std::ostream* os) { *os << "MaintenanceCase"; }
};

class MaintenanceTest : public ServiceTest, public ::testing::WithParamInterface<MaintenanceCase> {};

// The All row sets the flag either way, while the app's own row can only turn it on. So own true
// followed by All false ends without maintenance, All false followed by own true ends with it, and
// own false after All true does not clear it. Code that looked for either row first, regardless of
// order, would break one of these cases.
TEST_P(MaintenanceTest, RowOrderDecides) {
    const auto& c = GetParam();
    service.set("Property", c.rows);
    boot();
    ASSERT_TRUE(runSequence());
    EXPECT_EQ(Halvern::MaintenanceFlag, c.maintenance);
    EXPECT_EQ(shownAlert(), c.maintenance ? "maintenance" : "");
}

// The inside of a row without its braces, so that each case can add its own Maintenance value. Its
// version equals the installed one, which keeps the update alert out of these cases.
const std::string kOwn = R"("Bundle":"com.halvern.tamblereversi","AndroidID":"id","AndroidVer":"1.0.0","ReviewVer":"1.0.0")";
INSTANTIATE_TEST_SUITE_P(
    Rows, MaintenanceTest,
    ::testing::Values(
        MaintenanceCase{"OwnTrueThenAllFalse", "[{" + kOwn + R"(,"Maintenance":"true"},{"Bundle":"All","Maintenance":"false"}])", false},
        MaintenanceCase{"AllFalseThenOwnTrue", R"([{"Bundle":"All","Maintenance":"false"},{)" + kOwn + R"(,"Maintenance":"true"}])", true},
        MaintenanceCase{"AllTrueThenOwnFalse", R"([{"Bundle":"All","Maintenance":"TRUE"},{)" + kOwn + R"(,"Maintenance":"false"}])", true},
        MaintenanceCase{"LetterCaseFree", R"([{"Bundle":"All","Maintenance":"False"},{)" + kOwn + R"(,"Maintenance":"True"}])", true},
        MaintenanceCase{"NoRows", "[]", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServiceTest, PropertyRowPublishesTheStoreValues) {
    // Of the two identifiers the Android one is published. Fields that are not used, such as
    // Extra, must not fail the reply, and neither does a ReviewVer below the installed version.
    service.set("Property", R"([{"Bundle":"All","Maintenance":"false"},
        {"Bundle":"com.halvern.tamblereversi","AndroidID":"com.store.id","AndroidVer":"1.0.0","ReviewVer":"0.9.0",
         "iOSID":"ignored","Maintenance":"false","Extra":"ignored"}])");
    boot();
    ASSERT_TRUE(runSequence());
    EXPECT_EQ(Halvern::AppID, "com.store.id");
    EXPECT_EQ(Halvern::Version, "1.0.0");
    EXPECT_EQ(Halvern::ReviewVer, "0.9.0");
    EXPECT_EQ(shownAlert(), "");
}

struct VersionCase {
    std::string installed, server;
    bool comparable, update;
    // Test names carry the case; this keeps gtest from dumping the bytes as well.
    friend void PrintTo(const VersionCase&, std::ostream* os) { *os << "VersionCase"; }
};

TEST(VersionCompare, NumbersPartByPart) {
    const VersionCase cases[] = {
        {"1.0.0", "1.0.0", true, false}, {"1.0.9", "1.1.0", true, true},   {"1.2.0", "1.1.9", true, false},
        {"1.0.10", "1.0.9", true, false}, {"2.0.0", "1.9.9", true, false}, {"1.0.0", "1.0.1", true, true},
        {"1.0.0", "1.0.0.1", true, false}, {"1.9", "1.10", true, true},    {"1.0.0", "1.0", false, false},
        {"1.0.0", "1.x.0", false, false}, {"1.0.0", "", false, false},     {"1.0.0", "1.-1.0", false, false},
        {"1.0.0", "1. 1.0", false, false},
        // A part of any length is a number: ten digits and more used to read as no network.
        {"1.0.0", "99999999999.0.0", true, true}, {"1.0.99999999999", "1.0.100000000000", true, true},
        {"1.0.100000000000", "1.0.99999999999", true, false}, {"1.0.0", "1.0.0000000000000001", true, true},
        {"1.0.0", "0001.00.000", true, false}, {"1.0.0", "1.0." + std::string(5000, '9'), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.installed + " vs " + c.server);
        // Starts as true so that the function has to write false itself, also where it reports the
        // versions as not comparable.
        bool update = true;
        EXPECT_EQ(replies::compareVersions(c.installed, c.server, update), c.comparable);
        EXPECT_EQ(update, c.update);
    }
}

class VersionFlowTest : public ServiceTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionFlowTest, UpdateAlertOnlyForANewerStoreVersion) {
    const auto& c = GetParam();
    svc.device.appVersion = c.installed;
    service.set("Property", R"([{"Bundle":"All","Maintenance":"false"},{"Bundle":"com.halvern.tamblereversi",
        "AndroidID":"com.store.id","AndroidVer":")" + c.server + R"(","ReviewVer":"1.0.0","Maintenance":"false"}])");
    boot();
    ASSERT_TRUE(runSequence());
    EXPECT_EQ(hv().UpdateFlag, c.update);
    // A version that cannot be compared counts as a bad reply and ends in the no-network alert,
    // not at the title.
    EXPECT_EQ(shownAlert(), c.update ? "update" : (c.comparable ? "" : "network"));
}

INSTANTIATE_TEST_SUITE_P(Versions, VersionFlowTest,
                         ::testing::Values(VersionCase{"1.0.0", "1.0.0", true, false},
                                           VersionCase{"1.0.9", "1.1.0", true, true},
                                           VersionCase{"1.0.10", "1.0.9", true, false},
                                           VersionCase{"2.0.0", "1.9.9", true, false},
                                           VersionCase{"1.0.0", "1.0", false, false},
                                           VersionCase{"1.0.0", "1.0.12345678901", true, true}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so 1.0.9
                             // and 1.1.0 become 1_0_9_vs_1_1_0. The cast is needed because isalnum
                             // is undefined for negative char values.
                             std::string n = info.param.installed + "_vs_" + info.param.server;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST_F(ServiceTest, StoreControlOpensTheStorePageOfTheServersIdentifier) {
    service.set("Property", R"([{"Bundle":"All","Maintenance":"false"},{"Bundle":"com.halvern.tamblereversi",
        "AndroidID":"com.store.id","AndroidVer":"2.0.0","ReviewVer":"1.0.0","Maintenance":"false"}])");
    boot();
    ASSERT_TRUE(runSequence());
    ASSERT_EQ(shownAlert(), "update");
    ASSERT_TRUE(tapUi("canvas/AlertObj/AlertUpdate/StoreBtn"));
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0], "https://play.google.com/store/apps/details?id=com.store.id");
    EXPECT_EQ(shownAlert(), "update");

    // Twitter from the maintenance alert goes to the maker's page.
    hv().ButtonControl("Twitter");
    EXPECT_EQ(opener.opened.back(), "https://social.test/maker");
}

// A failed request does not end the run: the later ones are still sent, and the alert is chosen
// after the last.
TEST_F(ServiceTest, NoNetworkAtAllShowsOnlyTheNoNetworkAlert) {
    svc.config.serviceUrl = closedLoopbackUrl();
    Halvern& h = boot();
    ASSERT_TRUE(runSequence());
    EXPECT_EQ(shownAlert(), "network");
    EXPECT_TRUE(h.canvas->enabled);
    EXPECT_TRUE(h.boxCollider->enabled);
    EXPECT_EQ(h.processContinueCount, 0);
    // Country falls back to the clock; the three others each log their error.
    EXPECT_TRUE(log.contains("LanguageSetting: JP"));
    int errors = 0;
    // Searching for onnect finds the word with a capital or a small c.
    for (auto& l : log.lines)
        if (l.find("onnect") != std::string::npos) ++errors;
    EXPECT_EQ(errors, 3);
    // The Failed prefix belongs to replies whose body is an error, not to requests that got no
    // reply.
    for (auto& l : log.lines) EXPECT_EQ(l.rfind("Failed: ", 0), std::string::npos) << l;
}

TEST_F(ServiceTest, HttpErrorAndTimeOutCountAsNoNetwork) {
    Halvern::timeOutOverride = 0.5;
    service.set("CommonInfo", "[]", 500);
    // The body would be accepted as no news, but it comes after 5 s and the time-out is 0.5 s. The
    // bound of 4 s below shows that the run did not wait for it.
    service.set("Nortification", "null", 200, 5.0);
    auto started = std::chrono::steady_clock::now();
    boot();
    ASSERT_TRUE(runSequence());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    EXPECT_EQ(shownAlert(), "network");
    EXPECT_TRUE(hv().NonNetworkFlag);
    int httpErrors = 0;
    for (auto& l : log.lines)
        if (l.find("500") != std::string::npos) ++httpErrors;
    EXPECT_EQ(httpErrors, 1);
}

struct ErrorStatusCase {
    const char* mode;
    const char* body;  // what the step accepts with 200
    int status;
};
class ErrorStatusTest : public ServiceTest, public ::testing::WithParamInterface<ErrorStatusCase> {};

// The bodies are ones each step takes with 200, so the status alone must cause the failure. The
// country step differs: there the body is read even with an error status.
TEST_P(ErrorStatusTest, FailsTheStepWhateverTheBodySays) {
    const ErrorStatusCase& c = GetParam();
    service.set(c.mode, c.body, c.status);
    Halvern& h = boot();
    ASSERT_TRUE(runSequence());
    EXPECT_EQ(shownAlert(), "network");
    EXPECT_TRUE(h.NonNetworkFlag);
    EXPECT_EQ(h.processContinueCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Steps, ErrorStatusTest,
                         ::testing::Values(ErrorStatusCase{"CommonInfo", "[]", 404},
                                           ErrorStatusCase{"Property", kPropertyOk, 500},
                                           ErrorStatusCase{"Nortification", "null", 503}),
                         [](const auto& info) { return std::string(info.param.mode); });

TEST_F(ServiceTest, ErrorInTheBodyIsAFailure) {
    service.set("Property", "Error: no such bundle");
    boot();
    ASSERT_TRUE(runSequence());
    EXPECT_TRUE(log.contains("Failed: Error: no such bundle"));
    EXPECT_EQ(shownAlert(), "network");
    // The installed version stays, so no update can come of it.
    EXPECT_EQ(Halvern::Version, "1.0.0");
    EXPECT_FALSE(hv().UpdateFlag);
}

// A failed reply's body goes to the log cut short and escaped: a huge one cannot flood the
// log, and one with line breaks and NULs cannot forge lines of its own.
TEST_F(ServiceTest, FailedRepliesAreLoggedShortAndEscaped) {
    // The second line imitates a log line of its own, which would appear as one if the break were
    // written out unescaped.
    std::string body = "Error\nno: 3 cnt: 64  forged";
    // The length 5 is given because the piece starts with a NUL, at which a plain literal would
    // end.
    body += std::string("\0\x1b[2J", 5);
    body += std::string(1 << 20, 'x');
    service.set("Property", body);
    boot();
    ASSERT_TRUE(runSequence());
    EXPECT_EQ(shownAlert(), "network");
    int failed = 0;
    for (const std::string& l : log.lines) {
        EXPECT_EQ(l.find('\n'), std::string::npos);
        EXPECT_EQ(l.find('\0'), std::string::npos);
        EXPECT_EQ(l.rfind("no: ", 0), std::string::npos) << "a forged line";
        EXPECT_LT(l.size(), 500u);
        if (l.rfind("Failed: ", 0) == 0) {
            ++failed;
            EXPECT_EQ(l.rfind("Failed: Error\\nno: 3 cnt: 64  forged\\x00\\x1b[2Jxxx", 0), 0u) << l;
            // The line is cut, but it must still name the full size: 27 + 5 + 1048576 = 1048608
            // bytes.
            EXPECT_NE(l.find("(" + std::to_string(body.size()) + " bytes)"), std::string::npos) << l;
        }
    }
    EXPECT_EQ(failed, 1);
}

// Many new models: each is kept once, and the log names a bounded number of them.
TEST_F(ServiceTest, AHugeModelListIsKeptOnceAndLoggedInBrief) {
    std::string list = "[";
    const int n = 95000;
    // The index wraps at 94990, so the last ten entries repeat iPadX0 to iPadX9. With iPad13,
    // which is built in, that leaves 94990 new models after the 3 known ones; the log names 50 and
    // sums up the other 94940.
    for (int i = 0; i < n; ++i) list += R"({"Kind":"iPadModel","Data":"iPadX)" + std::to_string(i % (n - 10)) + R"("},)";
    list += R"({"Kind":"iPadModel","Data":"iPad13"}])";
    service.set("CommonInfo", list);
    boot();
    ASSERT_TRUE(runSequence());
    EXPECT_EQ(Halvern::iPadModelList.size(), 3u + (n - 10));
    EXPECT_EQ(Halvern::iPadModelList[3], "iPadX0");
    EXPECT_LE(log.lines.size(), 70u);
    EXPECT_TRUE(log.contains("... and " + std::to_string(n - 10 - 50) + " more iPad models"));
}

// Two Retries in a row start two runs; when the newer one releases the title, the older
// one's late failure is dropped instead of putting the no-network alert over it.
TEST_F(ServiceTest, AnOlderRunsLateFailureNeverCoversTheTitle) {
    // Replies are used up in order. The first run takes a good common info and the failing news,
    // which brings up the no-network alert; the news reply after that is good.
    service.set("Nortification", std::vector<Reply>{ScriptedService::body("", 500), ScriptedService::body("null")});
    service.set("CommonInfo", std::vector<Reply>{ScriptedService::body("[]"), ScriptedService::body("", 500, 1.0),
                                                 ScriptedService::body("[]")});
    Halvern& h = boot();
    ASSERT_TRUE(runSequence());
    ASSERT_EQ(shownAlert(), "network");
    ASSERT_EQ(service.received().size(), 4u);
    // The first Retry's common info answers late, failing; the second Retry's goes through.
    ASSERT_TRUE(tapUi("canvas/AlertObj/AlertNetwork/RetryBtn"));
    // Six requests are the first run's four plus the country and common info of the first Retry.
    // Tapping any earlier could hand the delayed failure to the second Retry instead, and the case
    // would not arise.
    ASSERT_TRUE(runUntil([&] { return service.received().size() == 6; }, 5));
    ASSERT_TRUE(tapUi("canvas/AlertObj/AlertNetwork/RetryBtn"));
    ASSERT_TRUE(runUntil([&] { return h.processContinueCount == 1; }, 10));
    run(2.0);  // past the older run's late answer
    EXPECT_EQ(shownAlert(), "");
    EXPECT_FALSE(h.AlertObj->activeSelf());
    EXPECT_FALSE(h.canvas->enabled);
    EXPECT_EQ(h.processContinueCount, 1);
}

// The first run fails at the common info but still reads the property row, so UpdateFlag is set
// while the no-network alert takes precedence. Retry must clear NonNetworkFlag, or the update
// alert could not follow.
TEST_F(ServiceTest, NoNetworkWinsOverUpdateAndRetryLeadsToTheUpdateAlert) {
    service.set("CommonInfo", std::vector<Reply>{ScriptedService::body("", 503), ScriptedService::body("[]")});
    service.set("Property", R"([{"Bundle":"All","Maintenance":"false"},{"Bundle":"com.halvern.tamblereversi",
        "AndroidID":"com.store.id","AndroidVer":"1.2.0","ReviewVer":"1.0.0","Maintenance":"false"}])");
    boot();
    ASSERT_TRUE(runSequence());
    EXPECT_TRUE(hv().UpdateFlag);
    EXPECT_EQ(shownAlert(), "network");

    ASSERT_TRUE(tapUi("canvas/AlertObj/AlertNetwork/RetryBtn"));
    // The no-network alert stays while the checks run again.
    EXPECT_EQ(shownAlert(), "network");
    ASSERT_TRUE(runUntil([&] { return shownAlert() == "update"; }));
    EXPECT_FALSE(hv().NonNetworkFlag);
    EXPECT_EQ(hv().processContinueCount, 0);
    // Two full runs of four requests: Retry starts again from the country and does not resume at
    // the failed step.
    EXPECT_EQ(service.received().size(), 8u);
}

TEST_F(ServiceTest, RetryRecoversToTheTitle) {
    // Only the news step fails, and only the first time, so the second run has nothing left to
    // show and releases the title.
    service.set("Nortification", std::vector<Reply>{ScriptedService::body("", 500, 0), ScriptedService::body("null")});
    Halvern& h = boot();
    ASSERT_TRUE(runSequence());
    ASSERT_EQ(shownAlert(), "network");

    ASSERT_TRUE(tapUi("canvas/AlertObj/AlertNetwork/RetryBtn"));
    ASSERT_TRUE(runUntil([&] { return h.processContinueCount == 1; }));
    EXPECT_FALSE(h.canvas->enabled);
    EXPECT_FALSE(h.boxCollider->enabled);
    // Nothing of the old alert is left for the next time a host enables the canvas.
    EXPECT_FALSE(h.AlertObj->activeSelf());
    EXPECT_EQ(shownAlert(), "");
    EXPECT_EQ(Halvern::AppID, "com.halvern.tamblereversi");
}

TEST_F(ServiceTest, MaintenanceWinsOverNews) {
    service.set("Property", R"([{"Bundle":"All","Maintenance":"true"}])");
    service.set("Nortification", R"([{"DiscriptJP":"おしらせ","DiscriptEN":"news"}])");
    boot();
    ASSERT_TRUE(runSequence());
    EXPECT_TRUE(hv().NewsFlag);
    EXPECT_EQ(shownAlert(), "maintenance");
    // The extra second gives a late news alert the time to show up, should one replace the
    // maintenance alert.
    run(1.0);
    EXPECT_EQ(shownAlert(), "maintenance");
}

}  // namespace
}  // namespace tr::test

namespace tr::test {
namespace {

// A client that takes requests and never completes them.
class StuckHttpClient : public HttpClient {
public:
    // The time-out argument is ignored here and in postForm, so any giving up has to come from the
    // caller.
    std::shared_ptr<HttpRequest> get(const std::string& url, double) override { return keep("GET", url); }
    std::shared_ptr<HttpRequest> postForm(const std::string& url, const FormFields&, double) override {
        return keep("POST", url);
    }
    void poll() override {}
    size_t pending() const override { return 0; }
    std::vector<std::shared_ptr<HttpRequest>> requests;

private:
    // The request is shared between this list and the caller and is left as constructed, since
    // poll does nothing to finish it.
    std::shared_ptr<HttpRequest> keep(const char* method, const std::string& url) {
        requests.push_back(std::make_shared<HttpRequest>(method, url));
        return requests.back();
    }
};

TEST_F(ServiceTest, ARequestThatNeverCompletesIsGivenUp) {
    StuckHttpClient stuck;
    svc.http = &stuck;
    Halvern::timeOutOverride = 1;
    boot();
    // The client enforces no time-out, so Halvern must stop waiting by itself, once for each of
    // the four requests. The country then falls back to the clock, which is why only three
    // time-outs are logged.
    ASSERT_TRUE(runSequence(4 * 12));
    EXPECT_EQ(shownAlert(), "network");
    EXPECT_EQ(stuck.requests.size(), 4u);
    EXPECT_EQ(log.count("Timeout was reached"), 3);
}

TEST_F(ServiceTest, NoHttpClientAtAllEndsInTheNoNetworkAlert) {
    svc.http = nullptr;
    setServices(&svc);  // the stand-in: a network that fails every request at once
    boot();
    ASSERT_TRUE(runSequence(1));
    EXPECT_EQ(shownAlert(), "network");
}

TEST_F(ServiceTest, StoreIdentifierCannotChangeTheStoreAddress) {
    Halvern& h = boot(false);
    // The identifier must be percent-encoded: left as it is, the & would begin a second id
    // parameter and the # would cut off the rest as a fragment. Encoded, they become %26 and %23,
    // and the = becomes %3D.
    Halvern::AppID = "x&id=other#top";
    h.ButtonControl("Store");
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0], "https://play.google.com/store/apps/details?id=x%26id%3Dother%23top");
}

}  // namespace
}  // namespace tr::test
