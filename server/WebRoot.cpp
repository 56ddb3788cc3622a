/*
 * Answers GET and HEAD requests with files from one folder. The constructor fixes the folder's
 * resolved path in root_; serve() turns the address into a path, resolves links, checks that the
 * result is below root_, reads the file, picks gzip or plain bytes and builds the caching headers.
 * The order matters: the ETag depends on which form was picked, and the 304 test needs the ETag.
 * Copies compressed on the fly are shared between requests in cache_, which cacheMutex_ guards
 * together with its byte count cacheBytes_.
 */
#include "WebRoot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace halvern {

namespace {
// readWhole refuses a larger file, and serve then answers 404. The limit also keeps sizes within
// the 32-bit uInt that gzipOf casts to.
constexpr size_t kMaxFileBytes = 256u * 1024 * 1024;
// Measured in compressed bytes; the paths used as keys are not counted.
constexpr size_t kMaxCacheBytes = 64u * 1024 * 1024;
// Below this, gzip's header and the CPU cost outweigh the bytes saved.
constexpr size_t kMinGzipBytes = 1024;

std::string lower(std::string_view s) {
    std::string out(s);
    // tolower is undefined for negative values, hence the cast for bytes from 0x80 up.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Takes the last dot: "app.min.JS" gives "js". Without a dot the result is empty, which
// contentTypeFor treats as an unknown type.
std::string extensionOf(std::string_view name) {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    return lower(name.substr(dot + 1));
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Prefix tests let a charset suffix follow the type. Formats that are compressed already, such as
// PNG, JPEG and WOFF2, are left out. The fallback type for unknown extensions is tried, and serve
// drops the result if it saves too little.
bool compressible(const std::string& type) {
    return type.rfind("text/", 0) == 0 || type.rfind("application/json", 0) == 0 ||
           type.rfind("application/manifest+json", 0) == 0 || type == "application/wasm" ||
           type == "image/svg+xml" || type == "application/xml" || type == "image/x-icon" ||
           type == "font/ttf" || type == "font/otf" || type == "audio/wav" ||
           type == "application/octet-stream";
}

std::string gzipOf(const std::string& in) {
    z_stream z{};
    // windowBits 15 + 16: a gzip wrapper, as Content-Encoding: gzip means.
    if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // deflateBound allows for the worst case, so a single deflate call with Z_FINISH can complete
    // the stream. On failure the function returns an empty string, which serve takes as no gzip.
    std::string out(deflateBound(&z, in.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END ? out : std::string();
}

bool readWhole(const std::string& path, std::string& out, struct stat& st) {
    // serve resolves links before it calls this, so O_NOFOLLOW refuses a link put in the file's
    // place since then. A .gz neighbour that is itself a link is refused too.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    // Examines the open descriptor, not the path, so st describes the file being read even if its
    // name is reused meanwhile. A directory fails the regular-file test, so its address without a
    // final slash ends in 404.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= kMaxFileBytes;
    if (ok) {
        out.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < out.size()) {
            ssize_t n = ::read(fd, out.data() + got, out.size() - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        out.resize(got);
    }
    ::close(fd);
    return ok;
}

HttpReply plain(int status, const char* text) {
    HttpReply r;
    r.status = status;
    r.contentType = "text/plain; charset=utf-8";
    r.body = text;
    return r;
}

bool etagMatches(std::string_view ifNoneMatch, const std::string& etag) {
    // A list of tags, weak or strong, or "*"; compared weakly as for GET.
    auto bare = [](std::string_view t) {
        t = trim(t);
        if (t.rfind("W/", 0) == 0) t.remove_prefix(2);
        return t;
    };
    // The tags serve builds contain no comma, so splitting the header at commas cannot cut one of
    // them.
    std::string_view want = bare(etag);
    size_t pos = 0;
    while (pos <= ifNoneMatch.size()) {
        size_t comma = ifNoneMatch.find(',', pos);
        if (comma == std::string_view::npos) comma = ifNoneMatch.size();
        std::string_view tag = bare(ifNoneMatch.substr(pos, comma - pos));
        if (tag == "*" || tag == want) return true;
        pos = comma + 1;
    }
    return false;
}
}  // namespace

WebRoot::WebRoot(const std::string& dir) {
    char resolved[PATH_MAX];
    struct stat st {};
    if (::realpath(dir.c_str(), resolved) && ::stat(resolved, &st) == 0 && S_ISDIR(st.st_mode)) {
        // Stored with links resolved, because serve compares it as a prefix with another realpath
        // result. root_ stays empty if the folder cannot be resolved or is not a directory.
        root_ = resolved;
        if (root_.size() > 1 && root_.back() == '/') root_.pop_back();
    }
}

std::string WebRoot::contentTypeFor(std::string_view fileName) {
    static const std::map<std::string, std::string> types = {
        {"html", "text/html; charset=utf-8"},
        {"htm", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"txt", "text/plain; charset=utf-8"},
        {"json", "application/json"},
        {"map", "application/json"},
        {"webmanifest", "application/manifest+json"},
        {"wasm", "application/wasm"},
        {"xml", "application/xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"svg", "image/svg+xml"},
        {"ico", "image/x-icon"},
        {"woff2", "font/woff2"},
        {"woff", "font/woff"},
        {"ttf", "font/ttf"},
        {"otf", "font/otf"},
        {"ogg", "audio/ogg"},
        {"oga", "audio/ogg"},
        {"opus", "audio/ogg"},
        {"wav", "audio/wav"},
        {"mp3", "audio/mpeg"},
        {"m4a", "audio/mp4"},
    };
    auto it = types.find(extensionOf(fileName));
    return it == types.end() ? "application/octet-stream" : it->second;
}

// The first item naming gzip, x-gzip or * decides. "br, gzip;q=0.5" skips br and returns true;
// "gzip;q=0" returns false, and so does an empty header.
bool WebRoot::acceptsGzip(std::string_view header) {
    size_t pos = 0;
    while (pos < header.size()) {
        size_t comma = header.find(',', pos);
        if (comma == std::string_view::npos) comma = header.size();
        std::string_view item = trim(header.substr(pos, comma - pos));
        // Moved on before the tests below, since their continue would otherwise repeat the same
        // item.
        pos = comma + 1;
        size_t semi = item.find(';');
        std::string coding = lower(trim(item.substr(0, semi)));
        if (coding != "gzip" && coding != "x-gzip" && coding != "*") continue;
        if (semi == std::string_view::npos) return true;
        std::string params = lower(item.substr(semi + 1));
        size_t q = params.find("q=");
        if (q == std::string::npos) return true;
        return std::strtod(params.c_str() + q + 2, nullptr) > 0;
    }
    return false;
}

// "app.3f9a1c2b.js" has the stem "app.3f9a1c2b", whose last part is eight hex characters with a
// digit, so it counts. Digits alone are enough too: "img-12345678.png" also counts, and serve lets
// such names be cached for a year.
bool WebRoot::looksHashed(std::string_view name) {
    // The hash sits between the last two dots or after the last '-' before the extension.
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string_view stem = name.substr(0, dot);
    size_t sep = stem.find_last_of(".-_");
    if (sep == std::string_view::npos) return false;
    std::string_view hash = stem.substr(sep + 1);
    if (hash.size() < 8) return false;
    bool digit = false;
    for (char c : hash) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digit = true;
        } else if (!((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return digit;  // "-dead-beef" words are not hashes
}

std::string WebRoot::compressedFor(const std::string& path, int64_t size, int64_t mtimeNs,
                                   const std::string& content) {
    {
        std::lock_guard lock(cacheMutex_);
        auto it = cache_.find(path);
        // Size and modification time together tell whether the copy is current. The string is
        // copied out while the lock is still held.
        if (it != cache_.end() && it->second.size == size && it->second.mtimeNs == mtimeNs) return it->second.gzip;
    }
    // Runs without the lock, so a slow compression does not hold up other requests. Two threads
    // may compress the same file; the later one replaces the entry.
    std::string gz = gzipOf(content);
    std::lock_guard lock(cacheMutex_);
    auto it = cache_.find(path);
    if (it != cache_.end()) {
        // Subtract before erasing, or cacheBytes_ would count the replaced copy for good.
        cacheBytes_ -= it->second.gzip.size();
        cache_.erase(it);
    }
    // A full cache starts again rather than keep an order: the folder is a build, rarely changed.
    if (cacheBytes_ + gz.size() > kMaxCacheBytes) {
        cache_.clear();
        cacheBytes_ = 0;
    }
    if (gz.size() <= kMaxCacheBytes) {
        cache_[path] = {size, mtimeNs, gz};
        cacheBytes_ += gz.size();
    }
    return gz;
}

HttpReply WebRoot::serve(const StaticRequest& request) {
    if (request.method != "GET" && request.method != "HEAD") {
        HttpReply r = plain(405, "Error: use GET");
        r.headers.emplace_back("Allow", "GET, HEAD");
        return r;
    }
    // Each segment must be a plain name: no "..", no hidden files, nothing the
    // file system would read differently from what the address says.
    std::string rel;
    size_t pos = 0;
    const std::string& p = request.path;
    // A NUL would end the C string given to realpath early, so the path opened would differ from
    // the one checked.
    if (p.find('\0') != std::string::npos || p.find('\\') != std::string::npos) return plain(404, "Error: not found");
    while (pos <= p.size()) {
        size_t slash = p.find('/', pos);
        if (slash == std::string::npos) slash = p.size();
        std::string_view seg(p.data() + pos, slash - pos);
        pos = slash + 1;
        // Doubled and leading slashes vanish here: "/a//b" gives "a/b".
        if (seg.empty()) continue;
        if (seg.front() == '.') return plain(404, "Error: not found");
        if (!rel.empty()) rel += '/';
        rel += seg;
    }
    // An address that ends in a slash means the index page of that folder: "/a/" gives
    // "a/index.html", and "/" gives "index.html".
    if (rel.empty() || (!p.empty() && p.back() == '/')) rel += rel.empty() ? "index.html" : "/index.html";

    // Symbolic links may point anywhere inside the folder, never outside it.
    char resolved[PATH_MAX];
    std::string candidate = root_ + "/" + rel;
    if (!::realpath(candidate.c_str(), resolved)) return plain(404, "Error: not found");
    std::string real = resolved;
    // The slash after root_ matters: without it, a root of /srv/web would also accept /srv/web2/x.
    if (real.compare(0, root_.size() + 1, root_ + "/") != 0) return plain(404, "Error: not found");

    struct stat st {};
    std::string content;
    if (!readWhole(real, content, st)) return plain(404, "Error: not found");
    const int64_t mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;

    HttpReply reply;
    // Taken from the requested name, not the link target, so a link's own name sets the content
    // type and cache rule.
    const std::string name = rel.substr(rel.rfind('/') == std::string::npos ? 0 : rel.rfind('/') + 1);
    reply.contentType = contentTypeFor(name);

    const bool gzipOk = acceptsGzip(request.acceptEncoding);
    bool gzipped = false;
    if (gzipOk) {
        // A .gz made beside the file by the build is used when it is as new as the file.
        std::string pre;
        struct stat gst {};
        // Compares whole seconds, so a .gz written in the same second counts as new enough. It is
        // used whatever the file's type or size.
        if (readWhole(real + ".gz", pre, gst) && gst.st_mtim.tv_sec >= st.st_mtim.tv_sec) {
            content = std::move(pre);
            gzipped = true;
        } else if (content.size() >= kMinGzipBytes && compressible(reply.contentType)) {
            std::string gz = compressedFor(real, st.st_size, mtimeNs, content);
            // Gzip must save more than a tenth: 2000 bytes have to shrink below 2000 - 200 = 1800.
            if (!gz.empty() && gz.size() < content.size() - content.size() / 10) {
                content = std::move(gz);
                gzipped = true;
            }
        }
    }

    char tag[64];
    // Uses the original file's size and time even when gzip is sent; the -gz suffix keeps the tags
    // of the two forms apart. The longest tag takes 39 bytes with its end mark, so 64 is enough.
    std::snprintf(tag, sizeof tag, "\"%llx-%llx%s\"", static_cast<unsigned long long>(st.st_size),
                  static_cast<unsigned long long>(mtimeNs), gzipped ? "-gz" : "");
    const std::string etag = tag;

    const std::string lowerName = lower(name);
    // These names stay the same from build to build, so a long-lived copy would hold a browser on
    // old content. They are revalidated even when the name looks hashed.
    const bool mustRevalidate = lowerName == "index.html" || lowerName.find("sw.js") != std::string::npos ||
                                lowerName.find("service-worker") != std::string::npos ||
                                extensionOf(lowerName) == "webmanifest" || lowerName == "manifest.json";
    // no-cache lets a browser keep the file but makes it ask again, which the 304 below answers
    // cheaply. The long form is 365 days in seconds.
    const char* cache =
        !mustRevalidate && looksHashed(name) ? "public, max-age=31536000, immutable" : "no-cache";
    reply.headers.emplace_back("Cache-Control", cache);
    reply.headers.emplace_back("ETag", etag);
    // Sent with plain replies too, so a shared cache does not hand one form to a client that asked
    // for the other.
    reply.headers.emplace_back("Vary", "Accept-Encoding");
    reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
    if (gzipped) reply.headers.emplace_back("Content-Encoding", "gzip");

    // Comes after the headers are added, so a 304 carries the same ETag and cache rule as a full
    // reply, with no body.
    if (!request.ifNoneMatch.empty() && etagMatches(request.ifNoneMatch, etag)) {
        reply.status = 304;
        return reply;
    }
    reply.body = std::move(content);
    return reply;
}

}  // namespace halvern
