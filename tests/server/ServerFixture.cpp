/*
 * Gives each test its own database and an in-process server, and can also start the server binary
 * as a child process. SetUp builds database, store, log and server in that order, since each later
 * part refers to earlier ones, then runs the server on a thread that TearDown stops and joins.
 * Requests go either through the HTTP client or over raw sockets, where the test controls each
 * byte. Log lines arrive through a callback into a string guarded by a mutex, which logAfter
 * polls.
 */
#include "ServerFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>

namespace halvern::test {

namespace {
// A missing or empty file yields "", which postgresUnavailable relies on to fall back to its own
// message.
std::string readLine(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::string line;
    std::getline(in, line);
    return line;
}
const char* pgState() { return std::getenv("HALVERN_TEST_PG_STATE"); }
}  // namespace

// A variable that is set but empty counts as SQLite, the same as an unset one.
bool TestDatabase::onPostgres() { return pgState() && *pgState(); }

std::string TestDatabase::postgresUnavailable() {
    if (!onPostgres()) return "";
    std::filesystem::path state = pgState();
    // The url file decides: once it exists the tests run, whatever the skip file says.
    if (std::filesystem::exists(state / "url")) return "";
    std::string why = readLine(state / "skip");
    return why.empty() ? "no test cluster was started" : why;
}

// Call only when onPostgres() holds: a path cannot be built from the null that an unset variable
// gives.
std::string TestDatabase::postgresBaseUrl() { return readLine(std::filesystem::path(pgState()) / "url"); }

TestDatabase::TestDatabase(const std::filesystem::path& dir) {
    if (!onPostgres()) {
        name_ = (dir / "halvern.db").string();
        return;
    }
    static std::atomic<int> counter{0};
    // The process id separates test processes running in parallel, the counter the databases
    // within one: process 4242 makes t4242_0, then t4242_1. The leading letter keeps the name
    // valid in SQL without quotes.
    schema_ = "t" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    const std::string base = postgresBaseUrl();
    openPostgres(base)->script(("CREATE SCHEMA " + schema_).c_str());
    // Every connection of this test, the admin command's too, sees only its own schema.
    name_ = base + "&options=-csearch_path%3D" + schema_;
}

TestDatabase::~TestDatabase() {
    // An empty schema_ marks SQLite, where there is no schema to drop.
    if (schema_.empty()) return;
    try {
        openPostgres(postgresBaseUrl())->script(("DROP SCHEMA " + schema_ + " CASCADE").c_str());
    } catch (const std::exception&) {
        // A schema left behind goes with the cluster.
    }
}

void TestDatabase::sql(const char* statement) const { openDatabase(name_, false)->script(statement); }

void ServerTest::SetUp() {
    if (std::string why = TestDatabase::postgresUnavailable(); !why.empty()) GTEST_SKIP() << why;
    db_ = std::make_unique<TestDatabase>(dir_.path());
    store_ = std::make_unique<HalvernStore>(dbPath(), HalvernStore::Open::CreateIfMissing, storeOptions_);
    // The callback can run while the test thread reads log_, hence the lock. The newline added
    // here is what logAfter counts.
    requestLog_ = std::make_unique<RequestLog>([this](const std::string& line) {
        std::lock_guard lock(logMutex_);
        log_ += line + "\n";
    });
    server_ = std::make_unique<HalvernServer>(*store_, *requestLog_, options_);
    // Port 0 lets the system pick a free one, so parallel tests do not collide.
    port_ = server_->bind("127.0.0.1", 0);
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_->run(); });
    client_ = std::make_unique<TestClient>("127.0.0.1", port_);
    client_->set_connection_timeout(5, 0);
    client_->set_read_timeout(10, 0);
}

void ServerTest::TearDown() {
    // Both checks matter because gtest calls TearDown even after SetUp has skipped or failed, when
    // there may be no server or thread. Stop comes first, or the join would wait on a server still
    // running.
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
}

TestClient::Result ServerTest::post(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        body += TestClient::encode(name) + "=" + TestClient::encode(value);
    }
    return postRaw(body, "application/x-www-form-urlencoded");
}

TestClient::Result ServerTest::postRaw(const std::string& body, const std::string& contentType) {
    return client_->Post(kDataPath, body, contentType.c_str());
}

TestClient::Result ServerTest::get(const std::string& path) { return client_->Get(path.c_str()); }

Served::~Served() {
    // The check keeps kill away from -1, which would signal every process it may reach. The wait
    // reaps the child so no zombie remains.
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (out) fclose(out);
}

