/*
 * Checks that the HTTP client refuses a TLS server whose certificate no authority has signed. A
 * helper makes a key and certificate in a temporary folder, starts the openssl tool as a child
 * process and reads the chosen port from its output. The test then polls a request to that port
 * until it fails.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/sdl/CurlHttp.h"

// Declared outside the namespace, since inside it the name would mean a different variable from
// the C library's.
extern char** environ;

namespace tr {
namespace {

// A TLS server with a self-signed certificate, run by the openssl tool on a loopback port
// the system picks. No certificate authority vouches for it, so a verifying client must refuse.
class SelfSignedServer {
public:
    // Each failure returns early and leaves the port at 0, which the test checks before
    // connecting.
    SelfSignedServer() {
        // A writable array, because mkdtemp replaces the X's in place.
        char tmpl[] = "/tmp/tr-tls-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        std::string gen = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " + dir_ +
                          "/key.pem -out " + dir_ + "/cert.pem >/dev/null 2>&1";
        if (std::system(gen.c_str()) != 0) return;

        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The child's standard output becomes the pipe. The parent closes its own write end after
        // the spawn, so that read reports the end if the tool exits early.
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        std::string cert = dir_ + "/cert.pem", key = dir_ + "/key.pem";
        const char* argv[] = {"openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", cert.c_str(),
                              "-key", key.c_str(), "-www", nullptr};
        int rc = posix_spawnp(&pid_, "openssl", &fa, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        if (rc != 0) {
            // Keeps the destructor from signalling a process that never started.
            pid_ = -1;
            ::close(out[0]);
            return;
        }
        // It announces "ACCEPT 127.0.0.1:PORT" once it listens.
        std::string text;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (port_ == 0 && std::chrono::steady_clock::now() < end) {
            // Waits in steps of 100 ms so that the 10 second limit is still checked when nothing
            // is printed.
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[256];
            ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, static_cast<size_t>(n));
            auto at = text.find("ACCEPT 127.0.0.1:");
            auto nl = at == std::string::npos ? std::string::npos : text.find('\n', at);
            if (nl != std::string::npos) port_ = std::atoi(text.c_str() + at + 17);
        }
        ::close(out[0]);
    }
    ~SelfSignedServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        // The overload with an error code does not throw on a failed removal, which matters in a
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    int port() const { return port_; }

private:
    std::string dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

TEST(HttpTls, AnUntrustedCertificateIsRefused) {
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl tool";
    SelfSignedServer server;
    ASSERT_GT(server.port(), 0) << "the TLS server did not start";

    CurlHttpClient client;
    auto r = client.get("https://127.0.0.1:" + std::to_string(server.port()) + "/", 10);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!r->isDone() && std::chrono::steady_clock::now() < end) {
        client.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(r->isDone());
    EXPECT_FALSE(r->ok());
    // This is libcurl's text for a failed certificate check. A server that was not reachable would
    // give another one, so the refusal is shown to have the right cause.
    EXPECT_EQ(r->error(), "SSL peer certificate or SSH remote key was not OK");
    EXPECT_EQ(r->text(), "");
}

}  // namespace
}  // namespace tr
