// A short notice over the screen that goes by itself ("copied to the clipboard"): a
// dark band near the top with one or two lines of text. It takes no taps and stops
// nothing; a second notice replaces the first.
#pragma once

#include <string>

namespace tr {

class World;

// Shows `text` for `seconds`, then fades it out over a quarter of a second.
void showNotice(World& world, const std::string& text, double seconds = 2.5);
// Takes a notice down at once: one about a screen goes with it, rather than lie over the
// next one.
void hideNotice(World& world);

}  // namespace tr
