#pragma once

#include <cstddef>
#include <string>

#include "platform/Recorders.h"

namespace tr {

// Appends one JSON line per event to dataDir/analytics.log, on the desktop in its data
// folder and in the browser in the page's storage. The endpoint is kept for a later
// uploader; nothing is sent. Records like the headless one.
//
// The log is bounded: once it passes `maxBytes`, the oldest lines go, leaving the newest
// half, in one atomic rewrite.
class FileAnalytics : public RecordingAnalytics {
public:
    static constexpr std::size_t kMaxBytes = 64 * 1024;

    explicit FileAnalytics(std::string dataDir, std::string endpoint = "", std::size_t maxBytes = kMaxBytes);
    void startVisit(const std::string& appName, const std::string& version) override;
    void screenView(const std::string& screen) override;
    void endVisit() override;
    const std::string& path() const { return path_; }
    const std::string& endpoint() const { return endpoint_; }

private:
    void append(const std::string& event, const std::string& key1 = "", const std::string& value1 = "",
                const std::string& key2 = "", const std::string& value2 = "");
    void trim();
    void failed(const std::string& what);
    std::string dataDir_, path_, endpoint_;
    std::size_t maxBytes_;
    bool failureLogged_ = false;
};

}  // namespace tr
