// Sound through Web Audio in the host. Browsers refuse sound before the first gesture; the
// host starts its audio context at the first tap and then begins what is meant to play.
#pragma once

#include "platform/Audio.h"

namespace tr {

class WebAudio : public AudioSystem {
public:
    int play(const AudioClip& clip, float volume, bool loop) override;
    void stop(int voice) override;
    bool playing(int voice) const override;
    void setVolume(int voice, float volume) override;
};

}  // namespace tr
