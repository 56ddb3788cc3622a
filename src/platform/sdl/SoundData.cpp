/*
 * Reads WAV and Ogg Vorbis files, telling them apart by their first bytes. decodeSound() gathers a
 * whole file and passes it through convertAll() in one go, while MusicStream::open() builds a
 * reader that keeps its file open. Such a reader must get through start(), which ends in
 * setFormat(), before read() or seek() has a length and a converter to work with. From then on
 * read() pulls native frames through readNative(), by way of an SDL audio stream when the format
 * differs, and a 0 from there sends it back to the start with seekNative(0).
 */
#include "platform/sdl/SoundData.h"

#include <SDL.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tr {

namespace {

// Any SDL sample format at any rate and channel count, whole, to the mix format.
bool convertAll(const Uint8* data, size_t bytes, SDL_AudioFormat format, int channels, int rate,
                std::vector<std::int16_t>& out, std::string* error) {
    // Already in the mix format: a plain copy will do. Halving the byte count drops an odd last
    // byte.
    if (format == AUDIO_S16SYS && channels == 1 && rate == kMixRate) {
        out.resize(bytes / 2);
        std::memcpy(out.data(), data, out.size() * 2);
        return true;
    }
    // Whole, with SDL's one-shot converter (its stream keeps the last few hundred samples
    // of a resampled sound back even after a flush).
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, format, static_cast<Uint8>(channels), rate, AUDIO_S16SYS, 1, kMixRate) < 0) {
        if (error) *error = SDL_GetError();
        return false;
    }
    // SDL converts in place, and the data may grow on the way, so the buffer needs len_mult times
    // the input size, not just the input size.
    std::vector<Uint8> work(bytes * static_cast<size_t>(cvt.len_mult));
    std::memcpy(work.data(), data, bytes);
    cvt.buf = work.data();
    cvt.len = static_cast<int>(bytes);
    if (SDL_ConvertAudio(&cvt) != 0) {
        if (error) *error = SDL_GetError();
        return false;
    }
    // len_cvt is the size in bytes after conversion, two to a sample; the rest of the work buffer
    // is scratch space.
    out.resize(static_cast<size_t>(cvt.len_cvt) / 2);
    std::memcpy(out.data(), work.data(), out.size() * 2);
    return true;
}

// Goes by the content, not the file's extension. A file that is missing or shorter than four bytes
// counts as not Ogg, so the WAV path gets it and gives the reason for the failure.
bool isOgg(const std::string& file) {
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return false;
    char magic[4] = {};
    const bool ogg = std::fread(magic, 1, 4, f) == 4 && std::memcmp(magic, "OggS", 4) == 0;
    std::fclose(f);
    return ogg;
}

const char* vorbisError(int code) {
    switch (code) {
    case OV_ENOTVORBIS: return "not Vorbis data";
    case OV_EBADHEADER: return "a broken Vorbis header";
    case OV_EVERSION: return "an unknown Vorbis version";
    case OV_EREAD: return "a read error";
    default: return "not readable as Ogg Vorbis";
    }
}

class VorbisMusic : public MusicStream {
public:
    ~VorbisMusic() override {
        if (open_) ov_clear(&vf_);
    }
    bool start(const std::string& file, std::string* error) {
        if (int rc = ov_fopen(file.c_str(), &vf_); rc != 0) {
            if (error) *error = vorbisError(rc);
            return false;
        }
        // Set before the checks below, so the destructor clears the decoder even when start()
        // fails further on.
        open_ = true;
        const vorbis_info* info = ov_info(&vf_, -1);
        if (!info) {
            if (error) *error = "no Vorbis stream";
            return false;
        }
        channels_ = info->channels;
        // The total is negative when the stream cannot be measured; it is passed on as 0, which
        // setFormat() refuses.
        const ogg_int64_t total = ov_pcm_total(&vf_, -1);
        return setFormat(info->channels, static_cast<int>(info->rate), total > 0 ? total : 0, error);
    }

protected:
    // ov_read() counts in bytes and may give less than it was asked for, so it is called until the
    // buffer is full: 2048 stereo frames are 8192 bytes. The end of the file or an error stops the
    // loop, and what was read so far is returned in frames.
    int readNative(std::int16_t* out, int frames) override {
        const int want = frames * channels_ * 2;
        int got = 0;
        while (got < want) {
            int section = 0;
            const long n = ov_read(&vf_, reinterpret_cast<char*>(out) + got, want - got, SDL_BYTEORDER == SDL_BIG_ENDIAN,
                                   2, 1, &section);
            if (n == OV_HOLE) continue;  // a gap in the data: go on after it
            if (n <= 0) break;
            got += static_cast<int>(n);
        }
        return got / (channels_ * 2);
    }
    bool seekNative(std::int64_t frame) override { return ov_pcm_seek(&vf_, frame) == 0; }

private:
    OggVorbis_File vf_{};
    bool open_ = false;
    int channels_ = 1;
};

