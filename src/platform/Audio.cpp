#include "platform/Audio.h"

#include <cstdio>

#include "platform/Recorders.h"
#include "platform/Reflect.h"
#include "platform/Services.h"

namespace tr {

TR_COMPONENT(AudioSource) {
    c.field("clip", &AudioSource::clip);
    c.field("volume", &AudioSource::volume);
    c.field("loop", &AudioSource::loop);
    c.field("playOnAwake", &AudioSource::playOnAwake);
}

namespace {
AudioSystem& backend() { return *services().audio; }
std::string fmt(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}
}  // namespace

void AudioSource::Awake() {
    if (playOnAwake) play();
}

void AudioSource::OnDisable() { stop(); }
void AudioSource::OnDestroy() { stop(); }

void AudioSource::play() {
    ++playCount;
    if (!clip) return;
    if (voice_ >= 0) backend().stop(voice_);
    voice_ = backend().play(*clip, volume, loop);
}

void AudioSource::stop() {
    if (voice_ < 0) return;
    backend().stop(voice_);
    voice_ = -1;
}

bool AudioSource::isPlaying() const {
    return voice_ >= 0 && backend().playing(voice_);
}

void AudioSource::setVolume(float v) {
    volume = v;
    if (voice_ >= 0) backend().setVolume(voice_, v);
}

int SilentAudio::play(const AudioClip& clip, float volume, bool loop) {
    appendBounded(events, "play " + clip.name + " " + fmt(volume));
    voices_.push_back({clip.name, loop, true});
    return static_cast<int>(voices_.size()) - 1;
}

void SilentAudio::stop(int voice) {
    if (voice < 0 || voice >= static_cast<int>(voices_.size())) return;
    voices_[voice].on = false;
    appendBounded(events, "stop " + voices_[voice].name);
}

// A silent one-shot ends at once; a loop plays until stopped.
bool SilentAudio::playing(int voice) const {
    return voice >= 0 && voice < static_cast<int>(voices_.size()) && voices_[voice].on && voices_[voice].loop;
}

void SilentAudio::setVolume(int voice, float volume) {
    if (voice < 0 || voice >= static_cast<int>(voices_.size())) return;
    appendBounded(events, "volume " + voices_[voice].name + " " + fmt(volume));
}

void SilentAudio::setPaused(bool paused) { appendBounded(events, std::string(paused ? "pause" : "resume")); }

}  // namespace tr
