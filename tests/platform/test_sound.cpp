// The desktop's sound: decoding, the mixer and its two output streams, on stand-in outputs
// (where time and the devices are the test's) and on SDL's dummy driver.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/Log.h"
#include "platform/sdl/SdlAudio.h"
#include "platform/sdl/SoundData.h"
#include "platform/sdl/SoundMixer.h"
#include "support/TempDir.h"

namespace tr {
namespace {

using Stream = SoundMixer::Stream;
using Clock = SoundMixer::Clock;

// A WAV of 16-bit samples (interleaved when channels > 1).
std::string sndWav(const test::TempDir& dir, const std::string& name, int rate, int channels,
                   const std::vector<std::int16_t>& samples, int bits = 16) {
    const std::string file = dir.file(name);
    std::ofstream f(file, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const std::uint32_t bytes = static_cast<std::uint32_t>(samples.size() * bits / 8);
    f.write("RIFF", 4), u32(36 + bytes), f.write("WAVE", 4);
    f.write("fmt ", 4), u32(16), u16(1), u16(static_cast<std::uint16_t>(channels)), u32(rate),
        u32(static_cast<std::uint32_t>(rate * channels * bits / 8)), u16(static_cast<std::uint16_t>(channels * bits / 8)),
        u16(static_cast<std::uint16_t>(bits));
    f.write("data", 4), u32(bytes);
    if (bits == 16) {
        f.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(bytes));
    } else {
        for (std::int16_t s : samples) f.put(static_cast<char>((s >> 8) + 128));
    }
    return file;
}

// Sample i is i: a place in the music can be read from what is heard.
std::vector<std::int16_t> sndRamp(int n) {
    std::vector<std::int16_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<std::int16_t>(i);
    return v;
}

std::shared_ptr<const Pcm> sndPcm(std::vector<std::int16_t> samples) {
    auto p = std::make_shared<Pcm>();
    p->samples = std::move(samples);
    return p;
}

std::vector<std::int16_t> sndMix(SoundMixer& m, Stream s, int frames, Clock::time_point at) {
    std::vector<std::int16_t> out(static_cast<size_t>(frames), 99);
    m.mix(s, out.data(), frames, at);
    return out;
}

Clock::duration sndFrames(double frames) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frames / kMixRate));
}

TEST(SoundMixer, SoundsAddUpAtTheirVolumesAndEndedOnesGo) {
    SoundMixer m;
    const auto t = Clock::now();
    m.addSound(1, sndPcm({1000, 1000}), SoundMixer::kFull, false);
    m.addSound(2, sndPcm({3000, 3000, 3000, 3000}), SoundMixer::kFull / 2, false);
    m.addSound(3, sndPcm({1, 2, 3}), SoundMixer::kFull, true);
    EXPECT_EQ(sndMix(m, Stream::Short, 7, t), (std::vector<std::int16_t>{2501, 2502, 1503, 1501, 2, 3, 1}));
    EXPECT_FALSE(m.soundPlaying(1));
    EXPECT_FALSE(m.soundPlaying(2));
    EXPECT_TRUE(m.soundPlaying(3)) << "a loop goes round";
    EXPECT_EQ(m.soundsLeft(), std::numeric_limits<double>::infinity());
    // The long stream never mixes sounds; a paused mixer holds them where they are.
    EXPECT_EQ(sndMix(m, Stream::Long, 2, t), (std::vector<std::int16_t>{0, 0}));
    m.setPaused(true);
    EXPECT_EQ(sndMix(m, Stream::Short, 2, t), (std::vector<std::int16_t>{0, 0}));
    m.setPaused(false);
    EXPECT_EQ(sndMix(m, Stream::Short, 2, t), (std::vector<std::int16_t>{2, 3}));
    m.stopSound(3);
    m.addSound(4, sndPcm({30000, -30000}), SoundMixer::kFull, false);
    m.addSound(5, sndPcm({30000, -30000}), SoundMixer::kFull, false);
    EXPECT_NEAR(m.soundsLeft(), 2.0 / kMixRate, 1e-9);
    EXPECT_EQ(sndMix(m, Stream::Short, 3, t), (std::vector<std::int16_t>{32767, -32768, 0})) << "clipped, not wrapped";
    EXPECT_FALSE(m.anySound());
    // One sound more than the mixer holds takes the oldest one's place.
    for (int i = 0; i < static_cast<int>(SoundMixer::kMaxSounds) + 1; ++i) m.addSound(10 + i, sndPcm({1}), 1, true);
    EXPECT_FALSE(m.soundPlaying(10));
    EXPECT_TRUE(m.soundPlaying(11));
}

