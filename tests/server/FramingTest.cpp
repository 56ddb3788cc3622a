// Request framing: what the server takes as a request and what it refuses, and
// that every refusal is one well-formed reply and a closed connection, never a
// second request smuggled behind the first or a silent wait.
#include <sys/socket.h>
#include <unistd.h>

#include "HttpDaemon.h"
#include "ServerFixture.h"

namespace halvern::test {
namespace {

// Sends hand-written bytes to a running server to pin down which requests are refused, with what
// status, and which unusual ones are still served. One table of bad requests is used twice, on
// fresh connections and then as the second request of a kept-alive one, and oneWellFormedReply
// judges the raw bytes of both. Since exchangeOn reads until the stream ends, it is the server's
// closing of the connection that finishes such an exchange. The last test leaves out the network
// and gives partial heads straight to checkRequestHead.
const std::string kData = kDataPath;

struct FramingCase {
    const char* what;
    // Sent byte for byte, so every line end and the closing blank line must be written out.
    std::string request;
    int status;
    // Also as the later request of a kept-alive connection, which the library reads
    // itself.
    bool keptAliveToo = true;
};

std::vector<FramingCase> framingCases() {
    // Stops after the Host line with the head still open; each case adds its own headers and the
    // blank line.
    const std::string post = "POST " + kData + " HTTP/1.1\r\nHost: x\r\n";
    // In the first case the two lengths disagree: read as chunked, the body is the 5 bytes of the
    // zero chunk and the GET behind it looks like a second request, while Content-Length: 4 ends
    // one byte sooner. The last case passes the limit with its value alone, 17000 bytes against
    // 16384.
    return {
        {"Content-Length with Transfer-Encoding",
         post + "Content-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\nGET /healthz HTTP/1.1\r\nHost: x\r\n\r\n",
         400},
        {"two different Content-Lengths", post + "Content-Length: 15\r\nContent-Length: 3\r\n\r\nMode=CommonInfo", 400},
        {"a negative Content-Length", post + "Content-Length: -1\r\n\r\n", 400},
        {"a Content-Length that is no number", post + "Content-Length: abc\r\n\r\n", 400},
        {"a Content-Length list", post + "Content-Length: 15, 15\r\n\r\nMode=CommonInfo", 400},
        {"an unknown transfer coding", post + "Transfer-Encoding: xchunked\r\n\r\n", 501},
        {"chunked not last", post + "Transfer-Encoding: chunked, gzip\r\n\r\n", 501},
        {"chunked twice", post + "Transfer-Encoding: chunked, chunked\r\n\r\n", 400},
        {"Transfer-Encoding in HTTP/1.0", "POST " + kData + " HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
        {"a space inside the method", "G ET /healthz HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"no version", "GET /healthz\r\nHost: x\r\n\r\n", 400},
        {"a target that is no path", "GET healthz HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"HTTP/2.0 in a request line", "GET /healthz HTTP/2.0\r\nHost: x\r\n\r\n", 505},
        {"no Host in HTTP/1.1", "GET /healthz HTTP/1.1\r\n\r\n", 400},
        {"two Hosts", "GET /healthz HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", 400},
        {"a space before the colon", "GET /healthz HTTP/1.1\r\nHost: x\r\nFoo : bar\r\n\r\n", 400},
        // Kept alive, the library joins the lines into one value, as HTTP allows.
        {"a folded header line", "GET /healthz HTTP/1.1\r\nHost: x\r\nX: a\r\n b\r\n\r\n", 400, false},
        {"a head over 16 KiB", "GET /healthz HTTP/1.1\r\nHost: x\r\nX: " + std::string(17000, 'a') + "\r\n\r\n", 431},
    };
}

// One reply, its length as declared, then the end of the stream.
::testing::AssertionResult oneWellFormedReply(const std::string& raw, int status) {
    const size_t end = raw.find("\r\n\r\n");
    if (end == std::string::npos) return ::testing::AssertionFailure() << "no reply head in: " << raw;
    const std::string head = raw.substr(0, end);
    // rfind from position 0 can match only at the start, and the space after the status keeps a
    // longer number from passing.
    if (head.rfind("HTTP/1.1 " + std::to_string(status) + " ", 0) != 0)
        return ::testing::AssertionFailure() << "status line: " << head;
    const size_t at = head.find("\r\nContent-Length: ");
    if (at == std::string::npos) return ::testing::AssertionFailure() << "no Content-Length: " << head;
    // 18 is the length of the searched text: 2 for the line end, 14 for the name, 2 for the colon
    // and space. stoul stops at the first character that is no digit.
    const size_t length = std::stoul(head.substr(at + 18));
    // The 4 is the blank line's "\r\n\r\n". With a head of 100 bytes and a declared length of 12,
    // exactly 116 bytes must have come: fewer is a cut reply, more could be a second one.
    if (raw.size() != end + 4 + length)
        return ::testing::AssertionFailure() << "bytes past the declared body: " << raw;
    if (head.find("\r\nConnection: close") == std::string::npos)
        return ::testing::AssertionFailure() << "not closed: " << head;
    return ::testing::AssertionSuccess();
}

// Adds an exchange on a connection that is already open, which the kept-alive pass needs so that
// it can send a sound request first.
class FramingTest : public ServerTest {
protected:
    // Sends bytes on an open connection and reads to the end of the stream.
    std::string exchangeOn(int fd, const std::string& request) {
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        std::string reply;
        char buf[4096];
        // Must be signed: recv gives 0 when the peer closes and -1 on an error, and both end the
        // loop. What arrived before that is still returned for the caller to judge.
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) reply.append(buf, static_cast<size_t>(n));
        return reply;
    }
};

TEST_F(FramingTest, BadFramingGetsOneReplyAndTheConnectionClosed) {
    for (const auto& c : framingCases()) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(oneWellFormedReply(rawExchange(c.request), c.status)) << c.what;
        // At once, not at a deadline (the receive time-out is 10 s).
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.what;
    }
    // Second pass: the same bytes, but behind a request that was served on the same connection.
    for (const auto& c : framingCases()) {
        if (!c.keptAliveToo) continue;
        int fd = connectRaw();
        ASSERT_GE(fd, 0);
        const std::string good = "GET /appli/ipcheck_v2.php HTTP/1.1\r\nHost: x\r\n\r\n";
        ::send(fd, good.data(), good.size(), MSG_NOSIGNAL);
        std::string pending;
        // Waiting for the first reply makes the bad request a later one on an idle connection, not
        // bytes that arrive together with the good one.
        ASSERT_NE(readReply(fd, pending).find("JP"), std::string::npos) << c.what;
        // Whatever is left in pending after the first reply goes in front, so a stray byte sent
        // between the two replies fails the check too.
        EXPECT_TRUE(oneWellFormedReply(pending + exchangeOn(fd, c.request), c.status)) << "kept alive: " << c.what;
        ::close(fd);
    }
    // Each refusal is logged with its status.
    const std::string log = logAfter(1);
    EXPECT_NE(log.find(" status=501 route=refused "), std::string::npos) << log;
    // A new connection must still be answered after all the refusals.
    auto after = get("/healthz");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
}

TEST_F(FramingTest, SoundRequestsAreServed) {
    // 22 bytes long, which the cases repeat as Content-Length 22 and as chunk size 16 in
    // hexadecimal; a change to this text must change them all. 022 is the same number with a
    // leading zero, so that pair does not conflict.
    const std::string body = "Mode=Property&Bundle=x";
    struct Case {
        const char* what;
        std::string request;
    };
    // The HTTP/1.1 cases ask for Connection: close because the connection would otherwise stay
    // open after the reply; HTTP/1.0 closes by default.
    const std::vector<Case> cases = {
        {"chunked body", "POST " + kData + " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: Chunked\r\nConnection: close\r\n\r\n" +
                             "16\r\n" + body + "\r\n0\r\n\r\n"},
        {"the same Content-Length twice",
         "POST " + kData + " HTTP/1.1\r\nHost: x\r\nContent-Length: 22\r\nContent-Length: 022\r\nConnection: close\r\n\r\n" + body},
        {"HTTP/1.0 without Host", "POST " + kData + " HTTP/1.0\r\nContent-Length: 22\r\n\r\n" + body},
        {"a blank line before the request", "\r\nPOST " + kData + " HTTP/1.1\r\nHost: x\r\nContent-Length: 22\r\nConnection: close\r\n\r\n" + body},
        {"bare line feeds", "POST " + kData + " HTTP/1.1\nHost: x\nContent-Length: 22\nConnection: close\n\n" + body},
        {"an absolute target", "POST http://x" + kData + " HTTP/1.1\r\nHost: x\r\nContent-Length: 22\r\nConnection: close\r\n\r\n" + body},
    };
    for (const auto& c : cases) {
        const std::string reply = rawExchange(c.request);
        EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << c.what << ": " << reply;
        // The status alone would not show that the body was read rightly; this answer depends on
        // Mode having arrived whole.
        EXPECT_NE(reply.find(R"([{"Bundle":"All","Maintenance":"false"}])"), std::string::npos) << c.what;
    }
}

TEST(RequestHead, IncompleteIsNotWrongUntilItIs) {
    struct Case {
        std::string bytes;
        int status;
        bool complete;
    };
    // Status 0 means nothing is wrong so far. With the limit of 64 used below, the long header is
    // refused at 20 + 100 = 120 bytes although no blank line has come. The literal after \x01 is
    // split because the b would otherwise be read as part of the hex escape.
    const std::vector<Case> cases = {
        {"", 0, false},
        {"\r\n", 0, false},
        {"GET /x HTT", 0, false},
        {"GET /x HTTP/1.1\r\nHost: x\r\n", 0, false},
        {"GET /x HTTP/1.1\r\nHost: x\r\n\r\n", 0, true},
        // Refused before the rest comes: the request line or a header name is bad already.
        {"G ET /x HTTP/1.1\r\n", 400, false},
        {"GET /x HTTP/3.0\r\nHo", 505, false},
        {"GET /x HTTP/1.1\r\nBad Name: 1\r\n", 400, false},
        {"GET /x HTTP/1.1\r\nX: " + std::string(100, 'a'), 431, false},
        {"GET /x HTTP/1.1\r\nHost: x\r\nX: a\x01" "b\r\n\r\n", 400, true},
    };
    for (const auto& c : cases) {
        HeadVerdict v = checkRequestHead(c.bytes, 64);
        EXPECT_EQ(v.status, c.status) << c.bytes << " " << v.why;
        // For a refused head only the status counts, so its complete column is not compared.
        if (!c.status) {
            EXPECT_EQ(v.complete, c.complete) << c.bytes;
        }
    }
    HeadVerdict v = checkRequestHead("GET /x HTTP/1.1\r\nHost: x\r\n\r\nBODY", 64);
    // 17 bytes of request line, 9 of Host and 2 of blank line; BODY is not counted, so the body
    // starts at this offset.
    EXPECT_EQ(v.headBytes, 28u);
}

}  // namespace
}  // namespace halvern::test
