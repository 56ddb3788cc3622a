// Synthesises the game's sounds into 16-bit mono WAV files, so no recordings ship.
//   soundgen flip OUT.wav    short wooden "pop" for a placed or flipped stone
//   soundgen result OUT.wav  a small rising fanfare for the result screen
//   soundgen bgm OUT.wav     the seamless music loop (four 8-bar phrases over chords)
// Every voice is additive sines under an envelope; output is deterministic.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

using Buffer = std::vector<float>;

double midiHz(double m) { return 440.0 * std::pow(2.0, (m - 69.0) / 12.0); }

struct Partial {
  double ratio, amp, decay;  // frequency ratio, level, exponential decay time in s
};

// A struck voice: partials that die away on their own; `len` is only the cut-off.
void strike(Buffer& b, double t0, double hz, double amp, double len, const std::vector<Partial>& ps,
            double attack = 0.004, bool wrap = false) {
  const int n0 = static_cast<int>(t0 * kRate);
  const int n = static_cast<int>(len * kRate);
  const int size = static_cast<int>(b.size());
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    double v = 0;
    for (const auto& p : ps) v += p.amp * std::exp(-t / p.decay) * std::sin(2 * kPi * hz * p.ratio * t);
    double env = std::min(1.0, t / attack);
    const double tail = len - t;
    if (tail < 0.05) env *= tail / 0.05;
    int k = n0 + i;
    if (wrap) k %= size;
    if (k >= size) break;
    b[k] += static_cast<float>(amp * env * v);
  }
}

// A held voice: attack, sustain for `dur`, then release; gentle vibrato for the flute.
void hold(Buffer& b, double t0, double hz, double amp, double dur, double attack, double release,
          const std::vector<std::pair<double, double>>& harmonics, double vibrato, bool wrap,
          double detune = 0) {
  const int n0 = static_cast<int>(t0 * kRate);
  const int n = static_cast<int>((dur + release) * kRate);
  const int size = static_cast<int>(b.size());
  double phase[8] = {0};
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    double env = std::min(1.0, t / attack);
    if (t > dur) env *= std::max(0.0, 1.0 - (t - dur) / release);
    const double vib = 1.0 + vibrato * std::min(1.0, t / 0.4) * std::sin(2 * kPi * 5.0 * t);
    double v = 0;
    for (size_t h = 0; h < harmonics.size() && h < 8; ++h) {
      phase[h] += 2 * kPi * hz * harmonics[h].first * vib * (1.0 + detune) / kRate;
      v += harmonics[h].second * std::sin(phase[h]);
    }
    int k = n0 + i;
    if (wrap) k %= size;
    if (k >= size) break;
    b[k] += static_cast<float>(amp * env * v);
  }
}

const std::vector<Partial> kMarimba = {{1, 1.0, 0.55}, {3.93, 0.22, 0.09}, {2, 0.12, 0.25}, {9.2, 0.04, 0.03}};
const std::vector<Partial> kKalimba = {{1, 1.0, 0.9}, {2, 0.18, 0.35}, {5.4, 0.06, 0.05}};
const std::vector<Partial> kBell = {{1, 1.0, 1.2}, {2.76, 0.35, 0.5}, {5.4, 0.15, 0.25}, {8.93, 0.06, 0.12}};
const std::vector<std::pair<double, double>> kFlute = {{1, 1.0}, {2, 0.22}, {3, 0.07}};
const std::vector<std::pair<double, double>> kPad = {{1, 1.0}, {2, 0.12}};
const std::vector<std::pair<double, double>> kBass = {{1, 1.0}, {2, 0.25}, {3, 0.05}};

uint32_t gSeed = 12345;
double noise() {
  gSeed = gSeed * 1664525u + 1013904223u;
  return static_cast<double>(gSeed >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
}

// A soft shaker: high-passed noise burst.
void shaker(Buffer& b, double t0, double amp, bool wrap) {
  const int n0 = static_cast<int>(t0 * kRate);
  const int n = static_cast<int>(0.06 * kRate);
  const int size = static_cast<int>(b.size());
  double prev = 0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double x = noise();
    const double hp = x - prev;
    prev = x;
    const double env = std::min(1.0, t / 0.008) * std::exp(-t / 0.018);
    int k = n0 + i;
    if (wrap) k %= size;
    if (k >= size) break;
    b[k] += static_cast<float>(amp * env * hp * 0.5);
  }
}

bool writeWav(const std::string& path, Buffer b, double peak) {
  float mx = 1e-9f;
  for (float v : b) mx = std::max(mx, std::fabs(v));
  const double gain = peak / mx;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "soundgen: cannot write %s\n", path.c_str());
    return false;
  }
  const uint32_t dataBytes = static_cast<uint32_t>(b.size() * 2);
  auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
  auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
  std::fwrite("RIFF", 1, 4, f);
  u32(36 + dataBytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16(1);
  u32(kRate);
  u32(kRate * 2);
  u16(2);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(dataBytes);
  for (float v : b) {
    const double s = std::tanh(v * gain * 1.1) / std::tanh(1.1);  // soft ceiling, no clicks
    const int16_t q = static_cast<int16_t>(std::lround(std::clamp(s, -1.0, 1.0) * 32000.0));
    std::fwrite(&q, 2, 1, f);
  }
  return std::fclose(f) == 0;
}

