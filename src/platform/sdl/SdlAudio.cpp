#include "platform/sdl/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/Log.h"
#include "platform/Recorders.h"

namespace tr {

namespace {
constexpr int kChannels = 32;
constexpr int kRate = 22050;
int mixVolume(float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f); }
std::string fmt(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}
}  // namespace

SdlAudio::SdlAudio(bool openLater) {
    if (openLater) {
        // As closed at rest until start(): the music asked for is remembered, not streamed.
        open_ = true, resting_ = true, held_ = true;
        return;
    }
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            logLine(std::string("audio: no audio device, sound is off (") + SDL_GetError() + ")");
            return;
        }
        initedSubsystem_ = true;
    }
    if (!openMixer()) {
        logLine(std::string("audio: no audio device, sound is off (") + Mix_GetError() + ")");
        return;
    }
    open_ = true;
}

void SdlAudio::start() {
    if (!held_) return;
    held_ = false;
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            logLine(std::string("audio: no audio device, sound is off (") + SDL_GetError() + ")");
            lost_ = true;
            return;
        }
        initedSubsystem_ = true;
    }
    if (!openMixer()) {
        logLine(std::string("audio: no audio device, sound is off (") + Mix_GetError() + ")");
        lost_ = true;
        return;
    }
    resting_ = false;
    restoreMusic();
}

bool SdlAudio::openMixer() {
    // Always the same format, so decoded chunks stay valid across a close and reopen: the
    // one the game's sounds and music are made in (22050 Hz mono), so nothing is resampled
    // or mixed twice over. 1024 samples are 46 ms, as soon as a tap's sound needs to be
    // heard; the device's thread wakes once a buffer.
    if (Mix_OpenAudio(kRate, AUDIO_S16SYS, 1, 1024) != 0) return false;
    Mix_AllocateChannels(kChannels);
    channelVoice_.assign(kChannels, -1);
    return true;
}

void SdlAudio::rest() {
    if (music_) {
        const double at = Mix_GetMusicPosition(music_.get());
        musicPosition_ = at > 0 ? at : 0;
    }
    // Closing halts the music and frees the mixer's state: the stream is opened again on
    // waking rather than trusted across the close.
    Mix_HaltMusic();
    music_.reset();
    for (size_t c = 0; c < channelVoice_.size(); ++c)
        if (VoiceTable::Voice* v = voices_.find(channelVoice_[c])) v->on = false;
    Mix_HaltChannel(-1);
    channelVoice_.assign(kChannels, -1);
    Mix_CloseAudio();
    resting_ = true;
}

void SdlAudio::wake() {
    if (!resting_ || lost_ || held_) return;
    if (!openMixer()) {
        logLine(std::string("audio: the audio device did not open again, sound is off (") + Mix_GetError() + ")");
        lost_ = true;
        return;
    }
    resting_ = false;
    restoreMusic();
}

void SdlAudio::restoreMusic() {
    if (musicVoice_ < 0 || musicFile_.empty()) return;
    music_.reset(Mix_LoadMUS(musicFile_.c_str()));
    if (!music_ || Mix_FadeInMusicPos(music_.get(), -1, 0, musicPosition_) != 0) {
        logLine("audio: cannot stream " + musicFile_ + ": " + Mix_GetError());
        music_.reset();
        return;
    }
    Mix_VolumeMusic(musicVolume_);
    if (paused_ || musicMuted_) Mix_PauseMusic();
}

void SdlAudio::idle() {
    if (!open_ || resting_) return;
    const bool musicHeard = Mix_PlayingMusic() && !Mix_PausedMusic();
    if (!paused_ && (musicHeard || Mix_Playing(-1) > 0)) return;
    // A looping sound held in the background would be lost by closing.
    for (int c = 0; c < static_cast<int>(channelVoice_.size()); ++c)
        if (const VoiceTable::Voice* v = voices_.find(channelVoice_[c]); v && v->loop && v->on && Mix_Playing(c))
            return;
    rest();
}

void SdlAudio::updateMusic() {
    if (musicVoice_ < 0) return;
    if (paused_ || musicMuted_) {
        if (music_ && !resting_) Mix_PauseMusic();
    } else if (resting_) {
        wake();  // streams the music again, running
    } else if (music_) {
        Mix_ResumeMusic();
    }
}

