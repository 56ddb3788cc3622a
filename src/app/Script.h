// Script mode: one command a line, "#" starts a comment.
//   wait S        run frames for S seconds
//   tap NAME      press and release over the most recently created active object NAME
//   tap X Y       press and release at screen pixel X, Y
//   key back      the back key
//   shot FILE     save the current frame as PNG
//   quit          quit the normal way
#pragma once

#include <string>
#include <vector>

namespace tr {

struct ScriptCommand {
    enum Kind { Wait, TapName, TapPoint, KeyBack, Shot, Quit } kind = Quit;
    double seconds = 0;
    float x = 0, y = 0;
    std::string arg;  // object name or file
    int line = 0;
};

// False with "LINE: reason" for the first bad line; nothing runs then.
bool parseScript(const std::string& text, std::vector<ScriptCommand>& out, std::string& error);

}  // namespace tr