// The stream the music leaves still plays what it handed to its device: the next one gives
// that much silence first, so the music is heard once, in order, with no gap.
TEST(SoundMixer, TheMusicGoesOnAfterWhatTheStreamItLeftStillPlays) {
    test::TempDir dir("tr-snd-");
    std::string err;
    auto music = MusicStream::open(sndWav(dir, "ramp.wav", kMixRate, 1, sndRamp(5000)), &err);
    ASSERT_TRUE(music) << err;
    SoundMixer m;
    m.setMusic(std::move(music), SoundMixer::kFull);
    const auto t0 = Clock::now();
    EXPECT_EQ(sndMix(m, Stream::Short, 3, t0), (std::vector<std::int16_t>{0, 0, 0})) << "held until given to a stream";
    m.moveMusic(Stream::Short, t0);
    auto first = sndMix(m, Stream::Short, 100, t0);
    EXPECT_EQ(first.front(), 0);
    EXPECT_EQ(first.back(), 99);
    // 40 of the 100 have been heard when the music moves: 60 are still to come from the
    // short stream.
    const auto t1 = t0 + sndFrames(40.5);
    EXPECT_NEAR(m.musicSeconds(t1), 40.0 / kMixRate, 1.5 / kMixRate);
    m.moveMusic(Stream::Long, t1);
    EXPECT_EQ(sndMix(m, Stream::Short, 4, t1), (std::vector<std::int16_t>(4, 0))) << "the short stream let it go";
    auto next = sndMix(m, Stream::Long, 200, t1);
    for (int i = 0; i < 59; ++i) ASSERT_EQ(next[static_cast<size_t>(i)], 0) << i;
    const auto start = std::find_if(next.begin(), next.end(), [](std::int16_t s) { return s != 0; }) - next.begin();
    EXPECT_NEAR(static_cast<double>(start), 60, 1);
    EXPECT_EQ(next[static_cast<size_t>(start)], 100) << "from where the short stream stopped";
    // Half the volume halves every sample; a muted music holds still.
    m.setMusicVolume(SoundMixer::kFull / 2);
    auto half = sndMix(m, Stream::Long, 2, t1 + sndFrames(200));
    const int at = next.back() + 1;
    EXPECT_EQ(half, (std::vector<std::int16_t>{static_cast<std::int16_t>(at / 2), static_cast<std::int16_t>((at + 1) / 2)}));
    m.setMusicVolume(0);
    EXPECT_EQ(sndMix(m, Stream::Long, 2, t1 + sndFrames(202)), (std::vector<std::int16_t>{0, 0}));
    m.setMusicVolume(SoundMixer::kFull);
    EXPECT_EQ(sndMix(m, Stream::Long, 1, t1 + sndFrames(204)).front(), at + 2);
}

