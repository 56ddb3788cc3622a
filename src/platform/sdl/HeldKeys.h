// Keys already down when the window gains the focus. SDL takes such a key for a new press
// at its first repeat and keeps no record of it; the window system says which keys are
// down as the focus comes, and which key each key event is. Apart from Window.cpp, as the
// X headers' macros would clash with the engine's names.
#pragma once

#include <bitset>

union SDL_Event;

namespace tr {

// Reads a window-system event (SDL_SYSWMEVENT): the keys down as the focus came go to
// `held` (by the system's key code), and a key event's code to `lastKey`, for the SDL key
// event that follows it. Does nothing where the system says neither (not X11).
void readSystemKeyEvent(const SDL_Event& e, std::bitset<256>& held, int& lastKey);

}  // namespace tr
