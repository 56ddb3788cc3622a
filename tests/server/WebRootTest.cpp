// The built web game under /play/: types, compression, caching, and no way out of the folder.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>

#include "ServerFixture.h"
#include "WebRoot.h"

namespace halvern::test {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    // The temporary stream is closed at the end of the statement, so the file is complete when
    // this returns.
    std::ofstream(p, std::ios::binary) << content;
}

std::string gunzip(const std::string& in) {
    z_stream z{};
    // 15 is the largest window and the added 16 makes zlib accept a gzip wrapper only, so a bare
    // zlib stream gives "(bad)".
    if (inflateInit2(&z, 15 + 16) != Z_OK) return "(bad)";
    std::string out(1 << 20, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // One call has to finish the stream: output beyond the 1 MiB buffer, or input cut short, does
    // not reach Z_STREAM_END and gives "(bad)".
    int rc = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : "(bad)";
}

// A server with a web folder made anew for each test. The folder is filled and named in options_
// before the base class sets up, because a server refuses to bind when its folder is missing.
class WebRootTest : public ServerTest {
protected:
    void SetUp() override {
        web_ = dir_.path() / "web";
        writeFile(web_ / "index.html", "<!DOCTYPE html><title>game</title>");
        wasm_ = "\0asm" + std::string(8000, 'w');
        writeFile(web_ / "game.wasm", wasm_);
        writeFile(web_ / "app.3f9a01bc.js", "console.log(1);");
        writeFile(web_ / "sw.js", "self.x = 1;");
        writeFile(web_ / "manifest.webmanifest", "{}");
        writeFile(web_ / "art" / "board.png", "\x89PNG" + std::string(4000, 'p'));
        writeFile(web_ / "data.wasm", std::string(3000, 'c'));
        // Not gzip data on purpose: seeing this very text in a reply proves that the file was sent
        // as it is.
        writeFile(web_ / "data.wasm.gz", "made by the build");
        writeFile(web_ / ".env", "secret");
        writeFile(dir_.path() / "outside.txt", "outside");
        // Two links, one leading out of the folder and one staying inside; the first must not be
        // served, the second must.
        fs::create_symlink(dir_.path() / "outside.txt", web_ / "escape.txt");
        fs::create_symlink(web_ / "index.html", web_ / "inside.html");
        options_.webRoot = web_.string();
        ServerTest::SetUp();
    }

    TestClient::Result getWith(const std::string& path, TestHeaders headers) {
        return client_->Get(path.c_str(), headers);
    }

    fs::path web_;
    std::string wasm_;
};

TEST_F(WebRootTest, FilesWithTheirTypesAndCacheRules) {
    struct Case {
        std::string path;
        std::string type;
        std::string cache;
    };
    // A year in seconds, 365 * 86400. Only the name with a hash in it gets this, since its content
    // can't change under the same name; the others must be asked for again, or a new build would
    // not reach the player.
    const std::string immutable = "public, max-age=31536000, immutable";
    const std::vector<Case> cases = {
        {"/play/", "text/html; charset=utf-8", "no-cache"},
        {"/play/index.html", "text/html; charset=utf-8", "no-cache"},
        {"/play/game.wasm", "application/wasm", "no-cache"},
        {"/play/app.3f9a01bc.js", "text/javascript; charset=utf-8", immutable},
        {"/play/sw.js", "text/javascript; charset=utf-8", "no-cache"},
        {"/play/manifest.webmanifest", "application/manifest+json", "no-cache"},
        {"/play/art/board.png", "image/png", "no-cache"},
        {"/play/inside.html", "text/html; charset=utf-8", "no-cache"},
    };
    for (const auto& c : cases) {
        auto r = get(c.path);
        ASSERT_TRUE(r) << c.path;
        EXPECT_EQ(r->status, 200) << c.path;
        EXPECT_EQ(r->get_header_value("Content-Type"), c.type) << c.path;
        EXPECT_EQ(r->get_header_value("Cache-Control"), c.cache) << c.path;
        EXPECT_FALSE(r->get_header_value("ETag").empty()) << c.path;
        EXPECT_FALSE(r->has_header("Content-Encoding")) << c.path;  // the client did not ask for gzip
    }
    EXPECT_EQ(get("/play/game.wasm")->body, wasm_);
    // Without the final slash a browser would resolve the page's relative links against / and not
    // /play/.
    auto bare = get("/play");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->status, 301);
    EXPECT_EQ(bare->get_header_value("Location"), "/play/");
}

TEST_F(WebRootTest, GzipWhenTheClientTakesIt) {
    // Raw exchanges: a client library would undo the encoding before we could look at it.
    struct Reply {
        std::string head, body;
    };
    auto fetch = [&](const std::string& path, const std::string& acceptEncoding) {
        std::string raw = rawExchange("GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nAccept-Encoding: " +
                                      acceptEncoding + "\r\n\r\n");
        size_t end = raw.find("\r\n\r\n");
        // The head keeps the line end of its last header (end + 2), so that a search for a whole
        // line with its \r\n also finds the last one.
        return end == std::string::npos ? Reply{raw, ""} : Reply{raw.substr(0, end + 2), raw.substr(end + 4)};
    };
    auto encoded = [](const Reply& r) { return r.head.find("Content-Encoding: gzip\r\n") != std::string::npos; };

    Reply wasm = fetch("/play/game.wasm", "br, gzip");
    EXPECT_TRUE(encoded(wasm)) << wasm.head;
    // Vary tells caches to keep the two forms apart; otherwise a client without gzip could be
    // handed the compressed bytes.
    EXPECT_NE(wasm.head.find("Vary: Accept-Encoding"), std::string::npos) << wasm.head;
    EXPECT_LT(wasm.body.size(), wasm_.size() / 4);
    EXPECT_EQ(gunzip(wasm.body), wasm_);
    // A weight of 0 means the client refuses gzip, though the word stands in the header.
    EXPECT_FALSE(encoded(fetch("/play/game.wasm", "gzip;q=0")));
    // Pictures are compressed already.
    EXPECT_FALSE(encoded(fetch("/play/art/board.png", "gzip")));
    // The build's own .gz beside the file wins over compressing again.
    Reply pre = fetch("/play/data.wasm", "gzip");
    EXPECT_TRUE(encoded(pre)) << pre.head;
    EXPECT_EQ(pre.body, "made by the build");
    // The ready-made .gz must not replace the plain file for a client that does not take gzip.
    EXPECT_EQ(fetch("/play/data.wasm", "identity").body, std::string(3000, 'c'));
}