TEST(SoundData, SoundsAndMusicComeInTheMixFormatWhateverTheirs) {
    test::TempDir dir("tr-snd-");
    std::string err;
    // A mono WAV in the mix format is taken as it is.
    auto same = decodeSound(sndWav(dir, "same.wav", kMixRate, 1, {5, -5, 7}), &err);
    ASSERT_TRUE(same) << err;
    EXPECT_EQ(same->samples, (std::vector<std::int16_t>{5, -5, 7}));
    // Stereo at twice the rate: half as many mono samples, the channels averaged.
    std::vector<std::int16_t> stereo;
    for (int i = 0; i < 4410; ++i) stereo.insert(stereo.end(), {1000, 3000});
    auto converted = decodeSound(sndWav(dir, "stereo.wav", 2 * kMixRate, 2, stereo), &err);
    ASSERT_TRUE(converted) << err;
    EXPECT_NEAR(static_cast<double>(converted->samples.size()), 2205, 4);
    EXPECT_NEAR(converted->samples[1000], 2000, 8);
    // Music in another format plays at the mix rate too, round and round.
    auto music = MusicStream::open(sndWav(dir, "music.wav", 2 * kMixRate, 2, stereo), &err);
    ASSERT_TRUE(music) << err;
    EXPECT_EQ(music->length(), 2205);
    std::vector<std::int16_t> buf(5000);
    EXPECT_EQ(music->read(buf.data(), 5000), 5000);
    EXPECT_EQ(music->position(), 5000 % 2205);
    EXPECT_NEAR(buf[4000], 2000, 8);

    struct Broken {
        const char* what;
        std::string file;
    };
    const std::string text = dir.file("text.wav");
    std::ofstream(text) << "not a sound at all";
    const Broken broken[] = {
        {"a missing file", dir.file("missing.wav")},
        {"text", text},
        {"an 8-bit WAV as music", sndWav(dir, "eight.wav", kMixRate, 1, {0, 256, 512}, 8)},
    };
    for (const Broken& b : broken) {
        std::string why;
        EXPECT_FALSE(MusicStream::open(b.file, &why)) << b.what;
        EXPECT_FALSE(why.empty()) << b.what;
    }
    EXPECT_FALSE(decodeSound(dir.file("missing.wav"), &err));
    EXPECT_FALSE(decodeSound(text, &err));
    // The 8-bit one is still a sound: decoded whole, SDL reads every PCM it knows.
    auto eight = decodeSound(dir.file("eight.wav"), &err);
    ASSERT_TRUE(eight) << err;
    EXPECT_EQ(eight->samples.size(), 3u);
}

// The game's own music: Ogg Vorbis in the mix format, decoded a buffer at a time.
TEST(SoundData, TheGamesMusicStreamsAndSeeks) {
    const std::string song = TR_BINARY_DIR "/assets/sound/bgm.ogg";
    if (!std::filesystem::exists(song)) GTEST_SKIP() << "no built music";
    std::string err;
    auto a = MusicStream::open(song, &err);
    auto b = MusicStream::open(song, &err);
    ASSERT_TRUE(a && b) << err;
    EXPECT_GT(a->length(), 60 * kMixRate);
    std::vector<std::int16_t> run(30000), after(1000);
    a->read(run.data(), 30000);
    b->seek(29000);
    b->read(after.data(), 1000);
    EXPECT_TRUE(std::equal(after.begin(), after.end(), run.begin() + 29000)) << "a seek lands on the very sample";
    // Past the end it goes round to the start.
    a->seek(a->length() - 10);
    std::vector<std::int16_t> wrap(20);
    a->read(wrap.data(), 20);
    EXPECT_TRUE(std::equal(wrap.begin() + 10, wrap.end(), run.begin()));
    EXPECT_EQ(a->position(), 10);
    auto pcm = decodeSound(song, &err);
    ASSERT_TRUE(pcm) << err;
    EXPECT_EQ(static_cast<std::int64_t>(pcm->samples.size()), a->length());
}

// Devices that are the test's: which streams are open, and the mixing done by hand.
class FakeOutputs : public AudioOutputs {
public:
    explicit FakeOutputs(bool twoDevices) : two_(twoDevices) {}
    bool start(std::string*) override { return true; }
    bool open(Stream s, int frames, std::shared_ptr<SoundMixer> mixer, std::string* error) override {
        ++opens;
        if (!two_ && (open_[0] || open_[1])) {
            if (error) *error = "Audio device already open";
            return false;
        }
        open_[s == Stream::Long] = true;
        frames_[s == Stream::Long] = frames;
        mixer_ = std::move(mixer);
        return true;
    }
    void close(Stream s) override { open_[s == Stream::Long] = false; }
    bool isOpen(Stream s) const override { return open_[s == Stream::Long]; }
    void finishCloses() override {}
    std::vector<std::int16_t> pull(Stream s, int frames, Clock::time_point at) {
        std::vector<std::int16_t> out(static_cast<size_t>(frames));
        mixer_->mix(s, out.data(), frames, at);
        return out;
    }
    int framesOf(Stream s) const { return frames_[s == Stream::Long]; }
    int opens = 0;

private:
    bool two_;
    bool open_[2] = {false, false};
    int frames_[2] = {0, 0};
    std::shared_ptr<SoundMixer> mixer_;
};

