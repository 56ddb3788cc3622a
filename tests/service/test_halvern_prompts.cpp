// The tracking reminder and the store review countdown, with scripted platform outcomes.
#include "ServiceFixture.h"

namespace tr::test {
namespace {

// Drives the tracking reminder and the review countdown through stored counters, so a test can
// start right at a threshold by writing the preference instead of making all the earlier calls.
class PromptTest : public ServiceTest {
protected:
    // Platform and status are written before boot, so the module starts up with both in place.
    Halvern& module(Platform p, int trackingStatus) {
        svc.device.platform = p;
        tracking.status = trackingStatus;
        return boot(false);
    }
};

TEST_F(PromptTest, OnAndroidTrackingChangesNothing) {
    // Status 2 is the one that brings up the reminder on an iPhone, so including it shows that the
    // platform alone stops it here. The counts below take in both due points, 5 and 10.
    for (int status : {-1, 2}) {
        SCOPED_TRACE(status);
        Halvern& h = module(Platform::Android, status);
        for (int cnt : {0, 4, 5, 10, 99}) {
            prefs.setInt("recAttCnt", cnt);
            prefs.setString("recAttExtend", "True");
            h.CheckATT();
            h.RequestATT();
            EXPECT_EQ(prefs.getInt("recAttCnt"), cnt);
            EXPECT_EQ(prefs.getString("recAttExtend"), "True");
            EXPECT_EQ(shownAlert(), "");
        }
        EXPECT_EQ(tracking.trackingRequests, 0);
        world->destroy(root);
        world->frame();
    }
}

struct AttCase {
    int status;
    int count;
    const char* extend;  // nullptr: absent
    int countAfter;
    std::string extendAfter;  // "" : absent
    bool alert;
    // Test names carry the case; this keeps gtest from dumping the bytes as well.
    friend void PrintTo(const AttCase&, std::ostream* os) { *os << "AttCase"; }
};

// The reminder is due once the stored count has reached the interval: 5 normally, 10 while
// recAttExtend reads true, True or TRUE. A due call sets the count back to 1 and the setting to
// False; an early call adds 1 and leaves the setting alone. So 9 with "true" becomes 10 without an
// alert, while 10 with "True" alerts. Statuses 0, 1 and 3 change nothing, even at a count of 9.
TEST_F(PromptTest, ReminderIsDueByCountAndInterval) {
    const AttCase cases[] = {
        {2, 4, nullptr, 5, "", false},     {2, 5, nullptr, 1, "False", true}, {2, 4, "False", 5, "False", false},
        {2, 5, "False", 1, "False", true}, {2, 7, "True", 8, "True", false},  {2, 9, "true", 10, "true", false},
        {2, 10, "True", 1, "False", true}, {2, 12, "TRUE", 1, "False", true}, {2, 6, "garbage", 1, "False", true},
        {3, 9, nullptr, 9, "", false},     {0, 9, nullptr, 9, "", false},     {1, 9, nullptr, 9, "", false},
    };
    // One module serves every row and was booted with status 2, so the last three rows pass only
    // if CheckATT looks at the current status on each call.
    Halvern& h = module(Platform::IPhone, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + std::to_string(c.count) + " " + (c.extend ? c.extend : "-"));
        tracking.status = c.status;
        // An alert left open by the row before would be taken for this row's result, so the alert
        // and its canvas are put away first.
        h.AlertObj->setActive(false);
        h.AlertAtt->setActive(false);
        h.canvas->enabled = false;
        prefs.setInt("recAttCnt", c.count);
        if (c.extend) prefs.setString("recAttExtend", c.extend);
        else prefs.deleteKey("recAttExtend");

        h.CheckATT();
        EXPECT_EQ(prefs.getInt("recAttCnt"), c.countAfter);
        EXPECT_EQ(prefs.hasKey("recAttExtend") ? prefs.getString("recAttExtend") : "", c.extendAfter);
        EXPECT_EQ(shownAlert(), c.alert ? "att" : "");
        EXPECT_EQ(h.canvas->enabled, c.alert);
    }
}

TEST_F(PromptTest, ReminderRhythmWithTheLongerIntervalOnce) {
    Halvern& h = module(Platform::IPhone, 2);
    // Switched off beforehand so that the last check can tell whether an alert switched it on.
    h.boxCollider->enabled = false;
    std::vector<int> alerts;
    for (int call = 1; call <= 30; ++call) {
        h.CheckATT();
        if (shownAlert() == "att") {
            alerts.push_back(call);
            // The first time the player asks for the longer interval.
            ASSERT_TRUE(tapUi(alerts.size() == 1 ? "canvas/AlertObj/AlertAtt/WhileBtn"
                                                 : "canvas/AlertObj/AlertAtt/NotAllowBtn"));
            // The alert has to be gone before the next call, or shownAlert would report it again
            // and add a false entry to the list.
            run(0.3);
            EXPECT_FALSE(h.canvas->enabled);
        }
    }
    // Five calls bring the count to 5 and the sixth alerts, leaving 1. With the longer interval,
    // calls 7 to 15 bring it to 10 and call 16 alerts. That alert drops the setting again, so the
    // next ones follow 5 calls apart.
    EXPECT_EQ(alerts, (std::vector<int>{6, 16, 21, 26}));
    // The tracking alert never touches the touch blocker.
    EXPECT_FALSE(h.boxCollider->enabled);
}

TEST_F(PromptTest, WhileStoresTrueWithACapitalT) {
    Halvern& h = module(Platform::IPhone, 2);
    prefs.setInt("recAttCnt", 5);
    h.CheckATT();
    ASSERT_EQ(shownAlert(), "att");
    h.ButtonControl("While");
    EXPECT_EQ(prefs.getString("recAttExtend"), "True");
    EXPECT_EQ(shownAlert(), "");
    // Allow and NotAllow only close.
    for (const char* type : {"Allow", "NotAllow"}) {
        // A count of 10 is due under either interval, which matters because the first pass still
        // has the True stored by While.
        prefs.setInt("recAttCnt", 10);
        h.CheckATT();
        ASSERT_EQ(shownAlert(), "att");
        h.ButtonControl(type);
        EXPECT_EQ(shownAlert(), "");
        // The due check itself wrote False when it showed the alert, so this shows that the button
        // left the setting as it was.
        EXPECT_EQ(prefs.getString("recAttExtend"), "False");
        EXPECT_TRUE(opener.opened.empty());
    }
}

TEST_F(PromptTest, RequestATTLogsTheAnswer) {
    Halvern& h = module(Platform::IPhone, 2);
    // Holding the answer back separates asking from answering: the request is counted at once, but
    // the status line is logged only when the answer is delivered.
    tracking.deferCallbacks = true;
    h.RequestATT();
    EXPECT_EQ(tracking.trackingRequests, 1);
    EXPECT_FALSE(log.contains("status: Denied"));
    tracking.deliverPending();
    EXPECT_TRUE(log.contains("status: Denied"));
}

TEST_F(PromptTest, ReviewCountdown) {
    Halvern& h = module(Platform::Android, -1);
    prefs.setInt("recReviewPlayCnt", 3);
    h.RequestReview();
    EXPECT_EQ(prefs.getInt("recReviewPlayCnt"), 2);
    EXPECT_EQ(tracking.reviewRequests, 0);

    // A countdown of 1 is due. The finished flow raises setReviewCnt from 1 to 2, and the next
    // countdown is 5 * 2 * 2 = 20.
    prefs.setInt("recReviewPlayCnt", 1);
    prefs.setInt("setReviewCnt", 1);
    tracking.reviewOutcomes.push_back({true, ""});
    h.RequestReview();
    EXPECT_EQ(tracking.reviewRequests, 1);
    run(0.1);
    EXPECT_EQ(prefs.getInt("setReviewCnt"), 2);
    EXPECT_EQ(prefs.getInt("recReviewPlayCnt"), 20);
}

TEST_F(PromptTest, ReviewErrorKeepsTheCountersAndTriesAgain) {
    Halvern& h = module(Platform::Android, -1);
    prefs.setInt("recReviewPlayCnt", 1);
    // Outcomes are used up in order, so the first request fails and the second succeeds.
    tracking.reviewOutcomes.push_back({false, "PLAY_STORE_NOT_FOUND"});
    tracking.reviewOutcomes.push_back({true, ""});
    h.RequestReview();
    run(0.1);
    EXPECT_TRUE(log.contains("PLAY_STORE_NOT_FOUND"));
    // Still at 1, the countdown makes the very next call due again. An error must not count as a
    // finished flow, or the next try would be put off.
    EXPECT_EQ(prefs.getInt("recReviewPlayCnt"), 1);
    EXPECT_FALSE(prefs.hasKey("setReviewCnt"));

    h.RequestReview();
    run(0.1);
    EXPECT_EQ(tracking.reviewRequests, 2);
    EXPECT_EQ(prefs.getInt("setReviewCnt"), 1);
    EXPECT_EQ(prefs.getInt("recReviewPlayCnt"), 5);
}

TEST_F(PromptTest, ReviewRhythmGrowsAsFiveKSquared) {
    Halvern& h = module(Platform::Android, -1);
    std::vector<int> flows;
    // The fourth flow sets the countdown to 5 * 4 * 4 = 80, which puts the fifth at call 155, just
    // past the end of this loop.
    for (int call = 1; call <= 150; ++call) {
        tracking.reviewOutcomes.push_back({true, ""});
        const int before = tracking.reviewRequests;
        h.RequestReview();
        run(1.0 / 60);
        if (tracking.reviewRequests > before) flows.push_back(call);
        // An outcome is queued for each call but needed only when a flow starts, so leftovers are
        // dropped to keep them from piling up.
        tracking.reviewOutcomes.clear();
    }
    // The fifth call, then 5, 20 and 45 calls after the first, second and third flow.
    EXPECT_EQ(flows, (std::vector<int>{5, 10, 30, 75}));
}

TEST_F(PromptTest, ReviewOnlyOnAndroid) {
    Halvern& h = module(Platform::IPhone, -1);
    // This countdown would be due on Android; here it is neither acted on nor lowered.
    prefs.setInt("recReviewPlayCnt", 1);
    h.RequestReview();
    run(0.1);
    EXPECT_EQ(tracking.reviewRequests, 0);
    EXPECT_EQ(prefs.getInt("recReviewPlayCnt"), 1);
}

TEST_F(PromptTest, ReviewCountBelowOneIsDueRatherThanLost) {
    Halvern& h = module(Platform::Android, -1);
    // A test for exactly 1 would miss this value and count further down without ever asking. It is
    // handled as due, and the first finished flow sets the usual 5.
    prefs.setInt("recReviewPlayCnt", -3);
    tracking.reviewOutcomes.push_back({true, ""});
    h.RequestReview();
    run(0.1);
    EXPECT_EQ(tracking.reviewRequests, 1);
    EXPECT_EQ(prefs.getInt("recReviewPlayCnt"), 5);
}

}  // namespace
}  // namespace tr::test