TEST_F(WebRootTest, RevalidationAnswers304) {
    auto first = get("/play/index.html");
    ASSERT_TRUE(first);
    std::string etag = first->get_header_value("ETag");
    auto again = getWith("/play/index.html", {{"If-None-Match", etag}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    EXPECT_TRUE(again->body.empty());
    // The gzip form is another representation with a tag of its own.
    auto gz = getWith("/play/game.wasm", {{"Accept-Encoding", "gzip"}, {"If-None-Match", get("/play/game.wasm")->get_header_value("ETag")}});
    EXPECT_EQ(gz->status, 200);
}

TEST_F(WebRootTest, NothingOutsideTheFolderOrHidden) {
    // Dots plain and encoded, an encoded slash, backslashes, the link leading out, a hidden file,
    // a folder without a page, and a zero byte that would end a C path at index.html while the
    // name ends in .png.
    for (std::string path : {"/play/../outside.txt", "/play/%2e%2e/outside.txt", "/play/art/../../outside.txt",
                             "/play/%2E%2E%2Foutside.txt", "/play/escape.txt", "/play/.env", "/play/art/",
                             "/play/nothing.js", "/play/index.html%00.png", "/play/art\\..\\..\\outside.txt"}) {
        std::string reply = rawExchange("GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        // The word is both the content of the file and part of its name, so a reply that repeats
        // the requested path fails here too.
        EXPECT_EQ(reply.find("outside"), std::string::npos) << path;
        EXPECT_EQ(reply.find("secret"), std::string::npos) << path;
        // Either refusal will do; rfind with position 0 only looks at the start of the reply.
        EXPECT_TRUE(reply.rfind("HTTP/1.1 404", 0) == 0 || reply.rfind("HTTP/1.1 400", 0) == 0)
            << path << ": " << reply.substr(0, 40);
    }
    auto post = client_->Post("/play/index.html", "x", "text/plain");
    ASSERT_TRUE(post);
    EXPECT_NE(post->status, 200);
}

TEST(WebRootRules, ContentTypesAndEncodings) {
    // The ending is compared without regard to case (a.JS), and a name without one gets the
    // general binary type.
    const std::vector<std::pair<const char*, const char*>> types = {
        {"a.wasm", "application/wasm"}, {"a.JS", "text/javascript; charset=utf-8"},
        {"a.html", "text/html; charset=utf-8"}, {"a.json", "application/json"},
        {"a.webmanifest", "application/manifest+json"}, {"a.png", "image/png"}, {"a.woff2", "font/woff2"},
        {"a.ttf", "font/ttf"}, {"a.ogg", "audio/ogg"}, {"a.wav", "audio/wav"}, {"a.svg", "image/svg+xml"},
        {"noext", "application/octet-stream"},
    };
    for (const auto& [name, type] : types) EXPECT_EQ(WebRoot::contentTypeFor(name), type) << name;

    // A lone * takes gzip too, and any weight above 0 is enough, such as 0.5; an empty header
    // means no.
    const std::vector<std::pair<const char*, bool>> encodings = {
        {"gzip", true}, {"deflate, gzip;q=0.5", true}, {"gzip;q=0", false}, {"GZIP", true},
        {"br", false}, {"", false}, {"*", true}, {"identity", false},
    };
    for (const auto& [header, ok] : encodings) EXPECT_EQ(WebRoot::acceptsGzip(header), ok) << header;

    // The last part before the ending counts as a hash when it has at least eight hex characters
    // with a digit among them. So beefcafe fails for want of a digit and 1234567 for being seven
    // long. A wrong yes would have a changing file cached for a year.
    for (const char* name : {"app.3f9a01bc.js", "game-0123456789.wasm", "chunk_abcdef12.js"})
        EXPECT_TRUE(WebRoot::looksHashed(name)) << name;
    for (const char* name : {"index.html", "app.js", "dead-beefcafe.js", "a.1234567.js", "my-game.wasm"})
        EXPECT_FALSE(WebRoot::looksHashed(name)) << name;
}

TEST(WebRootRules, AFolderThatIsNotThereStopsTheStart) {
    TempDir dir;
    HalvernStore store((dir.path() / "h.db").string());
    RequestLog log([](const std::string&) {});
    ServerOptions options;
    options.webRoot = (dir.path() / "missing").string();
    HalvernServer server(store, log, options);
    std::string error;
    // The constructor takes the missing folder without complaint; bind is what reports it, with -1
    // and a message that names the path.
    EXPECT_EQ(server.bind("127.0.0.1", 0, &error), -1);
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

}  // namespace
}  // namespace halvern::test