Clock::time_point gSndNow;
Clock::time_point sndNow() { return gSndNow; }
void sndWait(double seconds) { gSndNow += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)); }

struct SndSetup {
    test::TempDir dir{"tr-snd-"};
    AudioClip music, flip;
    FakeOutputs* out = nullptr;
    std::unique_ptr<SdlAudio> audio;
    explicit SndSetup(bool twoDevices) {
        music.name = "bgm", music.file = sndWav(dir, "bgm.wav", kMixRate, 1, sndRamp(20000));
        flip.name = "flip", flip.file = sndWav(dir, "flip.wav", kMixRate, 1, std::vector<std::int16_t>(2205, 500));
        auto fake = std::make_unique<FakeOutputs>(twoDevices);
        out = fake.get();
        gSndNow = Clock::now();
        audio = std::make_unique<SdlAudio>(std::move(fake), false);
        audio->setClock(&sndNow);
    }
};

TEST(SdlAudio, AtRestTheMusicPlaysFromTheLongStreamAlone) {
    SndSetup s(true);
    SdlAudio& a = *s.audio;
    const int m = a.play(s.music, 1, true);
    EXPECT_EQ(a.status().music, Stream::Short) << "a new music starts where changes are heard at once";
    EXPECT_EQ(s.out->framesOf(Stream::Short), SdlAudio::kShortFrames);
    sndWait(1);
    EXPECT_NEAR(a.idle(), SdlAudio::kQuietSeconds - 1, 1e-6) << "asks to be woken when the quiet time is up";
    EXPECT_EQ(a.status().music, Stream::Short);
    sndWait(SdlAudio::kQuietSeconds);
    a.idle();
    auto st = a.status();
    EXPECT_EQ(st.music, Stream::Long);
    EXPECT_TRUE(st.longOpen);
    EXPECT_FALSE(st.shortOpen) << "nothing else to play: only the long stream is left";
    EXPECT_EQ(s.out->framesOf(Stream::Long), SdlAudio::kLongFrames);

    // A tap's sound opens the short stream at once, and the music comes back to it: a
    // change to it (the fade at a game's end) is then heard within a buffer.
    const int v = a.play(s.flip, 1, false);
    st = a.status();
    EXPECT_TRUE(st.shortOpen);
    EXPECT_EQ(st.music, Stream::Short);
    EXPECT_FALSE(st.longOpen);
    EXPECT_TRUE(a.playing(v));
    EXPECT_EQ(s.out->pull(Stream::Short, 8, sndNow())[0], 500) << "the sound is heard in the first buffer";
    sndWait(SdlAudio::kQuietSeconds + 0.1);
    a.idle();
    EXPECT_EQ(a.status().music, Stream::Short) << "the sound has not been played out yet";
    s.out->pull(Stream::Short, 4000, sndNow());
    EXPECT_FALSE(a.playing(v));
    a.idle();
    EXPECT_EQ(a.status().music, Stream::Long);

    // Muted at rest: nothing is open; heard again, from the short stream.
    a.setVolume(m, 0);
    EXPECT_EQ(a.status().music, Stream::None);
    EXPECT_FALSE(a.status().longOpen);
    a.idle();
    EXPECT_TRUE(a.resting());
    EXPECT_TRUE(a.playing(m)) << "muted music still counts as playing";
    a.setVolume(m, 0.5f);
    EXPECT_EQ(a.status().music, Stream::Short);
    EXPECT_EQ(a.status().musicVolume, SoundMixer::kFull / 2);
    // A volume change while on the long stream moves the music to the short one.
    sndWait(SdlAudio::kQuietSeconds + 0.1);
    a.idle();
    ASSERT_EQ(a.status().music, Stream::Long);
    a.setVolume(m, 0.6f);
    EXPECT_EQ(a.status().music, Stream::Short);
    EXPECT_FALSE(a.status().longOpen);

    // In the background everything holds still and closes; back, the music plays again.
    a.setPaused(true);
    a.idle();
    EXPECT_TRUE(a.resting());
    a.setPaused(false);
    EXPECT_EQ(a.status().music, Stream::Short);
    a.stop(m);
    EXPECT_FALSE(a.playing(m));
    a.idle();
    EXPECT_TRUE(a.resting());
    EXPECT_EQ(a.events().back(), "stop bgm");
}

