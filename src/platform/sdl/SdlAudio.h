// Audio on SDL2_mixer: clips decoded on first play and kept in AudioClip::backend.
// When no audio device opens, it plays nothing (and says so once in the log).
#pragma once

#include <string>
#include <vector>

#include "platform/Audio.h"

namespace tr {

class SdlAudio : public AudioSystem {
public:
    SdlAudio();
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    int play(const AudioClip& clip, float volume, bool loop) override;
    void stop(int voice) override;
    bool playing(int voice) const override;
    void setVolume(int voice, float volume) override;

    // False when the device could not be opened and everything is silent.
    bool open() const { return open_; }

private:
    int channelOf(int voice) const;
    bool open_ = false;
    bool initedSubsystem_ = false;
    SilentAudio silent_;
    // Which voice each mixer channel plays now (-1 = none).
    std::vector<int> channelVoice_;
    std::vector<std::string> voiceNames_;
};

}  // namespace tr
