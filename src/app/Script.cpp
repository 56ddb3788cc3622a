/*
 * Checks a whole script before any of it runs and turns it into a list of commands. Each line
 * loses its comment, is split into words and is matched by its first word; a command joins the
 * list only once its arguments have passed. The first bad line stops the parse with its number,
 * the reason and the text.
 */
#include "app/Script.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "app/CommandLine.h"
#include "platform/Focus.h"
#include "platform/Routine.h"
#include "platform/Text.h"

namespace tr {

namespace {
// A longer wait is a typo, and would run frames for ever.
constexpr double kMaxWait = 24 * 60 * 60;
constexpr double kMaxPixel = 1e6;

// Takes the whole word or nothing: "5s" stops short of the end, and "inf", "nan" and "1e400" are
// not finite. An empty string needs its own test, because strtod would stop at its end and count
// it as 0.
bool number(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && std::isfinite(out);
}
}  // namespace

// Commands are appended to out, and those of earlier lines stay in it on false.
bool parseScript(const std::string& text, std::vector<ScriptCommand>& out, std::string& error) {
    // Editors on some systems start a UTF-8 file with a byte-order mark.
    std::istringstream in(text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        // A NUL would cut a file name short where the system sees it.
        if (raw.find('\0') != std::string::npos) {
            error = std::to_string(lineNo) + ": NUL byte in the line: " + escapeForLog(raw);
            return false;
        }
        // This cuts at any "#", so a shot's file name cannot hold one.
        if (auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
        std::istringstream words(raw);
        std::vector<std::string> w;
        // Splitting on white space also drops the "\r" of a CRLF line.
        for (std::string s; words >> s;) w.push_back(s);
        if (w.empty()) continue;
        auto fail = [&](const std::string& why) {
            error = std::to_string(lineNo) + ": " + why + ": " + escapeForLog(raw);
            return false;
        };
        ScriptCommand c;
        c.kind = ScriptCommand::Quit;
        c.line = lineNo;
        const std::string& cmd = w[0];
        if (cmd == "wait") {
            if (w.size() != 2 || !number(w[1], c.seconds) || c.seconds < 0 || c.seconds > kMaxWait)
                return fail("wait takes seconds, at most a day");
            c.kind = ScriptCommand::Wait;
        } else if (cmd == "tap") {
            double x, y;
            // A point past a float's range has no float to stand for it; no screen is that large.
            auto pixel = [](const std::string& t, double& out) { return number(t, out) && std::fabs(out) <= kMaxPixel; };
            // Two words are a name even when the second is a number, so "tap 5" taps the object
            // "5".
            if (w.size() == 3 && pixel(w[1], x) && pixel(w[2], y)) {
                c.kind = ScriptCommand::TapPoint;
                c.x = static_cast<float>(x), c.y = static_cast<float>(y);
            } else if (w.size() == 2) {
                c.kind = ScriptCommand::TapName;
                c.arg = w[1];
            } else {
                return fail("tap takes a name or X Y (pixels, within a million)");
            }
        } else if (cmd == "key") {
            if (w.size() != 2 || !navKeyFromName(w[1])) return fail("key takes one key name");
            c.kind = w[1] == "back" ? ScriptCommand::KeyBack : ScriptCommand::Key;
            c.arg = w[1];
        } else if (cmd == "screen") {
            double sw, sh;
            // The clamp comes before the cast because converting a double beyond int's range is
            // undefined. 1e300 becomes 1000000, which screenSizeOk then refuses.
            if (w.size() != 3 || !number(w[1], sw) || !number(w[2], sh) || sw != std::floor(sw) || sh != std::floor(sh) ||
                !screenSizeOk(static_cast<int>(std::clamp(sw, -1.0, 1e6)), static_cast<int>(std::clamp(sh, -1.0, 1e6))))
                return fail("screen takes a width and a height in whole pixels, 16 to 8192");
            c.kind = ScriptCommand::Screen;
            c.width = static_cast<int>(sw), c.height = static_cast<int>(sh);
        } else if (cmd == "shot") {
            // The file name is the rest of the line, so it may hold spaces.
            auto at = raw.find("shot") + 4;
            // The first word is "shot", so the first match is the command itself. With only blanks
            // after it both erases empty the string, and the test below reports it.
            std::string file = raw.substr(at);
            file.erase(0, file.find_first_not_of(" \t"));
            file.erase(file.find_last_not_of(" \t\r") + 1);
            if (file.empty()) return fail("shot takes a file");
            c.kind = ScriptCommand::Shot;
            c.arg = file;
        } else if (cmd == "quit") {
            if (w.size() != 1) return fail("quit takes nothing");
            c.kind = ScriptCommand::Quit;
        } else {
            return fail("unknown command");
        }
        out.push_back(c);
    }
    return true;
}

}  // namespace tr