TEST(SdlAudio, ADriverOfOneDeviceKeepsTheMusicWithTheSounds) {
    SndSetup s(false);
    SdlAudio& a = *s.audio;
    LogCapture log;
    a.play(s.music, 1, true);
    sndWait(SdlAudio::kQuietSeconds + 0.1);
    a.idle();
    auto st = a.status();
    EXPECT_TRUE(st.oneStream);
    EXPECT_EQ(st.music, Stream::Short);
    EXPECT_TRUE(st.shortOpen);
    const int opens = s.out->opens;
    sndWait(SdlAudio::kQuietSeconds + 0.1);
    EXPECT_EQ(a.idle(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(s.out->opens, opens) << "not asked again";
    EXPECT_EQ(log.lines.size(), 1u);
    // A sound plays beside the music on the one stream.
    a.play(s.flip, 1, false);
    EXPECT_EQ(s.out->pull(Stream::Short, 2, sndNow())[0], 500);
}

Clock::time_point sndLater() { return Clock::now() + std::chrono::seconds(10); }

struct SndDriver {
    explicit SndDriver(const char* name) {
        const char* old = std::getenv("SDL_AUDIODRIVER");
        saved_ = old ? old : "";
        had_ = old != nullptr;
        setenv("SDL_AUDIODRIVER", name, 1);
    }
    ~SndDriver() {
        if (had_) setenv("SDL_AUDIODRIVER", saved_.c_str(), 1);
        else unsetenv("SDL_AUDIODRIVER");
    }

private:
    std::string saved_;
    bool had_ = false;
};

TEST(SdlAudio, WithoutADeviceEverythingIsSilentAndSaidOnce) {
    SndDriver driver("no-such-driver");
    LogCapture log;
    {
        SdlAudio audio;
        EXPECT_FALSE(audio.open());
        AudioClip clip;
        clip.name = "sound/flip";
        clip.file = "/nonexistent.wav";
        int v = audio.play(clip, 0.5f, false);
        EXPECT_GE(v, 0);
        EXPECT_FALSE(audio.playing(v)) << "a one-shot ends at once";
        int loop = audio.play(clip, 1, true);
        EXPECT_TRUE(audio.playing(loop));
        audio.setVolume(loop, 0.25f);
        audio.stop(loop);
        EXPECT_FALSE(audio.playing(loop));
        EXPECT_EQ(audio.events(), (std::vector<std::string>{"play sound/flip 0.50", "play sound/flip 1.00",
                                                          "volume sound/flip 0.25", "stop sound/flip"}));
    }
    int lines = 0;
    for (auto& l : log.lines) lines += l.rfind("audio: ", 0) == 0;
    EXPECT_EQ(lines, 1);
}

TEST(SdlAudio, OnTheDummyDriverPlaysStopsAndRests) {
    SndDriver driver("dummy");
    test::TempDir dir("tr-snd-");
    SdlAudio audio;
    if (!audio.open()) GTEST_SKIP() << "no dummy audio driver here";
    AudioClip beep, song;
    beep.name = "beep", beep.file = sndWav(dir, "beep.wav", kMixRate, 1, std::vector<std::int16_t>(100, 300));
    song.name = "song", song.file = sndWav(dir, "song.wav", kMixRate, 1, sndRamp(2 * kMixRate));
    // A looping clip is music, decoded as it plays; other sounds (a second loop while the
    // music plays) are decoded once and kept.
    int music = audio.play(song, 1, true);
    ASSERT_GE(music, 0);
    EXPECT_TRUE(audio.playing(music));
    EXPECT_FALSE(song.backend) << "music is not decoded whole";
    EXPECT_TRUE(audio.status().shortOpen);
    int v = audio.play(beep, 1, true);
    EXPECT_TRUE(audio.playing(v));
    EXPECT_TRUE(beep.backend) << "decoded once and kept";
    audio.stop(music);
    EXPECT_FALSE(audio.playing(music));
    EXPECT_TRUE(audio.playing(v)) << "stopping the music leaves the sounds";
    audio.stop(v);
    audio.idle();
    EXPECT_TRUE(audio.resting()) << "nothing to hear: closed";

    // Muted music holds still and goes on from where it stood.
    music = audio.play(song, 1, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double at = audio.status().musicSeconds;
    EXPECT_GT(at, 0.1);
    audio.setVolume(music, 0);
    audio.idle();
    EXPECT_TRUE(audio.resting());
    EXPECT_TRUE(audio.playing(music));
    audio.setVolume(music, 0.5f);
    EXPECT_TRUE(audio.status().shortOpen);
    const double again = audio.status().musicSeconds;
    EXPECT_GE(again, at - 0.1) << "the music goes on where it stood";
    EXPECT_LT(again, at + 1.0);
    // The dummy driver opens one device: after the quiet time the music stays on the short
    // stream.
    audio.setClock(&sndLater);
    audio.idle();
    audio.setClock(&Clock::now);
    auto st = audio.status();
    EXPECT_TRUE(st.oneStream);
    EXPECT_EQ(st.music, Stream::Short);
    EXPECT_FALSE(st.longOpen);
    // A one-shot wakes a resting device.
    audio.setVolume(music, 0);
    audio.idle();
    ASSERT_TRUE(audio.resting());
    v = audio.play(beep, 1, false);
    EXPECT_FALSE(audio.resting()) << "a sound wakes it";
    audio.setPaused(true);
    audio.idle();
    EXPECT_TRUE(audio.resting()) << "paused in the background";
    audio.setPaused(false);
    audio.stop(music);

    // Many more sounds than the mixer holds: the voices stay bounded.
    music = audio.play(beep, 1, true);
    for (int i = 0; i < 300; ++i) audio.play(beep, 1, false);
    EXPECT_LE(audio.voicesHeld(), VoiceTable::kKept + 1);
    audio.stop(music);
    EXPECT_FALSE(audio.playing(music));
    EXPECT_EQ(audio.events().back(), "stop beep");

    AudioClip broken;
    broken.name = "broken";
    broken.file = dir.file("missing.wav");
    EXPECT_EQ(audio.play(broken, 1, false), -1);
}

// Held back for the window's first frame: nothing opens until start(), then the music
// asked for meanwhile plays.
TEST(SdlAudio, OpenedLaterStartsTheMusicAskedForMeanwhile) {
    const std::string file = TR_BINARY_DIR "/assets/sound/bgm.ogg";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "no built music";
    SndDriver driver("dummy");
    SdlAudio audio(true);
    AudioClip music;
    music.name = "music", music.file = file;
    const int m = audio.play(music, 1, true);
    EXPECT_TRUE(audio.playing(m));
    EXPECT_TRUE(audio.resting()) << "nothing opened before start()";
    audio.start();
    EXPECT_TRUE(audio.status().shortOpen);
    EXPECT_EQ(audio.status().music, Stream::Short);
    EXPECT_TRUE(audio.playing(m));
    audio.stop(m);
    EXPECT_FALSE(audio.playing(m));
}

}  // namespace
}  // namespace tr
