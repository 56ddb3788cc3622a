/*
 * Turns raw X11 events into key state: a KeymapNotify replaces the whole held set, while a key
 * press or release only updates the last key code.
 */
#include "platform/sdl/HeldKeys.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace tr {

void readSystemKeyEvent(const SDL_Event& e, std::bitset<256>& held, int& lastKey) {
#if defined(SDL_VIDEO_DRIVER_X11)
    const SDL_SysWMmsg* m = e.syswm.msg;
    if (e.type != SDL_SYSWMEVENT || !m || m->subsystem != SDL_SYSWM_X11) return;
    const XEvent& x = m->msg.x11.event;
    if (x.type == KeymapNotify) {
        // Sent right after the focus comes in.
        held.reset();
        // One bit per key code: code 38 is bit 6 of byte 4.
        for (int code = 8; code < 256; ++code)  // the first 8 codes are never keys
            if (x.xkeymap.key_vector[code / 8] & (1 << (code % 8))) held.set(static_cast<size_t>(code));
    } else if (x.type == KeyPress || x.type == KeyRelease) {
        lastKey = static_cast<int>(x.xkey.keycode & 0xFF);
    }
#else
    (void)e, (void)held, (void)lastKey;
#endif
}

}  // namespace tr
