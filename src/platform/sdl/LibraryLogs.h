// What the libraries under the game have to say goes into the game's log, not straight to
// the terminal: SDL's own messages, and the sound library's (ALSA's) error lines.
#pragma once

namespace tr {

// Once, before SDL and the sound are started. Not on a phone, where the game's log is
// SDL's own.
void routeLibraryLogs();

}  // namespace tr