Buffer makeFlip() {
  Buffer b(static_cast<size_t>(0.22 * kRate), 0.0f);
  // a hollow wooden knock with a short pitch drop, then a faint sparkle
  const int n = static_cast<int>(b.size());
  double ph = 0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double hz = 620.0 + 500.0 * std::exp(-t / 0.012);
    ph += 2 * kPi * hz / kRate;
    const double env = std::min(1.0, t / 0.002) * std::exp(-t / 0.035);
    b[i] += static_cast<float>(0.9 * env * (std::sin(ph) + 0.3 * std::sin(2.01 * ph)));
    if (i < kRate / 200) b[i] += static_cast<float>(0.25 * noise() * (1.0 - t * 200));
  }
  strike(b, 0.012, midiHz(96), 0.12, 0.2, kBell);
  return b;
}

Buffer makeResult() {
  Buffer b(static_cast<size_t>(2.4 * kRate), 0.0f);
  const double notes[] = {77, 81, 84, 89};  // F5 A5 C6 F6
  for (int i = 0; i < 4; ++i) {
    strike(b, i * 0.13, midiHz(notes[i]), 0.5, 1.6, kMarimba);
    strike(b, i * 0.13, midiHz(notes[i] + 12), 0.12, 1.4, kBell);
  }
  for (double m : {65.0, 69.0, 72.0, 77.0}) hold(b, 0.52, midiHz(m), 0.12, 1.0, 0.05, 0.8, kFlute, 0.004, false);
  strike(b, 0.52, midiHz(41), 0.5, 1.8, kKalimba);
  return b;
}

// ---- music -------------------------------------------------------------------------
// F major, 92 beats per minute, 4 beats a bar, 32 bars: phrases A, B, A', C.
struct Note {
  double deg;  // scale degree from F4 (0 = F4, 7 = F5); -100 = rest
  double beats;
};
constexpr double R = -100;

int degreeToMidi(double deg) {
  static const int offs[7] = {0, 2, 4, 5, 7, 9, 11};
  const int d = static_cast<int>(deg);
  const int oct = (d >= 0) ? d / 7 : -((-d + 6) / 7);
  const int idx = d - oct * 7;
  return 65 + 12 * oct + offs[idx];
}

