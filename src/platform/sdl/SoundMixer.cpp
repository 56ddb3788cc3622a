/*
 * Adds the playing sounds and the music into one buffer per mix() call, under a lock shared with
 * the calls that change what plays. A sound carries its own read place and is dropped once it runs
 * out. Music goes out only on the stream named by moveMusic(), and a clock started at its first
 * buffer there sets the samples produced against the time gone by. The difference tells
 * moveMusic() how long the old stream will still be heard, and musicSeconds() how far the read
 * position is ahead of the ear.
 */
#include "platform/sdl/SoundMixer.h"

#include <algorithm>
#include <cmath>

namespace tr {

namespace {
std::int64_t framesIn(SoundMixer::Clock::duration d) {
    return static_cast<std::int64_t>(std::chrono::duration<double>(d).count() * kMixRate);
}
}  // namespace

void SoundMixer::addSound(int id, std::shared_ptr<const Pcm> pcm, int volume, bool loop) {
    std::lock_guard l(lock_);
    if (sounds_.size() >= kMaxSounds) sounds_.erase(sounds_.begin());
    sounds_.push_back({id, std::move(pcm), 0, std::clamp(volume, 0, kFull), loop});
}

void SoundMixer::stopSound(int id) {
    std::lock_guard l(lock_);
    std::erase_if(sounds_, [&](const Sound& s) { return s.id == id; });
}

bool SoundMixer::soundPlaying(int id) const {
    std::lock_guard l(lock_);
    return std::any_of(sounds_.begin(), sounds_.end(), [&](const Sound& s) { return s.id == id; });
}

void SoundMixer::setSoundVolume(int id, int volume) {
    std::lock_guard l(lock_);
    for (Sound& s : sounds_)
        if (s.id == id) s.volume = std::clamp(volume, 0, kFull);
}

bool SoundMixer::anySound() const {
    std::lock_guard l(lock_);
    return !sounds_.empty();
}

double SoundMixer::soundsLeft() const {
    std::lock_guard l(lock_);
    double left = 0;
    for (const Sound& s : sounds_) {
        if (s.loop) return std::numeric_limits<double>::infinity();
        // The sizes are unsigned, so the read place is capped at the end before subtracting.
        left = std::max(left, static_cast<double>(s.pcm->samples.size() - std::min(s.at, s.pcm->samples.size())) / kMixRate);
    }
    return left;
}

void SoundMixer::setPaused(bool paused) {
    std::lock_guard l(lock_);
    paused_ = paused;
}

void SoundMixer::setMusic(std::unique_ptr<MusicStream> music, int volume) {
    std::lock_guard l(lock_);
    music_ = std::move(music);
    musicVolume_ = std::clamp(volume, 0, kFull);
    musicOn_ = Stream::None;
    clockStarted_ = false;
    lead_ = 0;
}

void SoundMixer::clearMusic() {
    // Declared before the lock, so it is destroyed after the unlock: closing the music's file does
    // not keep mix() waiting.
    std::unique_ptr<MusicStream> gone;
    std::lock_guard l(lock_);
    gone = std::move(music_);
    musicOn_ = Stream::None;
    clockStarted_ = false;
}

void SoundMixer::setMusicVolume(int volume) {
    std::lock_guard l(lock_);
    musicVolume_ = std::clamp(volume, 0, kFull);
}

SoundMixer::Stream SoundMixer::musicOn() const {
    std::lock_guard l(lock_);
    return musicOn_;
}

// The caller must hold the lock, which cannot be taken twice. With 4096 samples produced and 100
// ms gone by, 2205 have been played and 1891 are queued.
std::int64_t SoundMixer::queuedLocked(Clock::time_point now) const {
    if (musicOn_ == Stream::None || !clockStarted_) return 0;
    return std::clamp<std::int64_t>(produced_ - framesIn(now - firstAt_), 0, produced_);
}

void SoundMixer::moveMusic(Stream to, Clock::time_point now) {
    std::lock_guard l(lock_);
    if (to == musicOn_) return;
    if (const std::int64_t q = queuedLocked(now); q > 0) {
        const auto end = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                   static_cast<double>(q) / kMixRate));
        // A tail from an earlier move may last longer than this one, so the later end counts.
        tailUntil_ = std::max(tailUntil_, end);
    }
    musicOn_ = to;
    // The new stream's clock starts at its first buffer of music, not at the move.
    clockStarted_ = false;
    produced_ = 0;
    lead_ = 0;
}

double SoundMixer::musicSeconds(Clock::time_point now) const {
    std::lock_guard l(lock_);
    if (!music_) return 0;
    std::int64_t behind = queuedLocked(now);
    if (musicOn_ == Stream::None || !clockStarted_) behind = std::max<std::int64_t>(0, framesIn(tailUntil_ - now));
    const std::int64_t len = music_->length();
    // The music may have gone round since the sample now heard: position 100, 300 behind, in a
    // length of 1000 gives 800.
    const std::int64_t at = ((music_->position() - behind) % len + len) % len;
    return static_cast<double>(at) / kMixRate;
}

void SoundMixer::mix(Stream stream, std::int16_t* out, int frames, Clock::time_point now) {
    std::lock_guard l(lock_);
    // Sums are kept in 32 bits, as several loud sounds together go past the 16-bit range; they are
    // clamped once at the end.
    acc_.assign(static_cast<size_t>(frames), 0);
    if (!paused_) {
        if (stream == Stream::Short) {
            for (Sound& s : sounds_) {
                const std::vector<std::int16_t>& pcm = s.pcm->samples;
                int i = 0;
                // A loop may go round several times in one buffer: 100 samples fill 256 as 100,
                // 100 and 56. An empty sound is kept out, since as a loop it would never advance.
                while (i < frames && !pcm.empty()) {
                    const int take = static_cast<int>(std::min<size_t>(static_cast<size_t>(frames - i), pcm.size() - s.at));
                    for (int k = 0; k < take; ++k) acc_[i + k] += pcm[s.at + k] * s.volume / kFull;
                    s.at += take, i += take;
                    if (s.at < pcm.size()) continue;
                    if (!s.loop) break;
                    s.at = 0;
                }
            }
            std::erase_if(sounds_, [](const Sound& s) { return !s.loop && s.at >= s.pcm->samples.size(); });
        }
        // At volume 0 the music is not read either, so it keeps its place.
        if (musicOn_ == stream && music_ && musicVolume_ > 0) {
            if (!clockStarted_) {
                // What the stream the music left still plays comes first, as silence here.
                clockStarted_ = true;
                firstAt_ = now;
                produced_ = 0;
                lead_ = std::max<std::int64_t>(0, framesIn(tailUntil_ - now));
            }
            // The silence may span buffers: with a lead of 300 and 256 frames, the first buffer is
            // all silent and the second has 44 silent samples, then 212 of music.
            const int skip = static_cast<int>(std::min<std::int64_t>(lead_, frames));
            lead_ -= skip;
            scratch_.resize(static_cast<size_t>(frames - skip));
            const int got = music_->read(scratch_.data(), frames - skip);
            for (int k = 0; k < got; ++k) acc_[skip + k] += scratch_[k] * musicVolume_ / kFull;
            // Silent samples count too, since the device takes time to play them as well.
            produced_ += frames;
        }
    }
    for (int i = 0; i < frames; ++i) out[i] = static_cast<std::int16_t>(std::clamp(acc_[i], -32768, 32767));
}

}  // namespace tr