SdlAudio::~SdlAudio() {
    if (open_ && !resting_) {
        Mix_HaltMusic();
        music_.reset();
        Mix_HaltChannel(-1);
        Mix_CloseAudio();
    }
    if (initedSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int SdlAudio::channelOf(int voice) const {
    if (voice < 0) return -1;
    for (size_t c = 0; c < channelVoice_.size(); ++c)
        if (channelVoice_[c] == voice) return static_cast<int>(c);
    return -1;
}

int SdlAudio::play(const AudioClip& clip, float volume, bool loop) {
    if (!open_) {
        int v = silent_.play(clip, volume, loop);
        return v;
    }
    appendBounded(events_, "play " + clip.name + " " + fmt(volume));
    wake();
    if (resting_) {
        // No device (yet, or any more): as silent, a one-shot ends at once and a loop plays
        // on; music is remembered, to start when the device opens.
        const int v = voices_.add(clip.name, loop);
        if (loop && held_) {
            if (VoiceTable::Voice* before = voices_.find(musicVoice_)) before->on = false;
            musicVoice_ = v, musicFile_ = clip.file, musicPosition_ = 0;
            musicVolume_ = mixVolume(volume);
            musicMuted_ = musicVolume_ == 0;
        }
        return v;
    }
    // A looping clip is music: streamed from its file, never decoded whole.
    if (loop && (musicVoice_ < 0 || !Mix_PlayingMusic())) {
        if (int v = playMusic(clip, volume); v >= 0) return v;
    }
    if (!clip.backend) {
        Mix_Chunk* chunk = Mix_LoadWAV(clip.file.c_str());
        if (!chunk) {
            logLine("audio: cannot load " + clip.file + ": " + Mix_GetError());
            // An empty holder, so that a broken file is reported once.
            clip.backend = std::shared_ptr<void>(nullptr, [](void*) {});
            return -1;
        }
        clip.backend = std::shared_ptr<void>(chunk, [](void* p) { Mix_FreeChunk(static_cast<Mix_Chunk*>(p)); });
    }
    auto* chunk = static_cast<Mix_Chunk*>(clip.backend.get());
    if (!chunk) return -1;
    int ch = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (ch < 0) {
        // Every channel busy: take the first one rather than drop the sound.
        Mix_HaltChannel(0);
        if (!channelVoice_.empty())
            if (VoiceTable::Voice* taken = voices_.find(channelVoice_[0])) taken->on = false;
        ch = Mix_PlayChannel(0, chunk, loop ? -1 : 0);
        if (ch < 0) return -1;
    }
    const int voice = voices_.add(clip.name, loop);
    if (ch >= static_cast<int>(channelVoice_.size())) channelVoice_.resize(ch + 1, -1);
    channelVoice_[ch] = voice;
    Mix_Volume(ch, mixVolume(volume));
    return voice;
}

int SdlAudio::playMusic(const AudioClip& clip, float volume) {
    Mix_HaltMusic();
    if (VoiceTable::Voice* before = voices_.find(musicVoice_)) before->on = false;
    music_.reset(Mix_LoadMUS(clip.file.c_str()));
    if (!music_ || Mix_PlayMusic(music_.get(), -1) != 0) {
        logLine("audio: cannot stream " + clip.file + ": " + Mix_GetError());
        music_.reset();
        musicVoice_ = -1;
        musicFile_.clear();
        return -1;
    }
    musicFile_ = clip.file;
    musicPosition_ = 0;
    musicVolume_ = mixVolume(volume);
    Mix_VolumeMusic(musicVolume_);
    musicMuted_ = musicVolume_ == 0;
    musicVoice_ = voices_.add(clip.name, true);
    updateMusic();
    return musicVoice_;
}

void SdlAudio::stop(int voice) {
    if (!open_) {
        silent_.stop(voice);
        return;
    }
    VoiceTable::Voice* v = voices_.find(voice);
    if (!v) return;
    v->on = false;
    appendBounded(events_, "stop " + v->name);
    if (voice == musicVoice_) {
        if (!resting_) Mix_HaltMusic();
        music_.reset();
        musicVoice_ = -1;
        musicFile_.clear();
        return;
    }
    if (resting_) return;
    int ch = channelOf(voice);
    if (ch < 0) return;
    Mix_HaltChannel(ch);
    channelVoice_[ch] = -1;
}

bool SdlAudio::playing(int voice) const {
    if (!open_) return silent_.playing(voice);
    if (resting_) {
        // Only a loop is held while closed (the muted or paused music).
        const VoiceTable::Voice* v = voices_.find(voice);
        return v && v->loop && v->on;
    }
    if (voice >= 0 && voice == musicVoice_) return Mix_PlayingMusic() != 0;
    int ch = channelOf(voice);
    return ch >= 0 && Mix_Playing(ch);
}

void SdlAudio::setVolume(int voice, float volume) {
    if (!open_) {
        silent_.setVolume(voice, volume);
        return;
    }
    const VoiceTable::Voice* v = voices_.find(voice);
    if (!v) return;
    appendBounded(events_, "volume " + v->name + " " + fmt(volume));
    if (voice == musicVoice_) {
        musicVolume_ = mixVolume(volume);
        musicMuted_ = musicVolume_ == 0;
        if (!resting_) Mix_VolumeMusic(musicVolume_);
        updateMusic();
        return;
    }
    int ch = resting_ ? -1 : channelOf(voice);
    if (ch >= 0) Mix_Volume(ch, mixVolume(volume));
}

void SdlAudio::setPaused(bool paused) {
    if (!open_) {
        silent_.setPaused(paused);
        return;
    }
    appendBounded(events_, std::string(paused ? "pause" : "resume"));
    // The music too: Mix_Pause leaves it running.
    paused_ = paused;
    // While closed nothing was held but the music, which updateMusic() wakes for.
    if (!resting_) {
        if (paused) Mix_Pause(-1);
        else Mix_Resume(-1);
    }
    updateMusic();
}

}  // namespace tr
