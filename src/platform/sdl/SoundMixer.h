// What the game hears, mixed for up to two output streams at once: a short-buffer stream
// for the sounds (a tap is heard within a buffer) and a long-buffer one that plays the music
// alone while nothing else happens (its device's thread wakes once a long buffer). The music
// is mixed by one stream at a time and moves between them.
//
// The main thread changes what plays; the devices' threads call mix(). Every call takes the
// one lock, held only for the few microseconds of a change or of one buffer's mix.
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/sdl/SoundData.h"

namespace tr {

class SoundMixer {
public:
    using Clock = std::chrono::steady_clock;
    enum class Stream { None, Long, Short };
    // Volumes go 0..kFull, scaling samples by volume / kFull (what SDL's mixing does).
    static constexpr int kFull = 128;
    // Sounds at once; one more takes the oldest one's place.
    static constexpr size_t kMaxSounds = 32;

    // Sounds: mixed by the short stream only.
    void addSound(int id, std::shared_ptr<const Pcm> pcm, int volume, bool loop);
    void stopSound(int id);
    bool soundPlaying(int id) const;
    void setSoundVolume(int id, int volume);
    bool anySound() const;
    // Seconds until the last sound playing ends: 0 with none, infinite with a loop.
    double soundsLeft() const;
    // Everything holds still (nothing is mixed, nothing moves on) until unpaused.
    void setPaused(bool paused);

    // The music, held where it stands until moveMusic() gives it to a stream.
    void setMusic(std::unique_ptr<MusicStream> music, int volume);
    void clearMusic();
    void setMusicVolume(int volume);
    Stream musicOn() const;
    // From now on `to` mixes the music (None: nobody, it holds still). What the stream it
    // leaves has already handed to its device still plays, so the music goes on from there
    // and `to` gives silence first for as long as that lasts.
    void moveMusic(Stream to, Clock::time_point now);
    // Where the music is heard now, in seconds from its start (tests and benchmarks).
    double musicSeconds(Clock::time_point now) const;

    // A device's thread: the next `frames` samples of `stream`.
    void mix(Stream stream, std::int16_t* out, int frames, Clock::time_point now);

private:
    struct Sound {
        int id;
        std::shared_ptr<const Pcm> pcm;
        size_t at;
        int volume;
        bool loop;
    };
    // Samples the stream mixing the music has produced and not yet played, by the clock.
    std::int64_t queuedLocked(Clock::time_point now) const;

    mutable std::mutex lock_;
    std::vector<Sound> sounds_;
    bool paused_ = false;
    std::unique_ptr<MusicStream> music_;
    int musicVolume_ = 0;
    Stream musicOn_ = Stream::None;
    // Silence still to give before the music (what the stream it left still plays).
    std::int64_t lead_ = 0;
    // The stream mixing the music since its first buffer of it: when, and how much.
    bool clockStarted_ = false;
    Clock::time_point firstAt_{};
    std::int64_t produced_ = 0;
    // Until when a stream the music left still plays it.
    Clock::time_point tailUntil_{};
    std::vector<std::int32_t> acc_;
    std::vector<std::int16_t> scratch_;
};

}  // namespace tr
