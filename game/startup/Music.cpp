#include "game/startup/Music.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <future>

namespace flycar::music {
namespace {

constexpr float kTau = 6.28318530718f;
// Half the output rate: the highest partial (the lead's seventh) stays far below its limit, and
// the loop is made in half the time.
constexpr int kRate = AudioClip::kSampleRate / 2;

float Hz(int midi) { return 440.0f * std::pow(2.0f, (static_cast<float>(midi) - 69.0f) / 12.0f); }

// Writes into the loop; samples past the end wrap to its start, which makes the seam inaudible.
class Loop {
 public:
  explicit Loop(std::size_t length) : samples_(length, 0.0f) {}
  void Add(std::size_t at, float value) { samples_[at < samples_.size() ? at : at - samples_.size()] += value; }
  std::vector<float>& samples() { return samples_; }

 private:
  std::vector<float> samples_;
};

// A deterministic noise source for the drums.
class Noise {
 public:
  float Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<float>(state_ >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
  }

 private:
  std::uint32_t state_ = 0x2468aceu;
};

std::size_t At(float seconds) { return static_cast<std::size_t>(seconds * kRate); }

// sin(2π x) from a table with linear interpolation: the loop has millions of samples to make.
float Sine(double cycles) {
  constexpr int kTable = 4096;
  // A plain array: nothing to destroy at exit, while the worker may still be making the loop.
  static const std::array<float, kTable + 1> table = [] {
    std::array<float, kTable + 1> t{};
    for (int i = 0; i <= kTable; ++i) t[i] = std::sin(kTau * static_cast<float>(i) / kTable);
    return t;
  }();
  const double x = (cycles - std::floor(cycles)) * kTable;
  const auto i = static_cast<int>(x);
  const float f = static_cast<float>(x - i);
  return table[i] + (table[i + 1] - table[i]) * f;
}

// A bass drum: a sine falling from 120 to 45 Hz with a fast decay.
void Kick(Loop& loop, float start) {
  double phase = 0.0;
  float env = 0.75f, sweep = 75.0f;
  const float envStep = std::exp(-9.0f / kRate), sweepStep = std::exp(-30.0f / kRate);
  for (std::size_t i = 0; i < At(0.35f); ++i) {
    phase += (45.0f + sweep) / kRate;
    sweep *= sweepStep;
    loop.Add(At(start) + i, env * Sine(phase));
    env *= envStep;
  }
}

// A snare: noise with a body tone.
void Snare(Loop& loop, Noise& noise, float start) {
  float body = 0.35f, rattle = 0.4f;
  const float bodyStep = std::exp(-25.0f / kRate), rattleStep = std::exp(-18.0f / kRate);
  for (std::size_t i = 0; i < At(0.22f); ++i) {
    loop.Add(At(start) + i, body * Sine(185.0 * i / kRate) + rattle * noise.Next());
    body *= bodyStep;
    rattle *= rattleStep;
  }
}

// A closed hi-hat: high noise (the difference of two samples) with a very short decay.
void HiHat(Loop& loop, Noise& noise, float start, float volume) {
  float last = 0.0f, env = volume * 0.5f;
  const float step = std::exp(-70.0f / kRate);
  for (std::size_t i = 0; i < At(0.06f); ++i) {
    const float n = noise.Next();
    loop.Add(At(start) + i, env * (n - last));
    last = n;
    env *= step;
  }
}

// A tone with an attack, an exponential decay and a short release; `harmonics` adds odd
// partials for a brighter, reed-like sound (lead, bass) or leaves a soft sine with a slow
// vibrato (the pad).
void Tone(Loop& loop, float start, float seconds, int midi, float volume, float decay, int harmonics,
          float attack = 0.005f) {
  constexpr float kRelease = 0.08f;
  const double f = Hz(midi);
  const std::size_t held = At(seconds), count = At(seconds + kRelease);
  const float step = std::exp(-decay / kRate);
  float env = volume;
  double phase = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const float t = static_cast<float>(i) / kRate;
    const float shape = std::min(1.0f, t / attack) *
                        (i < held ? 1.0f : std::max(0.0f, 1.0f - static_cast<float>(i - held) / (kRelease * kRate)));
    float wave = 0.0f;
    if (harmonics > 1) {
      for (int h = 1; h <= harmonics; h += 2) wave += Sine(phase * h) / static_cast<float>(h * h);
      phase += f / kRate;
    } else {
      wave = Sine(phase);
      phase += f * (1.0 + 0.003 * Sine(5.0 * t) * std::min(1.0f, t * 3.0f)) / kRate;
    }
    loop.Add(At(start) + i, env * shape * wave);
    env *= step;
  }
}

// The loop's length in samples.
std::size_t Frames() { return At(60.0f / kTempo * 4.0f * kBars); }

std::vector<float> Make() {
  {
    const float beat = 60.0f / kTempo, eighth = beat / 2.0f, bar = beat * 4.0f;
    Loop loop(Frames());
    Noise noise;
    // A minor, F, C, G, twice: root notes of the bass and the chords.
    const int roots[kBars] = {45, 41, 48, 43, 45, 41, 48, 43};
    const int chords[kBars][3] = {{57, 60, 64}, {57, 60, 65}, {55, 60, 64}, {55, 59, 62},
                                  {57, 60, 64}, {57, 60, 65}, {55, 60, 64}, {55, 59, 62}};
    // The lead, one entry per eighth note (0 = rest); a note rings on through the rests after it.
    const int melody[kBars][8] = {
        {76, 0, 74, 72, 74, 0, 69, 0}, {72, 0, 72, 74, 76, 0, 72, 0}, {79, 0, 76, 74, 72, 0, 74, 76},
        {74, 0, 0, 71, 67, 0, 0, 0},   {76, 0, 74, 72, 74, 0, 81, 0}, {79, 0, 77, 76, 72, 0, 74, 0},
        {76, 79, 76, 74, 72, 0, 71, 72}, {74, 0, 71, 0, 69, 0, 0, 0}};
    for (int b = 0; b < kBars; ++b) {
      const float at = b * bar;
      // Drums: kick on 1 and 3 (and the "and" of 3 every second bar), snare on 2 and 4, hats on
      // every eighth with the off-beats softer.
      Kick(loop, at);
      Kick(loop, at + 2 * beat);
      if (b % 2 == 1) Kick(loop, at + 2.5f * beat);
      Snare(loop, noise, at + beat);
      Snare(loop, noise, at + 3 * beat);
      for (int e = 0; e < 8; ++e) HiHat(loop, noise, at + e * eighth, e % 2 ? 0.12f : 0.2f);
      // Bass on the eighths, plucked: root, octave and fifth.
      const int bassLine[8] = {0, 0, 12, 0, 0, 7, 12, 0};
      for (int e = 0; e < 8; ++e) Tone(loop, at + e * eighth, eighth * 0.85f, roots[b] + bassLine[e], 0.24f, 6.0f, 5);
      // Chords: a soft pad over the whole bar.
      for (int n : chords[b]) Tone(loop, at, bar * 0.98f, n, 0.08f, 0.4f, 1, 0.15f);
      // Lead.
      for (int e = 0; e < 8; ++e) {
        if (melody[b][e] == 0) continue;
        int length = 1;
        while (e + length < 8 && melody[b][e + length] == 0 && length < 3) ++length;
        Tone(loop, at + e * eighth, eighth * length * 0.92f, melody[b][e], 0.3f, 1.5f, 7);
      }
    }
    // Peak at 0.8 so nothing clips.
    auto& s = loop.samples();
    float peak = 0.0f;
    for (float v : s) peak = std::max(peak, std::abs(v));
    if (peak > 0.0f)
      for (float& v : s) v *= 0.8f / peak;
    return std::move(s);
  }
}

}  // namespace

std::shared_ptr<const AudioClip> BackgroundLoop() {
  static const std::shared_ptr<const AudioClip> loop = AudioClip::OnDemand("music", kRate, Frames(), Make);
  return loop;
}

}  // namespace flycar::music
