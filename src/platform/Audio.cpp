#include "platform/Audio.h"

#include <cstdio>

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
AudioSystem* backend() { return services().audio; }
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
    if (auto* a = backend()) {
        if (voice_ >= 0) a->stop(voice_);
        voice_ = a->play(*clip, volume, loop);
    }
}

void AudioSource::stop() {
    if (voice_ < 0) return;
    if (auto* a = backend()) a->stop(voice_);
    voice_ = -1;
}

bool AudioSource::isPlaying() const {
    auto* a = backend();
    return voice_ >= 0 && a && a->playing(voice_);
}

void AudioSource::setVolume(float v) {
    volume = v;
    if (voice_ >= 0)
        if (auto* a = backend()) a->setVolume(voice_, v);
}

int SilentAudio::play(const AudioClip& clip, float volume, bool loop) {
    events.push_back("play " + clip.name + " " + fmt(volume));
    voices_.push_back({clip.name, loop, true});
    return static_cast<int>(voices_.size()) - 1;
}

void SilentAudio::stop(int voice) {
    if (voice < 0 || voice >= static_cast<int>(voices_.size())) return;
    voices_[voice].on = false;
    events.push_back("stop " + voices_[voice].name);
}

// A silent one-shot ends at once; a loop plays until stopped.
bool SilentAudio::playing(int voice) const {
    return voice >= 0 && voice < static_cast<int>(voices_.size()) && voices_[voice].on && voices_[voice].loop;
}

void SilentAudio::setVolume(int voice, float volume) {
    if (voice < 0 || voice >= static_cast<int>(voices_.size())) return;
    events.push_back("volume " + voices_[voice].name + " " + fmt(volume));
}

}  // namespace tr