// PCM WAV read from the file as it plays (SDL reads WAVs only whole).
class WavMusic : public MusicStream {
public:
    ~WavMusic() override {
        if (f_) std::fclose(f_);
    }
    bool start(const std::string& file, std::string* error) {
        auto no = [&](const char* why) {
            if (error) *error = why;
            return false;
        };
        // Every failing return below may leave the file open; the destructor closes it.
        f_ = std::fopen(file.c_str(), "rb");
        if (!f_) return no("cannot open the file");
        unsigned char head[12];
        if (std::fread(head, 1, 12, f_) != 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
            return no("not a WAV file");
        int channels = 0, rate = 0, bits = 0, format = 0;
        for (;;) {
            unsigned char chunk[8];
            if (std::fread(chunk, 1, 8, f_) != 8) return no("no sound data in the WAV file");
            // Sizes are little-endian. The top byte is widened to unsigned first, since shifting
            // it as an int could run into the sign bit.
            const std::uint32_t size = chunk[4] | chunk[5] << 8 | chunk[6] << 16 | static_cast<std::uint32_t>(chunk[7]) << 24;
            if (std::memcmp(chunk, "fmt ", 4) == 0) {
                unsigned char fmt[16];
                if (size < 16 || std::fread(fmt, 1, 16, f_) != 16) return no("a broken WAV format chunk");
                format = fmt[0] | fmt[1] << 8;
                channels = fmt[2] | fmt[3] << 8;
                rate = static_cast<int>(fmt[4] | fmt[5] << 8 | fmt[6] << 16 | static_cast<std::uint32_t>(fmt[7]) << 24);
                bits = fmt[14] | fmt[15] << 8;
                // Skips what the chunk holds beyond the 16 bytes read, plus the pad byte that
                // follows an odd size: 18 skips 2, and 17 skips 1 + 1.
                if (std::fseek(f_, static_cast<long>(size - 16 + (size & 1)), SEEK_CUR) != 0) return no("a broken WAV file");
            } else if (std::memcmp(chunk, "data", 4) == 0) {
                if (channels == 0) return no("sound data before its format in the WAV file");
                // The file now stands at the first sample, where readNative() goes on from. Seeks
                // are counted from this offset.
                dataStart_ = std::ftell(f_);
                dataBytes_ = size;
                break;
            } else if (std::fseek(f_, static_cast<long>(size + (size & 1)), SEEK_CUR) != 0) {
                return no("a broken WAV file");
            }
        }
        // 1: PCM; 0xFFFE: PCM described at length. Anything else (ADPCM, float) only as a sound.
        if ((format != 1 && format != 0xFFFE) || bits != 16 || channels < 1 || channels > 8)
            return no("only 16-bit PCM WAV files play as music");
        channels_ = channels;
        // A frame is one 16-bit sample for each channel: 88200 bytes of stereo are 22050 frames.
        return setFormat(channels, rate, dataBytes_ / (2 * channels), error);
    }

protected:
    int readNative(std::int16_t* out, int frames) override {
        const std::int64_t frameBytes = 2 * channels_;
        // Reading stops at the end of the data chunk, so chunks stored after it are not played as
        // sound.
        const std::int64_t left = (dataBytes_ - read_) / frameBytes;
        const int n = static_cast<int>(std::min<std::int64_t>(frames, left));
        if (n <= 0) return 0;
        const size_t got = std::fread(out, static_cast<size_t>(frameBytes), static_cast<size_t>(n), f_);
        // Counts only what really came. If the file ends before its stated data size, fread()
        // gives 0 and the caller goes round to the start as at a normal end.
        read_ += static_cast<std::int64_t>(got) * frameBytes;
        if (SDL_BYTEORDER == SDL_BIG_ENDIAN)
            for (size_t i = 0; i < got * static_cast<size_t>(channels_); ++i) out[i] = static_cast<std::int16_t>(SDL_Swap16(out[i]));
        return static_cast<int>(got);
    }
    bool seekNative(std::int64_t frame) override {
        // read_ has to move together with the file position, because readNative() works out from
        // it how much is left. A frame past the end lands on the end.
        read_ = std::min<std::int64_t>(frame * 2 * channels_, dataBytes_);
        return std::fseek(f_, static_cast<long>(dataStart_ + read_), SEEK_SET) == 0;
    }

private:
    FILE* f_ = nullptr;
    long dataStart_ = 0;
    std::int64_t dataBytes_ = 0, read_ = 0;
    int channels_ = 1;
};

}  // namespace

