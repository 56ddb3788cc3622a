// The maker's start-up service module: country, common info, properties and news,
// and the alerts they lead to; also the tracking reminder and the store review prompt.
#pragma once

#include <string>
#include <vector>

#include "platform/Http.h"
#include "platform/Render.h"
#include "platform/Routine.h"
#include "platform/Ui.h"

namespace tr {

class HVWebViewMng;

class Halvern : public Component {
public:
    // Class-wide statics: their first values, and the reset to them, are in Halvern.cpp.
    static CompRef<Halvern> mng;
    static CompRef<HVWebViewMng> webviewMng;
    // Device facts the server adds to; they only grow.
    static std::vector<std::string> iPadModelList;
    static std::vector<Vec2> iPhoneList;
    static std::string AppID;
    static std::string Version;
    static std::string ReviewVer;
    static bool MaintenanceFlag;
    // When above zero, replaces `timeOut` for every request (seconds). Tests shorten the
    // wait with it; the shipped game leaves it at zero.
    static double timeOutOverride;

    // --- settings, set with the object ---------------------------------------------
    // The build's settings (Bundle and Path of the app settings) replace these when set.
    std::string Bundle;
    std::string Path;
    CompRef<Canvas> canvas;
    CompRef<BoxCollider2D> boxCollider;
    ObjRef BackgroundObj;
    ObjRef WebViewObj;
    int timeOut = 60;
    int RequirePlayCount = 5;
    int AttDefCheckCount = 5;
    int AttMaxCheckCount = 10;

    ObjRef AlertObj, AlertNetwork, AlertMaintenance, AlertUpdate, AlertNews, AlertAtt;
    CompRef<Text> NetworkIndex, NetworkDiscript, NetworkLink;
    CompRef<Text> MaintenanceIndex, MaintenanceDiscript, MaintenanceLink;
    CompRef<Text> UpdateIndex, UpdateDiscript, UpdateLink;
    CompRef<Text> NewsIndex, NewsDiscript, NewsCheck, NewsClose;
    ObjRef NewsDiscriptObj, NewsCheckObj, NewsCloseObj;
    CompRef<Text> AttIndex, AttDiscript, AttAppName, AttCaution, AttAllow, AttExtend, AttNotAllow;

    // --- state of the check sequence (public for the host and for tests) ------------
    std::string OS = "Android";
    bool NonNetworkFlag = false;
    bool UpdateFlag = false;
    bool NewsFlag = false;
    bool NewsLinkFlag = false;
    std::string LinkURL;
    // How often the sequence handed over to the title screen.
    int processContinueCount = 0;

    void OnEnable() override;

    // Start-up checks.
    void Init();
    Routine CountryCode();
    Routine GetCommonInfo();
    Routine GetProperty();
    Routine GetNortification();
    void ProcessContinue();

    // Alerts.
    void ShowAlertModal(const std::string& type);
    Routine ShowAlert();
    void TextLocarize();
    void ButtonControl(const std::string& type);
    void OnClose();
    Routine OnCloseEnd();

    // Tracking reminder and store review.
    void RequestATT();
    void CheckATT();
    void RequestReview();
    Routine RequestReviewAndroid(int cnt);

private:
    double requestTimeOut() const;
    // Sends one POST of the sequence to the service server.
    std::shared_ptr<HttpRequest> send(const FormFields& fields);
    // Waits for the request; one that the client never completes is failed after its
    // time-out and a margin, so that the sequence always ends.
    detail::UntilAwaiter done(const std::shared_ptr<HttpRequest>& r) const;
    static void failIfUnfinished(const std::shared_ptr<HttpRequest>& r);
    // True, with a log line and the no-network alert to follow, for a failed request or
    // a reply that did not read.
    bool failed(const HttpRequest& r, bool readable);
    void hideAlerts();
    // A retried sequence supersedes the one before: each step goes on only while no newer
    // Init started, so an old run's failure never lands over a title a newer run released.
    int checkRun_ = 0;
    float newsCloseX_ = 0;
    bool newsCloseXKnown_ = false;
};

}  // namespace tr
