// The start menu: the home screen and the base of the screen stack.
//
// The title's start control creates it once, and it is never destroyed or hidden during
// the run. Every other screen (stage select, how-to, settings, and the game and result
// above the stage select) is created on top of it and removes itself; so leaving the
// result screen by its top control only has to destroy the stage select, the game and
// the result, and the start menu shows again as it was.
#pragma once

#include "platform/Render.h"

namespace tr {

class StartMng : public Component {
public:
    CompRef<SpriteRenderer> SoundBtn;  // the sound-off mark: shown while the sound is off
    ObjRef MenuBottom;                 // the bottom row of controls; follows the screen manager's anchor

    void Awake() override;
    // The bottom row follows the anchor again (the screen's FitView has laid it out anew).
    void OnScreenResize() override { placeBottom(); }
    // Applies the stored sound setting to the music and the mark.
    void SoundCtr();

private:
    void placeBottom();
};

}  // namespace tr
