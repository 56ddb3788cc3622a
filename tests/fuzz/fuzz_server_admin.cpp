// halvern-server's admin command line: whatever words it is given, it answers
// with an exit status of 0, 1 or 2 and a message, and never crashes. The words
// come from the input, one per line; those that name another database or a
// file to read are left out, so a run touches only its own SQLite file.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "server/Admin.h"

namespace {

struct Folder {
    Folder() {
        char dir[] = "/tmp/fuzz-server-admin-XXXXXX";
        if (!mkdtemp(dir)) std::abort();
        path = dir;
        db = path + "/h.db";
        std::ostringstream out, err;
        halvern::runAdmin({"--db", db, "--create", "show"}, out, err);
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path, db;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Folder f;
    std::vector<std::string> args = {"--db", f.db};
    std::string word;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream in(bytes);
    while (std::getline(in, word)) {
        if (word == "--db" || word == "--create" || word == "--body-file") {
            std::getline(in, word);  // and its value
            continue;
        }
        args.push_back(word);
    }
    std::ostringstream out, err;
    int status = halvern::runAdmin(args, out, err);
    if (status < 0 || status > 2) std::abort();
    return 0;
}
