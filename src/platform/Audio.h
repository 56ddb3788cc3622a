// Audio: sources that play clips, over a backend (SDL2_mixer, or a silent recorder).
#pragma once

#include <string>
#include <vector>

#include "platform/Assets.h"
#include "platform/Component.h"

namespace tr {

class AudioSystem {
public:
    virtual ~AudioSystem() = default;
    // Returns a voice id for the source to control; -1 when it can't play.
    virtual int play(const AudioClip& clip, float volume, bool loop) = 0;
    virtual void stop(int voice) = 0;
    virtual bool playing(int voice) const = 0;
    virtual void setVolume(int voice, float volume) = 0;
    // Everything that plays holds still (the window went to the background), then goes
    // on where it was.
    virtual void setPaused(bool paused) {}
};

class AudioSource : public Component {
public:
    ClipRef clip;
    float volume = 1;
    bool loop = false;
    bool playOnAwake = false;
    void Awake() override;
    void OnDisable() override;
    void OnDestroy() override;
    void play();
    void stop();
    bool isPlaying() const;
    void setVolume(float v);
    float getVolume() const { return volume; }
    // Times play() was called, for tests of sound settings.
    int playCount = 0;

private:
    int voice_ = -1;
};

// Records and plays nothing (headless).
class SilentAudio : public AudioSystem {
public:
    int play(const AudioClip& clip, float volume, bool loop) override;
    void stop(int voice) override;
    bool playing(int voice) const override;
    void setVolume(int voice, float volume) override;
    void setPaused(bool paused) override;
    // What happened, for tests: "play NAME VOLUME", "stop NAME", "volume NAME V", "pause",
    // "resume" (the latest kRecordLimit).
    std::vector<std::string> events;

private:
    struct Voice {
        std::string name;
        bool loop;
        bool on;
    };
    std::vector<Voice> voices_;
};

}  // namespace tr
