// A second window copy started on a data folder that another copy owns asks that copy to
// bring its window to the front, then says so and exits.
//
// The request goes over a Unix socket in the abstract namespace, named after the folder's
// device and inode and the user (no file in the folder, nothing left behind by a killed
// copy, the same name however the folder was spelled). The owner takes requests only from
// its own user, reads one fixed word and nothing else from them, and answers "ok".
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace tr {

// In the copy that owns the folder and has a window: waits for requests on a thread of its
// own. `wake` runs on that thread after each request (to wake the sleeping main loop);
// the main loop then sees takeRequest() true once.
class FocusListener {
public:
    FocusListener(const std::string& dataDir, std::function<void()> wake);
    ~FocusListener();
    FocusListener(const FocusListener&) = delete;
    FocusListener& operator=(const FocusListener&) = delete;
    // False when the socket could not be made (logged); the game runs on without it.
    bool listening() const { return fd_ >= 0; }
    // True once after each request since the last call.
    bool takeRequest() { return requested_.exchange(false); }

private:
    void serve();
    int fd_ = -1;
    int stop_[2] = {-1, -1};  // a pipe: a byte written ends the thread
    std::function<void()> wake_;
    std::atomic<bool> requested_{false};
    std::thread thread_;
};

// Asks the copy that listens for `dataDir` to come to the front; true when it answered
// (within a few seconds at most).
bool askOwnerToComeForward(const std::string& dataDir);

// The socket's name for a folder (its leading NUL left out); "" when the folder cannot be
// looked at.
std::string focusSocketName(const std::string& dataDir);

}  // namespace tr