Buffer makeBgm() {
  const double bpm = 92.0;
  const double beat = 60.0 / bpm;
  const int bars = 64;  // the 32-bar form twice, the second time re-orchestrated
  const double loopLen = bars * 4 * beat;
  Buffer b(static_cast<size_t>(loopLen * kRate), 0.0f);

  // chord roots (MIDI, bass octave) and triads, one per bar
  struct Chord { int root; int third; int fifth; };
  const Chord F{41, 45, 48}, C{36, 40, 43}, Dm{38, 41, 45}, Bb{34, 38, 41}, Am{33, 36, 40}, Gm{31, 34, 38};
  const Chord prog[32] = {F, C, Dm, Bb, F, C, Bb, C,     // A
                          Dm, Am, Bb, F, Gm, C, F, F,    // B
                          F, C, Dm, Bb, F, C, Bb, C,     // A'
                          Bb, C, Am, Dm, Gm, C, F, C};   // C

  const std::vector<Note> phraseA = {
      {2, 1}, {4, 1}, {7, 1.5}, {6, 0.5},  {4, 2}, {3, 0.5}, {4, 0.5}, {6, 1},
      {5, 1.5}, {4, 0.5}, {2, 1}, {5, 1},  {3, 3}, {R, 1},
      {2, 1}, {4, 1}, {7, 1}, {8, 1},      {9, 1.5}, {8, 0.5}, {6, 1}, {4, 1},
      {5, 1}, {3, 1}, {5, 1}, {7, 1},      {6, 2}, {4, 1}, {R, 1}};
  const std::vector<Note> phraseB = {
      {5, 1.5}, {7, 0.5}, {5, 1}, {2, 1},  {4, 1.5}, {2, 0.5}, {-1, 1}, {2, 1},
      {3, 1}, {5, 1}, {7, 1}, {5, 1},      {4, 3}, {R, 1},
      {1, 1}, {3, 1}, {5, 1.5}, {3, 0.5},  {4, 1}, {6, 1}, {8, 1.5}, {6, 0.5},
      {7, 2}, {4, 1}, {2, 1},              {0, 3}, {R, 1}};
  const std::vector<Note> phraseA2 = {
      {2, 1}, {4, 1}, {7, 1.5}, {6, 0.5},  {4, 2}, {3, 0.5}, {4, 0.5}, {6, 1},
      {5, 1.5}, {4, 0.5}, {2, 1}, {5, 1},  {3, 3}, {R, 1},
      {2, 0.5}, {4, 0.5}, {7, 1}, {7, 0.5}, {8, 0.5}, {9, 1},  {8, 1}, {6, 1}, {4, 1}, {6, 1},
      {7, 1.5}, {5, 0.5}, {3, 1}, {5, 1},  {4, 2}, {6, 1}, {R, 1}};
  const std::vector<Note> phraseC = {
      {7, 2}, {8, 1}, {7, 1},              {6, 2}, {4, 2},
      {6, 1.5}, {4, 0.5}, {2, 2},          {5, 3}, {R, 1},
      {3, 1}, {5, 1}, {8, 1}, {7, 1},      {6, 1.5}, {5, 0.5}, {4, 1}, {3, 1},
      {2, 1}, {4, 1}, {7, 2},              {6, 1}, {4, 1}, {1, 1}, {-1, 1}};

  enum Voice { Kalimba, Flute, Bell };
  auto play = [&](const std::vector<Note>& ph, int bar0, Voice v, double amp) {
    double t = bar0 * 4 * beat;
    for (const auto& n : ph) {
      if (n.deg != R) {
        const double hz = midiHz(degreeToMidi(n.deg));
        const double dur = n.beats * beat;
        switch (v) {
          case Kalimba:
            strike(b, t, hz, amp, dur + 1.2, kKalimba, 0.004, true);
            hold(b, t, hz, amp * 0.18, dur * 0.9, 0.08, 0.3, kFlute, 0.003, true);
            break;
          case Flute:
            hold(b, t, hz, amp * 0.55, dur * 0.92, 0.07, 0.25, kFlute, 0.005, true);
            break;
          case Bell:
            strike(b, t, hz * 2, amp * 0.5, dur + 1.5, kBell, 0.003, true);
            hold(b, t, hz, amp * 0.3, dur * 0.9, 0.1, 0.4, kFlute, 0.004, true);
            break;
        }
      }
      t += n.beats * beat;
    }
  };
  // first pass: kalimba, flute, kalimba with a flute shadow, bells
  play(phraseA, 0, Kalimba, 0.5);
  play(phraseB, 8, Flute, 0.5);
  play(phraseA2, 16, Kalimba, 0.5);
  play(phraseA2, 16, Flute, 0.16);
  play(phraseC, 24, Bell, 0.45);
  // second pass: the same tunes handed to other voices
  play(phraseA, 32, Flute, 0.5);
  play(phraseB, 40, Kalimba, 0.5);
  play(phraseA2, 48, Bell, 0.42);
  play(phraseC, 56, Flute, 0.45);
  play(phraseC, 56, Kalimba, 0.2);

  for (int bar = 0; bar < bars; ++bar) {
    const Chord& ch = prog[bar % 32];
    const double t0 = bar * 4 * beat;
    const bool bridge = (bar % 32) >= 24;
    const bool second = bar >= 32;
    // bass: root on 1, fifth on 3 (a little walk on the last beat of each phrase)
    hold(b, t0, midiHz(ch.root), 0.32, beat * 1.6, 0.01, 0.15, kBass, 0, true);
    hold(b, t0 + 2 * beat, midiHz(ch.fifth - 12 + 12), 0.22, beat * 1.2, 0.01, 0.15, kBass, 0, true);
    // soft pad under everything, fuller in the bridge
    for (int m : {ch.root + 12, ch.third + 12, ch.fifth + 12})
      hold(b, t0, midiHz(m), bridge ? 0.07 : 0.045, 4 * beat - 0.1, 0.5, 0.6, kPad, 0, true,
           (m % 2) ? 0.002 : -0.002);
    // marimba arpeggio in eighths (sparser in the bridge)
    const int patternA[8] = {ch.root + 24, ch.fifth + 24, ch.third + 36, ch.fifth + 24,
                             ch.root + 36, ch.fifth + 24, ch.third + 36, ch.fifth + 24};
    const int patternB[8] = {ch.root + 24, ch.third + 24, ch.fifth + 24, ch.root + 36,
                             ch.third + 36, ch.root + 36, ch.fifth + 24, ch.third + 24};
    const int* pattern = second ? patternB : patternA;
    for (int e = 0; e < 8; ++e) {
      if (bridge && (e % 2)) continue;
      const double acc = (e % 4 == 0) ? 1.0 : 0.7;
      strike(b, t0 + e * beat / 2, midiHz(pattern[e]), 0.11 * acc, 0.8, kMarimba, 0.004, true);
    }
    // shaker on the off-beats, resting in the bridge
    if (!bridge)
      for (int e = 0; e < 8; ++e) shaker(b, t0 + e * beat / 2, (e % 2) ? 0.05 : 0.025, true);
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: soundgen flip|result|bgm OUT.wav\n");
    return 2;
  }
  const std::string what = argv[1];
  if (what == "flip") return writeWav(argv[2], makeFlip(), 0.8) ? 0 : 1;
  if (what == "result") return writeWav(argv[2], makeResult(), 0.8) ? 0 : 1;
  if (what == "bgm") return writeWav(argv[2], makeBgm(), 0.7) ? 0 : 1;
  std::fprintf(stderr, "soundgen: unknown sound '%s'\n", what.c_str());
  return 2;
}
