// Script mode: one command a line, "#" starts a comment.
//   wait S        run frames for S seconds
//   tap NAME      press and release over the most recently created active object NAME
//   tap X Y       press and release at screen pixel X, Y
//   key back      the back key
//   key NAME      a key of keyboard play: up, down, left, right, return, space, a..h,
//                 1..8, quit, fullscreen, pad-a, pad-b, pad-up, ... (platform/Focus.h)
//   screen W H    the screen becomes W x H pixels (a turned or resized phone): the layout
//                 is made again at the next frame, the game goes on
//   shot FILE     save the current frame as PNG
//   quit          quit the normal way
#pragma once

#include <string>
#include <vector>

namespace tr {

struct ScriptCommand {
    enum Kind { Wait, TapName, TapPoint, KeyBack, Key, Screen, Shot, Quit } kind = Quit;
    double seconds = 0;
    float x = 0, y = 0;
    int width = 0, height = 0;  // screen
    std::string arg;  // object name, key name or file
    int line = 0;
};

// False with "LINE: reason" for the first bad line; nothing runs then.
bool parseScript(const std::string& text, std::vector<ScriptCommand>& out, std::string& error);

}  // namespace tr
