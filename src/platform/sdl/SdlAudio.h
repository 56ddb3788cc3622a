// Audio on SDL2_mixer: clips decoded on first play and kept in AudioClip::backend; a
// looping clip (the music) is streamed from its file instead.
// When no audio device opens, it plays nothing (and says so once in the log).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Audio.h"
#include "platform/sdl/SdlPtr.h"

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
    void setPaused(bool paused) override;
    // Lets the device rest while nothing is heard: no sound playing, and the music paused
    // or muted (a muted track holds still and goes on from there when turned up again).
    void idle() override;

    // False when the device could not be opened and everything is silent.
    bool open() const { return open_; }
    // The device rests (idle() found nothing to be heard).
    bool resting() const { return resting_; }
    // What happened, as SilentAudio::events has it (the latest kRecordLimit).
    const std::vector<std::string>& events() const { return open_ ? events_ : silent_.events; }
    // Voices remembered (tests of the bound).
    size_t voicesHeld() const { return open_ ? voices_.size() : silent_.voicesHeld(); }

private:
    int channelOf(int voice) const;
    int playMusic(const AudioClip& clip, float volume);
    // The music runs unless the game is paused or it is muted.
    void updateMusic();
    void wake();
    bool open_ = false;
    bool initedSubsystem_ = false;
    SilentAudio silent_;
    std::vector<std::string> events_;
    // Which voice each mixer channel plays now (-1 = none).
    std::vector<int> channelVoice_;
    VoiceTable voices_;
    // The streamed music and its voice, -1 when none plays.
    sdl::MusicPtr music_;
    int musicVoice_ = -1;
    unsigned device_ = 0;  // the mixer's SDL audio device, 0 when not known
    bool paused_ = false, musicMuted_ = false, resting_ = false;
};

}  // namespace tr