int Served::terminate() {
    kill(pid, SIGTERM);
    int status = 0;
    pid_t done = waitpid(pid, &status, 0);
    // The child is already reaped, so the destructor must not signal a number the system may
    // reuse.
    pid = -1;
    // Death by a signal also gives -1; only a normal exit has a status to return.
    return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns void because the ASSERT macros need it; results go into s, whose destructor cleans up
// after an early return too.
void serve(Served& s, const std::vector<std::string>& args, bool captureStderr) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    s.pid = fork();
    ASSERT_GE(s.pid, 0);
    if (s.pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        if (captureStderr) dup2(out[1], STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<const char*> argv = {HALVERN_SERVER_BIN, "serve"};
        for (const auto& a : args) argv.push_back(a.c_str());
        argv.push_back(nullptr);
        execv(HALVERN_SERVER_BIN, const_cast<char* const*>(argv.data()));
        // Reached only if execv fails. _exit skips the exit handlers and stdio buffers copied from
        // the test process.
        _exit(127);
    }
    // With the parent's write end left open, fgets would never see end of file if the child died
    // silently.
    close(out[1]);
    s.out = fdopen(out[0], "r");
    char line[512] = {};
    if (!fgets(line, sizeof line, s.out)) return;
    s.firstLine = line;
    std::cmatch m;
    if (std::regex_match(line, m, std::regex(R"(listening on 127\.0\.0\.1:(\d+)\n)"))) s.port = std::stoi(m[1]);
}

int ServerTest::connectRaw() const {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool ServerTest::closedByServer(int fd, int timeoutMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[4096];
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        // Short slices of 50 ms let the deadline be checked again while the connection stays
        // quiet.
        if (::poll(&p, 1, 50) <= 0) continue;
        ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        // Zero is an orderly close; an error such as a reset counts as closed too.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return true;
    }
    return false;
}

// pending carries bytes read past this reply over to the next call, so pipelined replies need the
// same string each time.
std::string ServerTest::readReply(int fd, std::string& pending) {
    char buf[4096];
    auto fill = [&] {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        pending.append(buf, static_cast<size_t>(n));
        return true;
    };
    size_t end;
    while ((end = pending.find("\r\n\r\n")) == std::string::npos)
        if (!fill()) return {};
    std::string head = pending.substr(0, end + 4);
    size_t length = 0;
    std::string lowerHead = head;
    std::transform(lowerHead.begin(), lowerHead.end(), lowerHead.begin(), ::tolower);
    // Lowercasing keeps offsets, so the position also fits head. The searched text is 17
    // characters long, and stoul skips the space after it. Without the header the body counts as
    // empty.
    if (size_t at = lowerHead.find("\r\ncontent-length:"); at != std::string::npos)
        length = std::stoul(head.substr(at + 17));
    while (pending.size() < head.size() + length)
        if (!fill()) return {};
    std::string reply = pending.substr(0, head.size() + length);
    pending.erase(0, reply.size());
    return reply;
}

// Reads until the server closes or the 10 s time-out passes, so a request should ask for
// Connection: close.
std::string ServerTest::rawExchange(const std::string& request) {
    int fd = connectRaw();
    if (fd < 0) return {};
    size_t sent = 0;
    while (sent < request.size()) {
        ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the server may answer and close before taking it all
        sent += static_cast<size_t>(n);
    }
    std::string reply;
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) reply.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return reply;
}

std::string ServerTest::logAfter(size_t lines) {
    // At most 500 rounds of 10 ms, about 5 s; after that the log is returned as it stands, for the
    // caller's checks to judge.
    for (int i = 0; i < 500; ++i) {
        std::string text;
        {
            std::lock_guard lock(logMutex_);
            text = log_;
        }
        if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard lock(logMutex_);
    return log_;
}

AdminResult ServerTest::admin(std::vector<std::string> args) {
    // The option goes in front: {"news", "add"} becomes {"--db", path, "news", "add"}.
    args.insert(args.begin(), {"--db", dbPath()});
    std::ostringstream out, err;
    int status = runAdmin(args, out, err);
    if (TestDatabase::onPostgres() && store_) store_->dropCache();
    return {status, out.str(), err.str()};
}

std::string seenWithin(double seconds, const std::function<std::string()>& ask, const std::string& want) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Asked once before the clock is looked at, so even zero seconds gives a real answer.
    std::string answer = ask();
    while (answer.find(want) == std::string::npos && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        answer = ask();
    }
    return answer;
}

}  // namespace halvern::test
