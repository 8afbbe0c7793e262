#include "game/startup/Music.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace flycar::music {
namespace {

constexpr float kTau = 6.28318530718f;
constexpr int kRate = AudioClip::kSampleRate;

float Hz(int midi) { return 440.0f * std::pow(2.0f, (static_cast<float>(midi) - 69.0f) / 12.0f); }

// Writes into the loop; samples past the end wrap to its start, which makes the seam inaudible.
class Loop {
 public:
  explicit Loop(std::size_t length) : samples_(length, 0.0f) {}
  void Add(std::size_t at, float value) { samples_[at % samples_.size()] += value; }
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

// A bass drum: a sine falling from 120 to 45 Hz with a fast decay.
void Kick(Loop& loop, float start) {
  float phase = 0.0f;
  for (std::size_t i = 0; i < At(0.35f); ++i) {
    const float t = static_cast<float>(i) / kRate;
    phase += kTau * (45.0f + 75.0f * std::exp(-t * 30.0f)) / kRate;
    loop.Add(At(start) + i, 0.9f * std::exp(-t * 9.0f) * std::sin(phase));
  }
}

// A snare: noise with a body tone.
void Snare(Loop& loop, Noise& noise, float start) {
  for (std::size_t i = 0; i < At(0.22f); ++i) {
    const float t = static_cast<float>(i) / kRate;
    const float body = 0.35f * std::exp(-t * 25.0f) * std::sin(kTau * 185.0f * t);
    loop.Add(At(start) + i, body + 0.4f * std::exp(-t * 18.0f) * noise.Next());
  }
}

// A closed hi-hat: high noise (the difference of two samples) with a very short decay.
void HiHat(Loop& loop, Noise& noise, float start, float volume) {
  float last = 0.0f;
  for (std::size_t i = 0; i < At(0.06f); ++i) {
    const float t = static_cast<float>(i) / kRate;
    const float n = noise.Next();
    loop.Add(At(start) + i, volume * std::exp(-t * 70.0f) * (n - last) * 0.5f);
    last = n;
  }
}

// A tone with an attack and an exponential decay; `harmonics` adds odd partials for a brighter,
// reed-like sound (the lead) or leaves a soft sine (the pad).
void Tone(Loop& loop, float start, float seconds, int midi, float volume, float decay, int harmonics,
          float attack = 0.005f) {
  const float f = Hz(midi);
  const std::size_t count = At(seconds + 0.08f);
  for (std::size_t i = 0; i < count; ++i) {
    const float t = static_cast<float>(i) / kRate;
    const float env = std::min(1.0f, t / attack) * std::exp(-decay * t) *
                      (t < seconds ? 1.0f : std::max(0.0f, 1.0f - (t - seconds) / 0.08f));
    float wave = 0.0f;
    for (int h = 1; h <= harmonics; h += 2) wave += std::sin(kTau * f * h * t) / static_cast<float>(h * h);
    // A slow vibrato on long notes.
    const float vibrato = 1.0f + 0.003f * std::sin(kTau * 5.0f * t) * std::min(1.0f, t * 3.0f);
    wave = harmonics > 1 ? wave : std::sin(kTau * f * vibrato * t);
    loop.Add(At(start) + i, volume * env * wave);
  }
}

}  // namespace

std::shared_ptr<const AudioClip> BackgroundLoop() {
  static const std::shared_ptr<const AudioClip> clip = [] {
    const float beat = 60.0f / kTempo, eighth = beat / 2.0f, bar = beat * 4.0f;
    Loop loop(At(bar * kBars));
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
      // Bass: root, root, octave, root on the eighths, plucked.
      const int bassLine[8] = {0, 0, 12, 0, 0, 7, 12, 0};
      for (int e = 0; e < 8; ++e) Tone(loop, at + e * eighth, eighth * 0.85f, roots[b] + bassLine[e], 0.3f, 6.0f, 5);
      // Chords: a soft pad over the whole bar.
      for (int n : chords[b]) Tone(loop, at, bar * 0.98f, n, 0.07f, 0.4f, 1, 0.15f);
      // Lead.
      for (int e = 0; e < 8; ++e) {
        if (melody[b][e] == 0) continue;
        int length = 1;
        while (e + length < 8 && melody[b][e + length] == 0 && length < 3) ++length;
        Tone(loop, at + e * eighth, eighth * length * 0.92f, melody[b][e], 0.22f, 1.5f, 7);
      }
    }
    // Peak at 0.8 so nothing clips.
    auto& s = loop.samples();
    float peak = 0.0f;
    for (float v : s) peak = std::max(peak, std::abs(v));
    if (peak > 0.0f)
      for (float& v : s) v *= 0.8f / peak;
    auto made = std::make_shared<AudioClip>();
    made->name = "music";
    made->samples = std::move(s);
    return std::shared_ptr<const AudioClip>(std::move(made));
  }();
  return clip;
}

}  // namespace flycar::music
