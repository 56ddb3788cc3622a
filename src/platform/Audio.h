// Audio: sources that play clips, over a backend (SDL's audio with our own mixing, or a silent
// recorder).
#pragma once

#include <climits>
#include <deque>
#include <limits>
#include <string>
#include <utility>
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
    // Nothing is due for a while: a backend may let its device rest while nothing is heard
    // (it wakes by itself at the next sound). Returns the seconds after which it would like
    // to be asked again (a sound that ends then, a quiet time that runs out), or infinity.
    virtual double idle() { return std::numeric_limits<double>::infinity(); }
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

// The voices an audio system has handed out. Ids count up and wrap to 0 after INT_MAX, so
// an id a source kept from long ago does not name a newer voice; only the latest kKept
// voices are remembered, besides loops still on, so a long run holds a bounded list.
class VoiceTable {
public:
    struct Voice {
        std::string name;
        bool loop = false;
        bool on = true;  // until stopped (a loop counts as playing while on)
    };
    static constexpr size_t kKept = 64;
    explicit VoiceTable(int firstId = 0) : next_(firstId) {}
    int add(std::string name, bool loop);
    // The voice with this id, or null when it never was or is forgotten.
    Voice* find(int id);
    const Voice* find(int id) const;
    size_t size() const { return voices_.size(); }

private:
    std::deque<std::pair<int, Voice>> voices_;  // oldest first
    int next_;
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
    // Voices remembered (tests of the bound).
    size_t voicesHeld() const { return voices_.size(); }

private:
    VoiceTable voices_;
};

}  // namespace tr
