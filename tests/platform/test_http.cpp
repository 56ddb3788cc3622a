/*
 * These tests check the percent-encoding, the address check, the once-only completion of a
 * request, and the curl client against a real server on the loopback interface. The client tests
 * follow one path: register a handler on the server, start a request on the client, poll until the
 * request is done, then read its status, text and error. The handler has to be in place before the
 * polling starts, since it supplies the answer. The shared fixture gives each of those tests its
 * own server and client.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/Http.h"
#include "platform/sdl/CurlHttp.h"
#include "support/LoopbackServer.h"

namespace tr {
namespace {

using test::LoopbackServer;
using Clock = std::chrono::steady_clock;

// Polls the way the engine does, a frame at a time, until every request is done or a
// generous bound runs out. Returns whether all finished.
bool pollUntilDone(HttpClient& client, const std::vector<std::shared_ptr<HttpRequest>>& requests,
                   std::chrono::seconds bound = std::chrono::seconds(20)) {
    // The clock is read after the poll and the sweep over the requests, so a request that finishes
    // in the last poll still counts, even if that poll ran past the bound. An empty list is done
    // after one poll.
    auto end = Clock::now() + bound;
    for (;;) {
        client.poll();
        bool all = true;
        for (auto& r : requests) all = all && r->isDone();
        if (all) return true;
        if (Clock::now() > end) return false;
        // The pause keeps the loop from spinning at full load while the server thread needs time
        // to answer.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

TEST(HttpEncoding, FormValuesArePercentEncoded) {
    struct Case { std::string in, out; };
    // Encoding works byte by byte with upper-case hex, so the one katakana character becomes three
    // escapes. A space turns into %20 and a plus into %2B, so a decoder that reads "+" as a space
    // cannot confuse them. The NUL case passes its length, because the literal alone would end at
    // the NUL and test an empty string.
    const std::vector<Case> cases = {
        {"CommonInfo", "CommonInfo"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b", "a%20b"},
        {"a+b", "a%2Bb"},
        {"&=?/#%", "%26%3D%3F%2F%23%25"},
        {"\n\r\t", "%0A%0D%09"},
        {"タ", "%E3%82%BF"},
        {std::string("\0x", 2), "%00x"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(urlEncode(c.in), c.out) << c.in;
    // An empty value keeps its "=", so the field still arrives, and the pairs stay in the order
    // given.
    EXPECT_EQ(encodeForm({{"Mode", "Property"}, {"Bundle", "a b"}, {"e", ""}}), "Mode=Property&Bundle=a%20b&e=");
    EXPECT_EQ(encodeForm({}), "");
}

TEST(HttpAddress, ServerAddressesAreHttpWithAHost) {
    struct Case { const char* url; bool ok; };
    // The scheme matches in either case and a host is required. A port, once its colon is there,
    // must be a number from 1 to 65535, hence the refusals of 0, 65536, "8a" and nothing at all.
    // User names, escapes in the host and control characters are refused too, the last even in the
    // path.
    const Case cases[] = {
        {"http://127.0.0.1:8765", true},    {"https://halvern.example.com/x?y=1#z", true},
        {"HTTP://Host", true},              {"http://[::1]:80/", true},
        {"http://host.", true},             {"https://b\xc3\xbccher.example/", true},
        {"not a url", false},
        {"ftp://host", false},              {"file:///etc/passwd", false},
        {"http://", false},                 {"http:///path", false},
        {"http://host:", false},            {"http://host:0", false},
        {"http://host:65536", false},       {"http://host:8a", false},
        {"http://user@host", false},        {"http://ho st", false},
        {"http://host/\nx", false},         {"http://[::1", false},
        {"http://[zz]/", false},            {"http://a%2f/", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that each case starts with an empty reason: it must be
        // filled exactly when the address is refused.
        std::string why;
        EXPECT_EQ(isServerAddress(c.url, &why), c.ok) << c.url;
        EXPECT_EQ(why.empty(), c.ok) << c.url << ": " << why;
    }
}

TEST(HttpRequest, AnErrorStatusIsNeverOk) {
    HttpRequest r("GET", "http://x/");
    EXPECT_FALSE(r.isDone());
    EXPECT_FALSE(r.ok());
    // The last argument is empty, yet error() must not be: the text has to come from the status.
    r.finish(404, "gone", "");
    EXPECT_TRUE(r.isDone());
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.error().empty());
    EXPECT_EQ(r.text(), "gone");
    r.finish(200, "late", "");  // only the first completion counts
    EXPECT_EQ(r.status(), 404);

    // Exactly the 2xx answers succeed.
    for (long status : {100L, 199L, 200L, 204L, 299L, 300L, 304L, 500L}) {
        // Each status needs a fresh request, since a reused one would keep its first status, 100,
        // for the whole loop.
        HttpRequest s("GET", "http://x/");
        s.finish(status, "body", "");
        EXPECT_EQ(s.ok(), status >= 200 && status <= 299) << status;
        EXPECT_EQ(s.error().empty(), s.ok()) << status;
    }
}

// GoogleTest builds this anew for each test, so handlers, recorded requests and pending transfers
// do not leak from one test to the next.
class Http : public ::testing::Test {
protected:
    // The server is declared first and so destroyed last: the client drops its transfers while the
    // server still exists.
    LoopbackServer server;
    CurlHttpClient client;
};

TEST_F(Http, GetReturnsTheBody) {
    server.on("GET", "/appli/ipcheck_v2.php", [](const LoopbackServer::Request&) {
        return LoopbackServer::Response{200, "OK", "JP"};
    });
    auto r = client.get(server.url("/appli/ipcheck_v2.php"), 5);
    // Starting a request does not complete it, however near the server is; it stays pending until
    // polling brings the answer in.
    EXPECT_FALSE(r->isDone());
    EXPECT_EQ(client.pending(), 1u);
    ASSERT_TRUE(pollUntilDone(client, {r}));
    EXPECT_TRUE(r->ok());
    EXPECT_EQ(r->status(), 200);
    EXPECT_EQ(r->error(), "");
    EXPECT_EQ(r->text(), "JP");
    EXPECT_EQ(client.pending(), 0u);
    client.poll();  // nothing left: harmless
}

TEST_F(Http, PostedFormArrivesDecodedInOrder) {
    // The repeated "Mode" would be lost or moved if the fields went through a map, and the
    // "Bundle" value holds the characters that would split the form if left unescaped.
    const FormFields fields = {
        {"Mode", "Nortification"}, {"OS", "Android"}, {"Bundle", "a b+c&d=e/f?g%h"},
        {"empty", ""}, {"jp", "タンブルリバーシ_And_1.0.0"}, {"Mode", "again"},
    };
    server.on("POST", "/appli/AppProperty/mysql_GetData.php", [](const LoopbackServer::Request&) {
        return LoopbackServer::Response{200, "OK", "null"};
    });
    auto r = client.postForm(server.url("/appli/AppProperty/mysql_GetData.php"), fields, 5);
    ASSERT_TRUE(pollUntilDone(client, {r}));
    EXPECT_TRUE(r->ok()) << r->error();
    EXPECT_EQ(r->text(), "null");
    auto got = server.received();
    // Stops the test here if nothing arrived, as got[0] would then read past the end.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].headers["content-type"], "application/x-www-form-urlencoded");
    EXPECT_EQ(got[0].form(), fields);
}

TEST_F(Http, ErrorStatusFailsWithTheStatusLineAndKeepsTheBody) {
    struct Case { int status; const char* reason; };
    const Case cases[] = {{404, "Not Found"}, {500, "Internal Server Error"}, {503, "Service Unavailable"},
                          {204, "No Content"}};
    for (const auto& c : cases) {
        std::string path = "/s" + std::to_string(c.status);
        // The handler stays registered after this pass of the loop, so it holds its own copy of
        // the case.
        server.on("GET", path, [c](const LoopbackServer::Request&) {
            return LoopbackServer::Response{c.status, c.reason, c.status == 204 ? "" : "Error page"};
        });
        auto r = client.get(server.url(path), 5);
        ASSERT_TRUE(pollUntilDone(client, {r}));
        SCOPED_TRACE(c.status);
        EXPECT_EQ(r->status(), c.status);
        // 204 is a success without a body, so the checks on error text and page below do not apply
        // to it.
        if (c.status == 204) {
            EXPECT_TRUE(r->ok());
            continue;
        }
        EXPECT_FALSE(r->ok());
        EXPECT_EQ(r->error(), "HTTP/1.1 " + std::to_string(c.status) + " " + c.reason);
        EXPECT_EQ(r->text(), "Error page");
    }
}

// A moved service answers with a redirect; the form goes on to the new place as a POST.
TEST_F(Http, RedirectsAreFollowedAFewTimes) {
    const FormFields fields = {{"Mode", "Property"}, {"Bundle", "x"}};
    // Echoing the body proves that the form was sent again, and not just that the new place was
    // reached.
    server.on("POST", "/new", [](const LoopbackServer::Request& r) {
        return LoopbackServer::Response{200, "OK", "moved " + r.body};
    });
    // By default libcurl turns a POST into a GET after 301 and 302, which would miss the POST
    // handler at "/new"; 307 and 308 keep the method by definition.
    for (int status : {301, 302, 307, 308}) {
        SCOPED_TRACE(status);
        const std::string path = "/old" + std::to_string(status);
        server.on("POST", path, [status](const LoopbackServer::Request&) {
            LoopbackServer::Response res{status, "Moved", "elsewhere"};
            res.headers = {{"Location", "/new"}};
            return res;
        });
        auto r = client.postForm(server.url(path), fields, 5);
        ASSERT_TRUE(pollUntilDone(client, {r}));
        EXPECT_TRUE(r->ok()) << r->error();
        EXPECT_EQ(r->text(), "moved Mode=Property&Bundle=x");
    }
    // A redirect loop, and a redirect out of the web, end as failures.
    server.on("GET", "/loop", [](const LoopbackServer::Request&) {
        LoopbackServer::Response res{302, "Found", ""};
        res.headers = {{"Location", "/loop"}};
        return res;
    });
    server.on("GET", "/file", [](const LoopbackServer::Request&) {
        LoopbackServer::Response res{302, "Found", ""};
        res.headers = {{"Location", "file:///etc/passwd"}};
        return res;
    });
    // The server's record is cumulative and already holds the redirected forms from above, so only
    // the growth from here on is measured. That growth includes the request for "/file" as well as
    // the hops of the loop.
    const size_t before = server.received().size();
    auto loop = client.get(server.url("/loop"), 5);
    auto file = client.get(server.url("/file"), 5);
    ASSERT_TRUE(pollUntilDone(client, {loop, file}));
    EXPECT_FALSE(loop->ok());
    EXPECT_LE(server.received().size() - before, 8u) << "a few hops, not for ever";
    EXPECT_FALSE(file->ok());
    // An empty text shows that nothing was read from the local file.
    EXPECT_EQ(file->text(), "");
}

TEST_F(Http, SlowServerTimesOutWhilePollingGoesOn) {
    server.on("GET", "/slow", [](const LoopbackServer::Request&) {
        LoopbackServer::Response res{200, "OK", "late"};
        res.delaySeconds = 5;
        return res;
    });
    // The limit of 0.3 seconds lies far below the 5 second delay, so the timeout comes first even
    // on a slow machine.
    auto r = client.get(server.url("/slow"), 0.3);
    int polls = 0;
    auto end = Clock::now() + std::chrono::seconds(20);
    // Written out instead of using pollUntilDone because the polls are counted: a poll() that
    // blocked until the timeout would leave the count at 1.
    while (!r->isDone() && Clock::now() < end) {
        client.poll();
        ++polls;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(r->isDone());
    EXPECT_GT(polls, 1);  // frames went on while the request was under way
    EXPECT_FALSE(r->ok());
    // The wording is libcurl's own. No answer came, so the status stays 0.
    EXPECT_EQ(r->error(), "Timeout was reached");
    EXPECT_EQ(r->status(), 0);
}

TEST_F(Http, RefusedConnectionFails) {
    int port = LoopbackServer::closedPort();
    // With nothing listening on the port, the failure comes from the connection itself, well
    // before the 5 second limit.
    auto r = client.get("http://127.0.0.1:" + std::to_string(port) + "/", 5);
    ASSERT_TRUE(pollUntilDone(client, {r}));
    EXPECT_FALSE(r->ok());
    EXPECT_EQ(r->error(), "Couldn't connect to server");
    EXPECT_EQ(r->status(), 0);
    EXPECT_EQ(r->text(), "");
}

TEST_F(Http, OnlyWebAddressesAreFetched) {
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/", "gopher://127.0.0.1/", "not a url", ""}) {
        // A refused address still yields a request that finishes with an error, so callers handle
        // it like any other failure and need no check for null.
        auto r = client.get(url, 5);
        ASSERT_TRUE(pollUntilDone(client, {r})) << url;
        EXPECT_FALSE(r->ok()) << url;
        EXPECT_FALSE(r->error().empty()) << url;
        EXPECT_EQ(r->text(), "") << url;
    }
}

// A 300 KB head used to fail as "Out of memory", which sent whoever read the log astray.
TEST_F(Http, HugeReplyHeadsFailAsWhatTheyAre) {
    server.on("GET", "/one-line", [](const test::LoopbackServer::Request&) {
        test::LoopbackServer::Response r(200, "OK", "body");
        // One line of 307200 bytes: a single header that is too large by itself.
        r.headers.emplace_back("X-Huge", std::string(300 * 1024, 'h'));
        return r;
    });
    server.on("GET", "/many-lines", [](const test::LoopbackServer::Request&) {
        test::LoopbackServer::Response r(200, "OK", "body");
        // Here each line is short, but together they pass 300 KB, so the total has to be limited
        // as well as the single line.
        for (int i = 0; i < 3000; ++i) r.headers.emplace_back("X-Line-" + std::to_string(i), std::string(100, 'h'));
        return r;
    });
    server.on("GET", "/fine", [](const test::LoopbackServer::Request&) {
        test::LoopbackServer::Response r(200, "OK", "body");
        // Forty such lines come to little more than 4 KB, which must still be accepted.
        for (int i = 0; i < 40; ++i) r.headers.emplace_back("X-Line-" + std::to_string(i), std::string(100, 'h'));
        return r;
    });
    for (const char* path : {"/one-line", "/many-lines"}) {
        auto r = client.get(server.url(path), 10);
        ASSERT_TRUE(pollUntilDone(client, {r})) << path;
        EXPECT_FALSE(r->ok()) << path;
        EXPECT_EQ(r->error(), "reply headers too large") << path;
        EXPECT_EQ(r->text(), "") << path;
    }
    auto fine = client.get(server.url("/fine"), 10);
    ASSERT_TRUE(pollUntilDone(client, {fine}));
    EXPECT_TRUE(fine->ok()) << fine->error();
    EXPECT_EQ(fine->text(), "body");
}

TEST_F(Http, ManyConcurrentRequestsEachGetTheirOwnAnswer) {
    server.on("GET", "/echo", [](const LoopbackServer::Request& req) {
        return LoopbackServer::Response{200, "OK", "got " + req.query};
    });
    server.on("POST", "/echo", [](const LoopbackServer::Request& req) {
        return LoopbackServer::Response{200, "OK", "got " + req.form().at(0).second};
    });
    std::vector<std::shared_ptr<HttpRequest>> requests;
    for (int i = 0; i < 40; ++i) {
        // Odd numbers go as GET, even ones as POST, and both give the same form of answer. For 7
        // the query "n=7" returns "got n=7"; for 8 the field's value "n=8" is escaped, decoded by
        // the server and returns "got n=8". A mixed-up reply would show another number.
        if (i % 2) requests.push_back(client.get(server.url("/echo?n=" + std::to_string(i)), 10));
        else requests.push_back(client.postForm(server.url("/echo"), {{"n", "n=" + std::to_string(i)}}, 10));
    }
    EXPECT_EQ(client.pending(), 40u);
    ASSERT_TRUE(pollUntilDone(client, requests));
    for (int i = 0; i < 40; ++i) {
        EXPECT_TRUE(requests[i]->ok()) << i << ": " << requests[i]->error();
        EXPECT_EQ(requests[i]->text(), "got n=" + std::to_string(i));
    }
    EXPECT_EQ(client.pending(), 0u);
}

TEST_F(Http, OversizedAnswerFails) {
    server.on("GET", "/big", [](const LoopbackServer::Request&) {
        return LoopbackServer::Response{200, "OK", std::string(4096, 'x')};
    });
    server.on("GET", "/fits", [](const LoopbackServer::Request&) {
        return LoopbackServer::Response{200, "OK", std::string(1024, 'y')};
    });
    // The limit is inclusive: a body of exactly 1024 bytes passes. The larger one fails without
    // keeping a partial text, and without disturbing the other transfer.
    CurlHttpClient small(1024);
    auto big = small.get(server.url("/big"), 5);
    auto fits = small.get(server.url("/fits"), 5);
    ASSERT_TRUE(pollUntilDone(small, {big, fits}));
    EXPECT_FALSE(big->ok());
    EXPECT_EQ(big->error(), "response too large");
    EXPECT_EQ(big->text(), "");
    EXPECT_TRUE(fits->ok());
    EXPECT_EQ(fits->text().size(), 1024u);
}

TEST_F(Http, DestroyingTheClientFailsWhatIsStillPending) {
    server.on("GET", "/slow", [](const LoopbackServer::Request&) {
        LoopbackServer::Response res{200, "OK", "late"};
        res.delaySeconds = 5;
        return res;
    });
    // Held outside the block so that the request outlives its client and can be inspected
    // afterwards.
    std::shared_ptr<HttpRequest> r;
    {
        CurlHttpClient shortLived;
        r = shortLived.get(server.url("/slow"), 10);
        // One poll gets the transfer going; the 5 second delay keeps it unanswered when the client
        // is destroyed at the end of the block.
        shortLived.poll();
    }
    // No polling happens in between, so the client's destructor itself must have finished the
    // request.
    ASSERT_TRUE(r->isDone());
    EXPECT_FALSE(r->ok());
    EXPECT_EQ(r->error(), "request cancelled");
}

TEST_F(Http, ARequestDroppedByItsCallerStillCompletesQuietly) {
    server.on("GET", "/x", [](const LoopbackServer::Request&) { return LoopbackServer::Response{200, "OK", "x"}; });
    // The returned pointer is dropped at once, so the client has to keep the request alive by
    // itself until it completes.
    client.get(server.url("/x"), 5);
    auto end = Clock::now() + std::chrono::seconds(20);
    // With no request left to ask, the pending count is the sign of completion.
    while (client.pending() > 0 && Clock::now() < end) {
        client.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(client.pending(), 0u);
}

TEST_F(Http, AnswerWithoutAPhraseGetsTheUsualOne) {
    server.on("GET", "/busy", [](const LoopbackServer::Request&) {
        LoopbackServer::Response res;
        // Only the status is set, so "Service Unavailable" in the error has to be derived from
        // 503.
        res.status = 503;
        return res;
    });
    auto r = client.get(server.url("/busy"), 5);
    ASSERT_TRUE(pollUntilDone(client, {r}));
    EXPECT_EQ(r->error(), "HTTP/1.1 503 Service Unavailable");
}

}  // namespace
}  // namespace tr
