// Sounds and music in the one format the game mixes in: 22050 Hz, mono, signed 16-bit (the
// format its sounds are made in, so nothing is resampled). A sound is decoded whole; the
// music is decoded as it plays. WAV (any PCM SDL reads) and Ogg Vorbis; other rates and
// channel counts are converted.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tr {

constexpr int kMixRate = 22050;

// A decoded sound.
struct Pcm {
    std::vector<std::int16_t> samples;
};

// Null (with the reason in `error`) when the file cannot be read as a sound.
std::shared_ptr<const Pcm> decodeSound(const std::string& file, std::string* error);

// A looping music decoded a little at a time, as it is mixed.
class MusicStream {
public:
    // Null (with the reason in `error`) when the file cannot be read.
    static std::unique_ptr<MusicStream> open(const std::string& file, std::string* error);
    virtual ~MusicStream() = default;
    // Writes `frames` samples, going round to the start at the end; fewer only when the
    // file cannot be read any more (the rest is left as it was).
    int read(std::int16_t* out, int frames);
    // Goes to `frame` samples from the start (wrapped into the length).
    void seek(std::int64_t frame);
    std::int64_t position() const { return position_; }
    // Samples in one round (at least 1).
    std::int64_t length() const { return length_; }

protected:
    // The file's own samples: interleaved signed 16-bit of `channels` at `rate`.
    virtual int readNative(std::int16_t* out, int frames) = 0;
    virtual bool seekNative(std::int64_t frame) = 0;
    // Sets up the conversion to the mix format once the file's format is known.
    bool setFormat(int channels, int rate, std::int64_t nativeFrames, std::string* error);

private:
    int convertInto(std::int16_t* out, int frames);
    int channels_ = 1, rate_ = kMixRate;
    std::int64_t length_ = 1, position_ = 0;
    // Only when the file is not in the mix format.
    std::shared_ptr<void> converter_;
    std::vector<std::int16_t> native_;
};

}  // namespace tr
