// A built web game served from a folder: content types, gzip where it pays,
// cache headers and revalidation, and no way out of the folder.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "HttpDaemon.h"

namespace halvern {

struct StaticRequest {
    std::string method;        // GET or HEAD; anything else gets 405
    std::string path;          // decoded, below the mount point ("" or "index.html", "js/app.js", ...)
    std::string acceptEncoding;
    std::string ifNoneMatch;
};

class WebRoot {
public:
    // dir must exist; check ok() after construction.
    explicit WebRoot(const std::string& dir);
    bool ok() const { return !root_.empty(); }
    const std::string& dir() const { return root_; }

    HttpReply serve(const StaticRequest& request);

    // Exposed for tests.
    static std::string contentTypeFor(std::string_view fileName);
    static bool acceptsGzip(std::string_view acceptEncoding);
    // "name.0123abcd.js", "name-0123abcdef.wasm": a content hash in the name means the
    // file never changes under that name.
    static bool looksHashed(std::string_view fileName);

private:
    struct Compressed {
        int64_t size = 0;
        int64_t mtimeNs = 0;
        std::string gzip;
    };
    // What gzip made of a file, until the file changes; bounded in total size.
    std::string compressedFor(const std::string& path, int64_t size, int64_t mtimeNs, const std::string& content);

    std::string root_;  // canonical, without a trailing '/'
    std::mutex cacheMutex_;
    std::map<std::string, Compressed> cache_;
    size_t cacheBytes_ = 0;
};

}  // namespace halvern
