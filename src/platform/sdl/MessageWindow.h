// A message the player must read before the game stops (a second copy on the data folder,
// a start-up error), in a small window of the game's own, drawn with the game's font: SDL's
// own message box draws with the X server's core fonts, which may have no Japanese, and
// runs in a process of its own that outlives a killed game.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tr {

// Shows the text, wrapped to a readable width, with a button to close it; returns when
// the player closes it (the button, Return, Escape, the window's close button) or the
// process is asked to end (SIGTERM, SIGINT). False when there is no display or no font to
// show it with (the text is then only where the log and stderr have it).
bool showMessageWindow(const std::string& title, const std::string& text);

// The text broken into lines no wider than `width` by `measure` (the pixel width of a
// piece of UTF-8): at the line breaks it has, after a space where one fits, else between
// two characters (Japanese has no spaces).
std::vector<std::string> wrapText(const std::string& text, int width, const std::function<int(const std::string&)>& measure);

}  // namespace tr