std::shared_ptr<const Pcm> decodeSound(const std::string& file, std::string* error) {
    auto pcm = std::make_shared<Pcm>();
    if (isOgg(file)) {
        OggVorbis_File vf;
        if (int rc = ov_fopen(file.c_str(), &vf); rc != 0) {
            if (error) *error = vorbisError(rc);
            return nullptr;
        }
        const vorbis_info* info = ov_info(&vf, -1);
        std::vector<Uint8> bytes;
        char buf[8192];
        int section = 0;
        // Without stream info the loop does not run at all. A gap is stepped over; any other error
        // ends the decoding, and the samples gathered before it are still used.
        for (long n; info && (n = ov_read(&vf, buf, sizeof buf, SDL_BYTEORDER == SDL_BIG_ENDIAN, 2, 1, &section)) != 0;) {
            if (n == OV_HOLE) continue;
            if (n < 0) break;
            bytes.insert(bytes.end(), buf, buf + n);
        }
        const bool ok = info && !bytes.empty() &&
                        convertAll(bytes.data(), bytes.size(), AUDIO_S16SYS, info->channels, static_cast<int>(info->rate),
                                   pcm->samples, error);
        if (!info && error) *error = "no Vorbis stream";
        else if (bytes.empty() && error) *error = "no samples in the file";
        // Only now, because info points into vf and convertAll() above still needed it.
        ov_clear(&vf);
        return ok ? pcm : nullptr;
    }
    SDL_AudioSpec spec{};
    Uint8* data = nullptr;
    Uint32 bytes = 0;
    if (!SDL_LoadWAV(file.c_str(), &spec, &data, &bytes)) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    // convertAll() copies the samples out, so SDL's buffer can be freed whether or not it
    // succeeded.
    const bool ok = convertAll(data, bytes, spec.format, spec.channels, spec.freq, pcm->samples, error);
    SDL_FreeWAV(data);
    return ok ? pcm : nullptr;
}

std::unique_ptr<MusicStream> MusicStream::open(const std::string& file, std::string* error) {
    if (isOgg(file)) {
        auto m = std::make_unique<VorbisMusic>();
        if (!m->start(file, error)) return nullptr;
        return m;
    }
    auto m = std::make_unique<WavMusic>();
    if (!m->start(file, error)) return nullptr;
    return m;
}

bool MusicStream::setFormat(int channels, int rate, std::int64_t nativeFrames, std::string* error) {
    if (channels < 1 || rate <= 0) {
        if (error) *error = "a sound format with no samples";
        return false;
    }
    channels_ = channels, rate_ = rate;
    // The length is kept in mix samples: 88200 frames at 44100 Hz become 44100. It is at least 1
    // because read() and seek() take remainders by it.
    length_ = std::max<std::int64_t>(1, nativeFrames * kMixRate / rate);
    if (nativeFrames <= 0) {
        if (error) *error = "no samples in the file";
        return false;
    }
    // With no converter, read() lets the file's samples go straight into the caller's buffer.
    if (channels != 1 || rate != kMixRate) {
        SDL_AudioStream* s = SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(channels), rate, AUDIO_S16SYS, 1, kMixRate);
        if (!s) {
            if (error) *error = SDL_GetError();
            return false;
        }
        // Held as void with its own deleter, so the header needs no SDL types.
        converter_ = std::shared_ptr<void>(s, [](void* p) { SDL_FreeAudioStream(static_cast<SDL_AudioStream*>(p)); });
    }
    return true;
}

// Hands out what the converter has ready and feeds it 2048 native frames whenever it runs dry. It
// is neither flushed nor cleared when the file goes round, so the end of the music runs into its
// start without a break in the resampling.
int MusicStream::convertInto(std::int16_t* out, int frames) {
    auto* s = static_cast<SDL_AudioStream*>(converter_.get());
    int done = 0;
    int emptyRounds = 0;
    while (done < frames) {
        const int have = SDL_AudioStreamAvailable(s) / 2;
        if (have > 0) {
            const int got = SDL_AudioStreamGet(s, out + done, std::min(have, frames - done) * 2);
            if (got <= 0) break;
            done += got / 2;
            continue;
        }
        native_.resize(static_cast<size_t>(2048 * channels_));
        int n = readNative(native_.data(), 2048);
        if (n == 0) {
            // The end: round to the start, once per pass with nothing read (an empty file).
            if (++emptyRounds > 1 || !seekNative(0)) break;
            continue;
        }
        // Only empty reads in a row count, so music shorter than the request can go round as often
        // as needed.
        emptyRounds = 0;
        if (SDL_AudioStreamPut(s, native_.data(), n * channels_ * 2) != 0) break;
    }
    return done;
}

int MusicStream::read(std::int16_t* out, int frames) {
    int done = 0;
    if (converter_) {
        done = convertInto(out, frames);
    } else {
        int emptyRounds = 0;
        while (done < frames) {
            const int n = readNative(out + done, frames - done);
            if (n == 0) {
                if (++emptyRounds > 1 || !seekNative(0)) break;
                continue;
            }
            emptyRounds = 0;
            done += n;
        }
    }
    // Counted in mix samples, whatever the file's rate. With a length of 100, 30 samples read from
    // 90 leave it at 20.
    position_ = (position_ + done) % length_;
    return done;
}

void MusicStream::seek(std::int64_t frame) {
    // The remainder keeps the sign, so a negative place counts back from the end: -5 in a length
    // of 100 becomes 95.
    frame %= length_;
    if (frame < 0) frame += length_;
    // The converter may still hold samples from the old place, which would be heard before the new
    // ones.
    if (converter_) SDL_AudioStreamClear(static_cast<SDL_AudioStream*>(converter_.get()));
    // Back from mix samples to the file's own frames: 22050 becomes 44100 at 44100 Hz. The
    // position changes only if the file really moved.
    if (seekNative(frame * rate_ / kMixRate)) position_ = frame;
}

}  // namespace tr
