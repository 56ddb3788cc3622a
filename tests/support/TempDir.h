// A private temporary folder for one test, removed with everything in it when the object
// goes: also when an assertion fails or the test throws. Header-only, so that the server
// tests, which link none of the game, use it too.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace tr::test {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "tr-test-") {
        std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary folder");
        path_ = tmpl;
        str_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    const std::string& str() const { return str_; }
    std::string file(const std::string& name) const { return str_ + "/" + name; }
    // A folder below this one, made with its parents if missing.
    std::string folder(const std::string& name) const {
        std::filesystem::create_directories(file(name));
        return file(name);
    }

private:
    std::filesystem::path path_;
    std::string str_;
};

}  // namespace tr::test
