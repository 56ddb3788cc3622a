/*
 * Plays clips through the audio service, with at most one voice per AudioSource, known by a number
 * that is -1 while there is none. SilentAudio is a backend that makes no sound: it writes calls as
 * text events and keeps its voices in a VoiceTable, from which it can still answer whether one is
 * playing.
 */
#include "platform/Audio.h"

#include <algorithm>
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

// playCount rises even without a clip. A voice still held is stopped first, or its number would be
// lost and a loop could no longer be stopped from here.
void AudioSource::play() {
    ++playCount;
    if (!clip) return;
    if (voice_ >= 0) backend().stop(voice_);
    voice_ = backend().play(*clip, volume, loop);
}

void AudioSource::stop() {
    if (voice_ < 0) return;
    backend().stop(voice_);
    // Clearing the number makes a second stop() do nothing, as when OnDisable and OnDestroy both
    // run.
    voice_ = -1;
}

bool AudioSource::isPlaying() const {
    return voice_ >= 0 && backend().playing(voice_);
}

void AudioSource::setVolume(float v) {
    volume = v;
    if (voice_ >= 0) backend().setVolume(voice_, v);
}

int VoiceTable::add(std::string name, bool loop) {
    const int id = next_;
    // Numbers start over at 0, not below, because a negative one means no voice.
    next_ = next_ == INT_MAX ? 0 : next_ + 1;
    voices_.push_back({id, {std::move(name), loop, true}});
    if (voices_.size() > kKept) {
        // The oldest that is not a loop still on.
        auto old = std::find_if(voices_.begin(), voices_.end(), [](auto& v) { return !(v.second.loop && v.second.on); });
        // Loops still on are spared, since playing() must find them; if all entries are such
        // loops, nothing is dropped and the table grows past kKept.
        if (old != voices_.end()) voices_.erase(old);
    }
    return id;
}

VoiceTable::Voice* VoiceTable::find(int id) {
    if (id < 0) return nullptr;
    // Newest first: the voice asked about is nearly always a recent one.
    for (auto it = voices_.rbegin(); it != voices_.rend(); ++it)
        if (it->first == id) return &it->second;
    return nullptr;
}

const VoiceTable::Voice* VoiceTable::find(int id) const { return const_cast<VoiceTable*>(this)->find(id); }

int SilentAudio::play(const AudioClip& clip, float volume, bool loop) {
    appendBounded(events, "play " + clip.name + " " + fmt(volume));
    return voices_.add(clip.name, loop);
}

void SilentAudio::stop(int voice) {
    VoiceTable::Voice* v = voices_.find(voice);
    if (!v) return;
    v->on = false;
    appendBounded(events, "stop " + v->name);
}

// A silent one-shot ends at once; a loop plays until stopped.
bool SilentAudio::playing(int voice) const {
    const VoiceTable::Voice* v = voices_.find(voice);
    return v && v->on && v->loop;
}

// The volume goes into the event text, 0.6 as "0.60", and is not kept.
void SilentAudio::setVolume(int voice, float volume) {
    if (const VoiceTable::Voice* v = voices_.find(voice)) appendBounded(events, "volume " + v->name + " " + fmt(volume));
}

void SilentAudio::setPaused(bool paused) { appendBounded(events, std::string(paused ? "pause" : "resume")); }

}  // namespace tr
