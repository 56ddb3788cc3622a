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
    // `openLater`: the device is opened by start(), not now (a window's first frame does
    // not wait for it); what is asked of it before then is held, the music to be started.
    explicit SdlAudio(bool openLater = false);
    ~SdlAudio() override;
    // Opens a device held back at construction; the music asked for meanwhile starts.
    void start();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    int play(const AudioClip& clip, float volume, bool loop) override;
    void stop(int voice) override;
    bool playing(int voice) const override;
    void setVolume(int voice, float volume) override;
    void setPaused(bool paused) override;
    // Closes the device while nothing is heard: no sound playing, and the music paused or
    // muted (even a paused device's thread wakes for every buffer). The next sound, or the
    // music heard again, opens it again; the music goes on from where it stood.
    void idle() override;

    // False when the device could not be opened and everything is silent.
    bool open() const { return open_; }
    // The device is closed (idle() found nothing to be heard), or would not open again.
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
    bool openMixer();
    void rest();
    void wake();
    // Streams the held music again after the device reopened, from where it stood.
    void restoreMusic();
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
    // What the music needs to go on after the device was closed.
    std::string musicFile_;
    double musicPosition_ = 0;
    int musicVolume_ = 0;
    bool paused_ = false, musicMuted_ = false, resting_ = false;
    bool held_ = false;  // not opened yet: start() opens it
    // The device would not open again: silent from then on (said once).
    bool lost_ = false;
};

}  // namespace tr
