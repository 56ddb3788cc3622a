/*
 * Plays looping music and one-shot sounds through one mixer shared by two output streams, and
 * moves the music between them as activity comes and goes. Playing, changing the volume and
 * pausing restart the quiet time and may bring the music to the short stream; idle() has to be
 * called again after the wait it returns, since it alone hands the music to the long stream and
 * closes an unused short one. Closed devices pass through a job queue to a separate thread, which
 * shares only CloserState with the outputs.
 */
#include "platform/sdl/SdlAudio.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

#include "platform/Log.h"
#include "platform/Recorders.h"

namespace tr {

namespace {

// The wait idle() returns when time alone will bring nothing to do; any real wait is smaller in
// std::min.
constexpr double kNever = std::numeric_limits<double>::infinity();

// Clamping comes first, so a volume outside 0 to 1 gives 0 or kFull; the added half rounds to the
// nearest step, where the cast alone would turn 12.6 into 12.
int mixVolume(float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * SoundMixer::kFull + 0.5f); }

std::string fmt(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

// SDL's devices. Closing one waits for two of its buffers to drain (3 s for the long
// stream), so devices are closed on a thread of their own; the caller goes on at once.
class SdlOutputs : public AudioOutputs {
public:
    ~SdlOutputs() override {
        close(Stream::Short);
        close(Stream::Long);
        std::unique_lock l(state_->lock);
        // Read under the lock, since the closer thread changes it as closes finish.
        const bool longClosing = state_->longClosing;
        state_->quit = true;
        state_->wake.notify_all();
        l.unlock();
        // The thread starts with the first close, so without one no device is left to wait for.
        if (!closer_.joinable()) {
            if (startedSystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return;
        }
        if (longClosing) {
            // Not waited for: the window is gone and the game is ending. The long stream's
            // device plays out and closes, or ends with the process; the audio system stays
            // up for it.
            closer_.detach();
            return;
        }
        // Only short closes can be left here. The join must come before the audio system stops,
        // because the thread may still be in SDL_CloseAudioDevice.
        closer_.join();
        if (startedSystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool start(std::string* error) override {
        // When the audio system is already running, startedSystem_ stays false and the destructor
        // leaves it up.
        if (SDL_WasInit(SDL_INIT_AUDIO)) return true;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            if (error) *error = SDL_GetError();
            return false;
        }
        startedSystem_ = true;
        return true;
    }

    bool open(Stream s, int frames, std::shared_ptr<SoundMixer> mixer, std::string* error) override {
        if (isOpen(s)) return true;
        auto feed = std::make_unique<Feed>();
        feed->mixer = std::move(mixer);
        feed->stream = s;
        SDL_AudioSpec want{};
        want.freq = kMixRate;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        // The field is 16 bits wide: the 32768 of kLongFrames fits, while 65536 would wrap to 0.
        want.samples = static_cast<Uint16>(frames);
        want.callback = &SdlOutputs::fill;
        want.userdata = feed.get();
        SDL_AudioSpec got{};
        // SDL converts to whatever the device takes: the callback always gets this format.
        const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
        if (id == 0) {
            if (error) *error = SDL_GetError();
            return false;
        }
        // Moving the unique_ptr leaves the Feed at its address, so the userdata pointer SDL holds
        // stays valid.
        Slot& slot = slots_[index(s)];
        slot.id = id;
        slot.feed = std::move(feed);
        // SDL opens a device paused; the callback starts running from here.
        SDL_PauseAudioDevice(id, 0);
        return true;
    }

    void close(Stream s) override {
        Slot& slot = slots_[index(s)];
        if (slot.id == 0) return;
        slot.feed->stopped = true;  // a buffer asked for before the close begins is silence
        std::lock_guard l(state_->lock);
        // The feed travels with the job, because the callback may use it until the device is
        // closed.
        state_->jobs.push_back({slot.id, std::move(slot.feed), s == Stream::Long});
        if (s == Stream::Long) state_->longClosing = true;
        // From now on isOpen() is false, and the slot can take a new device while the old one
        // still drains.
        slot.id = 0;
        // The thread holds its own reference to the state, so the state outlives this object when
        // the destructor detaches the thread.
        if (!closer_.joinable()) closer_ = std::thread([state = state_] { runCloser(*state); });
        state_->wake.notify_all();
    }

    bool isOpen(Stream s) const override { return slots_[index(s)].id != 0; }

    void finishCloses() override {
        std::unique_lock l(state_->lock);
        // A job leaves the queue before its device is closed, so an empty queue alone would end
        // the wait too early; busy covers that gap.
        state_->idle.wait(l, [&] { return state_->jobs.empty() && !state_->busy; });
    }

private:
    struct Feed {
        std::shared_ptr<SoundMixer> mixer;
        Stream stream = Stream::None;
        // Set by the thread that closes the stream and read in the audio callback, hence atomic.
        std::atomic<bool> stopped{false};
    };
    struct Slot {
        SDL_AudioDeviceID id = 0;
        std::unique_ptr<Feed> feed;
    };
    struct Job {
        SDL_AudioDeviceID id;
        std::unique_ptr<Feed> feed;
        bool isLong;
    };
    struct CloserState {
        std::mutex lock;
        std::condition_variable wake, idle;
        std::deque<Job> jobs;
        bool busy = false, quit = false, longClosing = false;
    };

    // Every value but Long shares slot 0.
    static size_t index(Stream s) { return s == Stream::Long ? 1 : 0; }

    // SDL gives the length in bytes and a mono 16-bit sample takes two: a buffer of 1024 samples
    // arrives as 2048 bytes, so len / 2 is 1024.
    static void fill(void* user, Uint8* bytes, int len) {
        auto* feed = static_cast<Feed*>(user);
        auto* out = reinterpret_cast<std::int16_t*>(bytes);
        if (feed->stopped) {
            std::fill(out, out + len / 2, std::int16_t{0});
            return;
        }
        feed->mixer->mix(feed->stream, out, len / 2, SoundMixer::Clock::now());
    }

    static void runCloser(CloserState& st) {
        std::unique_lock l(st.lock);
        for (;;) {
            st.wake.wait(l, [&] { return !st.jobs.empty() || st.quit; });
            // An empty queue gets past the wait only when quit is set, so jobs queued before the
            // end are still closed.
            if (st.jobs.empty()) return;
            Job job = std::move(st.jobs.front());
            st.jobs.pop_front();
            st.busy = true;
            // The close is slow; without the lock held, close() can queue another job meanwhile.
            l.unlock();
            SDL_CloseAudioDevice(job.id);
            // Freed only after the device is closed, when the callback can no longer run.
            job.feed.reset();
            l.lock();
            st.busy = false;
            // Another long close may have been queued meanwhile, so the flag is worked out from
            // the queue and not simply cleared.
            if (job.isLong) st.longClosing = std::any_of(st.jobs.begin(), st.jobs.end(), [](const Job& j) { return j.isLong; });
            st.idle.notify_all();
        }
    }

    Slot slots_[2];
    std::shared_ptr<CloserState> state_ = std::make_shared<CloserState>();
    std::thread closer_;
    bool startedSystem_ = false;
};

}  // namespace

std::unique_ptr<AudioOutputs> sdlAudioOutputs() { return std::make_unique<SdlOutputs>(); }

SdlAudio::SdlAudio(bool openLater) : SdlAudio(sdlAudioOutputs(), openLater) {}

SdlAudio::SdlAudio(std::unique_ptr<AudioOutputs> outputs, bool openLater)
    : out_(std::move(outputs)), mixer_(std::make_shared<SoundMixer>()) {
    quietSince_ = now_();
    if (openLater) {
        // As if at rest until start(): the music asked for is remembered, not decoded.
        open_ = true, held_ = true;
        return;
    }
    std::string err;
    // On failure open_ stays false and the voice calls go to silent_. The same failure in start()
    // sets lost_ instead, since voices handed out by then live in voices_.
    if (!out_->start(&err)) {
        logLine("audio: no audio device, sound is off (" + err + ")");
        return;
    }
    open_ = true;
}

SdlAudio::~SdlAudio() {
    // A feed waiting on the closer thread can keep the mixer alive after this object, so the music
    // is taken out of it first.
    mixer_->clearMusic();
    out_.reset();
}

void SdlAudio::start() {
    if (!held_) return;
    held_ = false;
    std::string err;
    if (!out_->start(&err)) {
        logLine("audio: no audio device, sound is off (" + err + ")");
        lost_ = true;
        return;
    }
    // play() kept only the file and the volume while held back; the volume is the latest one set.
    if (musicVoice_ >= 0) {
        auto music = MusicStream::open(musicFile_, &err);
        if (!music) {
            logLine("audio: cannot stream " + musicFile_ + ": " + err);
            return;
        }
        mixer_->setMusic(std::move(music), musicVolume_);
        noteActivity();
        placeMusic(true);
    }
}

// The volume is tested after rounding, so one too small for the first step counts as unheard and
// needs no device.
bool SdlAudio::heard() const { return musicVoice_ >= 0 && musicVolume_ > 0 && !paused_; }

bool SdlAudio::openShort() {
    if (out_->isOpen(Stream::Short)) return true;
    // A driver of one device refuses a second while the last one is still closing.
    if (!out_->isOpen(Stream::Long)) out_->finishCloses();
    std::string err;
    if (out_->open(Stream::Short, kShortFrames, mixer_, &err)) return true;
    logLine("audio: no audio device, sound is off (" + err + ")");
    // Nothing clears this again, and the callers test it before coming here, so the failure is
    // logged once.
    lost_ = true;
    return false;
}

// Unheard music leaves both streams; music on no stream, or just changed on the long one, goes to
// the short one; otherwise it stays. The move to the long stream is made by idle() only.
void SdlAudio::placeMusic(bool changed) {
    if (!open_ || held_ || lost_) return;
    const Stream on = mixer_->musicOn();
    const auto now = now_();
    if (!heard()) {
        mixer_->moveMusic(Stream::None, now);
    } else if (on == Stream::None || (changed && on == Stream::Long)) {
        // Heard from the short stream, which follows a change within a buffer.
        if (openShort()) mixer_->moveMusic(Stream::Short, now);
    }
    // Checked again after the move: if the short device did not open, the music is still on the
    // long stream, which then stays open.
    if (on == Stream::Long && mixer_->musicOn() != Stream::Long) out_->close(Stream::Long);
}

int SdlAudio::play(const AudioClip& clip, float volume, bool loop) {
    if (!open_) return silent_.play(clip, volume, loop);
    appendBounded(events_, "play " + clip.name + " " + fmt(volume));
    // A looping clip is music (while no music plays): decoded as it plays, never whole.
    if (loop && musicVoice_ < 0) {
        std::unique_ptr<MusicStream> music;
        // The file is opened before a voice is added, so a failure returns -1 and leaves no voice
        // behind. While held back, start() opens it later.
        if (!held_) {
            std::string err;
            music = MusicStream::open(clip.file, &err);
            if (!music) {
                logLine("audio: cannot stream " + clip.file + ": " + err);
                return -1;
            }
        }
        musicVoice_ = voices_.add(clip.name, true);
        musicFile_ = clip.file;
        musicVolume_ = mixVolume(volume);
        if (music) mixer_->setMusic(std::move(music), musicVolume_);
        noteActivity();
        placeMusic(true);
        return musicVoice_;
    }
    if (held_ || lost_) return voices_.add(clip.name, loop);  // as silent: a one-shot ends at once
    if (!clip.backend) {
        std::string err;
        auto pcm = decodeSound(clip.file, &err);
        if (!pcm) {
            logLine("audio: cannot load " + clip.file + ": " + err);
            // An empty holder, so that a broken file is reported once.
            clip.backend = std::shared_ptr<void>(nullptr, [](void*) {});
            return -1;
        }
        // The holder is a pointer to plain void, so const is cast off here and put back when the
        // sound is read.
        clip.backend = std::const_pointer_cast<Pcm>(pcm);
    }
    auto pcm = std::static_pointer_cast<const Pcm>(clip.backend);
    if (!pcm) return -1;
    const int voice = voices_.add(clip.name, loop);
    mixer_->addSound(voice, std::move(pcm), mixVolume(volume), loop);
    noteActivity();
    // While paused the sound is only added to the mixer; setPaused(false) opens the short stream
    // for it.
    if (!paused_ && openShort()) {
        // A sound means more may follow soon: the music comes back within a buffer's reach.
        if (mixer_->musicOn() == Stream::Long) placeMusic(true);
    }
    return voice;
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
        // Read before the music is cleared, as clearing can change the answer.
        const Stream on = mixer_->musicOn();
        mixer_->clearMusic();
        if (on == Stream::Long) out_->close(Stream::Long);
        musicVoice_ = -1;
        musicFile_.clear();
        return;
    }
    mixer_->stopSound(voice);
}

bool SdlAudio::playing(int voice) const {
    if (!open_) return silent_.playing(voice);
    const VoiceTable::Voice* v = voices_.find(voice);
    if (!v || !v->on) return false;
    // The music plays until stopped, also while muted or held back.
    if (voice == musicVoice_) return true;
    // With nothing mixed, a loop counts as playing until stopped and a one-shot as already over.
    if (held_ || lost_) return v->loop;
    return mixer_->soundPlaying(voice);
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
        const int before = musicVolume_;
        musicVolume_ = mixVolume(volume);
        mixer_->setMusicVolume(musicVolume_);
        // Compared after rounding: setting 0.5 twice neither restarts the quiet time nor pulls the
        // music off the long stream.
        if (musicVolume_ != before) noteActivity();
        placeMusic(musicVolume_ != before);
        return;
    }
    mixer_->setSoundVolume(voice, mixVolume(volume));
}

void SdlAudio::setPaused(bool paused) {
    if (!open_) {
        silent_.setPaused(paused);
        return;
    }
    appendBounded(events_, std::string(paused ? "pause" : "resume"));
    paused_ = paused;
    mixer_->setPaused(paused);
    if (held_ || lost_) return;
    // idle() may have closed the short device during the pause while sounds were still unfinished.
    if (!paused && mixer_->anySound()) openShort();
    noteActivity();
    placeMusic(false);
}

double SdlAudio::idle() {
    if (!open_ || held_ || lost_) return kNever;
    const auto now = now_();
    double wait = kNever;
    if (mixer_->musicOn() == Stream::Short && heard() && !oneStream_) {
        const double quiet = std::chrono::duration<double>(now - quietSince_).count();
        if (quiet < kQuietSeconds) {
            // With the last activity 1.2 s ago, the next look is due in 3.0 - 1.2 = 1.8 s.
            wait = kQuietSeconds - quiet;
        } else if (mixer_->anySound()) {
            // The margin puts the next call just after the last sound's end: 0.4 s left gives a
            // wait of 0.45 s.
            wait = mixer_->soundsLeft() + 0.05;
        } else {
            std::string err;
            // The short device is still open here, so this succeeds only where the driver allows
            // two. A refusal sets oneStream_, and the long stream is not tried again.
            if (out_->open(Stream::Long, kLongFrames, mixer_, &err)) {
                mixer_->moveMusic(Stream::Long, now);
            } else {
                oneStream_ = true;
                logLine("audio: the driver opens one device at a time (" + err + "): the music stays with the sounds");
            }
        }
    }
    // The short stream with nothing to play closes; a sound still playing is waited for.
    if (out_->isOpen(Stream::Short) && mixer_->musicOn() != Stream::Short) {
        // This also runs right after a move to the long stream, so the short one can close in the
        // same call. Paused sounds need no device.
        if (paused_ || !mixer_->anySound()) out_->close(Stream::Short);
        else wait = std::min(wait, mixer_->soundsLeft() + 0.05);
    }
    return wait;
}

// A device still draining on the closer thread does not count as open.
bool SdlAudio::resting() const { return !out_->isOpen(Stream::Short) && !out_->isOpen(Stream::Long); }

SdlAudio::Status SdlAudio::status() const {
    Status s;
    s.shortOpen = out_->isOpen(Stream::Short);
    s.longOpen = out_->isOpen(Stream::Long);
    s.music = mixer_->musicOn();
    s.oneStream = oneStream_;
    s.musicSeconds = mixer_->musicSeconds(now_());
    s.musicVolume = musicVolume_;
    return s;
}

}  // namespace tr
