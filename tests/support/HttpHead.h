// The head of an HTTP/1.1 message as the tests' own servers and clients read it: the first
// line, then each header field with its name in lower case and its value without the blanks
// after the colon. Lines without a colon are skipped.
#pragma once

#include <cctype>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tr::test {

struct HttpHead {
    std::string firstLine;
    std::vector<std::pair<std::string, std::string>> fields;
};

// `head` is the message up to, not including, the blank line.
inline HttpHead parseHttpHead(std::string_view head) {
    HttpHead h;
    const size_t lineEnd = head.find("\r\n");
    h.firstLine = std::string(head.substr(0, lineEnd));
    size_t pos = lineEnd == std::string_view::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
        size_t end = head.find("\r\n", pos);
        if (end == std::string_view::npos) end = head.size();
        const std::string_view line = head.substr(pos, end - pos);
        if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
            std::string name(line.substr(0, colon));
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const size_t v = line.find_first_not_of(" \t", colon + 1);
            h.fields.emplace_back(std::move(name), v == std::string_view::npos ? "" : std::string(line.substr(v)));
        }
        pos = end + 2;
    }
    return h;
}

}  // namespace tr::test
