// Audio on SDL's own audio devices, mixed by the game (SoundMixer): sounds decoded whole on
// first play and kept in AudioClip::backend; a looping clip (the music) is decoded as it
// plays.
//
// Two output streams where the driver opens two devices: a short-buffer one (46 ms, how late
// a tap's sound may be) that is open only while a sound plays or the music is changing, and
// a long-buffer one (1.5 s) that plays the music alone once nothing else has happened for a
// few seconds, so its device's thread wakes about once a second and the rest of the time
// nothing runs. A change to the music while it is on the long stream is heard once what that
// stream has handed to its device has played. A driver that opens one device at a time
// (SDL's dummy driver) gets the short stream only, the music on it.
//
// When no audio device opens, it plays nothing (and says so once in the log).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/Audio.h"
#include "platform/sdl/SoundMixer.h"

namespace tr {

// Where the mixed streams go: SDL devices, or a test's stand-in.
class AudioOutputs {
public:
    using Stream = SoundMixer::Stream;
    virtual ~AudioOutputs() = default;
    // Starts the audio system; false (with the reason) when there is none.
    virtual bool start(std::string* error) = 0;
    // Opens the stream's device with buffers of `frames` samples, mixing `mixer` into it;
    // false (with the reason) when the driver will not open it.
    virtual bool open(Stream s, int frames, std::shared_ptr<SoundMixer> mixer, std::string* error) = 0;
    // Stops the stream at once for the caller; its device plays out what it holds and
    // closes in the background.
    virtual void close(Stream s) = 0;
    virtual bool isOpen(Stream s) const = 0;
    // Waits for the closes still going on (a driver of one device opens none meanwhile).
    virtual void finishCloses() = 0;
};

std::unique_ptr<AudioOutputs> sdlAudioOutputs();

class SdlAudio : public AudioSystem {
public:
    using Stream = SoundMixer::Stream;
    using Clock = SoundMixer::Clock;
    static constexpr int kShortFrames = 1024;  // 46 ms
    static constexpr int kLongFrames = 32768;  // 1.49 s, the most one SDL 2 buffer holds
    // The music goes to the long stream after this long without a sound or a change to it.
    static constexpr double kQuietSeconds = 3.0;

    // `openLater`: the audio system starts at start(), not now (a window's first frame
    // does not wait for it); the music asked for before then starts then.
    explicit SdlAudio(bool openLater = false);
    // The same over other outputs (tests).
    SdlAudio(std::unique_ptr<AudioOutputs> outputs, bool openLater);
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;
    // Starts an audio system held back at construction; the music asked for meanwhile starts.
    void start();

    int play(const AudioClip& clip, float volume, bool loop) override;
    void stop(int voice) override;
    bool playing(int voice) const override;
    void setVolume(int voice, float volume) override;
    void setPaused(bool paused) override;
    // Closes what is not heard and, after a quiet while, hands the music to the long stream.
    double idle() override;

    // False when there is no audio system and everything is silent.
    bool open() const { return open_; }
    // No device is open (nothing heard, or none would open again).
    bool resting() const;
    // What happened, as SilentAudio::events has it (the latest kRecordLimit).
    const std::vector<std::string>& events() const { return open_ ? events_ : silent_.events; }
    // Voices remembered (tests of the bound).
    size_t voicesHeld() const { return open_ ? voices_.size() : silent_.voicesHeld(); }

    // What the outputs do now (tests, benchmarks).
    struct Status {
        bool shortOpen = false, longOpen = false;
        Stream music = Stream::None;  // the stream that mixes the music
        bool oneStream = false;       // the driver opened one device at a time
        double musicSeconds = 0;      // where the music is heard
        int musicVolume = 0;          // 0..SoundMixer::kFull
    };
    Status status() const;
    // The clock the quiet time is measured on (tests move it on).
    void setClock(Clock::time_point (*now)()) { now_ = now; }

private:
    bool heard() const;
    // Puts the music where it is heard now; `changed`: it just changed (volume, a new music).
    void placeMusic(bool changed);
    bool openShort();
    void noteActivity() { quietSince_ = now_(); }

    std::unique_ptr<AudioOutputs> out_;
    std::shared_ptr<SoundMixer> mixer_;
    Clock::time_point (*now_)() = &Clock::now;
    bool open_ = false;
    bool held_ = false;   // not started yet: start() starts it
    bool lost_ = false;   // a device would not open: silent from then on (said once)
    bool oneStream_ = false;
    bool paused_ = false;
    SilentAudio silent_;
    std::vector<std::string> events_;
    VoiceTable voices_;
    int musicVoice_ = -1;
    int musicVolume_ = 0;
    std::string musicFile_;
    Clock::time_point quietSince_{};
};

}  // namespace tr
