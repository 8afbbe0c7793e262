/*
 * Builds the game's sounds from arithmetic alone: decaying notes, sine sweeps, harmonic stacks and
 * filtered noise. Each public function returns a clip that knows its length at once and carries a
 * recipe to run when the samples are wanted. A recipe starts from silence and its layers add to
 * the same buffer, so their volumes are relative weights wherever a final scaling to a peak
 * follows; that scaling has to come last. Recipes without it must keep their sum in range by their
 * own volumes.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <glm/gtc/constants.hpp>

#include "engine/audio/AudioClip.h"

namespace flycar {

namespace {
constexpr float kTau = glm::two_pi<float>();

// A clip of `seconds` whose samples `fill` writes over silence: made only when they are asked
// for (a sound device plays the clip), not held.
template <class F>
std::shared_ptr<AudioClip> Synthesised(std::string name, float seconds, F fill) {
  // The length is fixed here, before any sample exists, and the recipe must produce the same
  // count. The helpers turn seconds into indices with the new clip's own `sampleRate`, so that has
  // to equal kSampleRate for times and pitches to hold.
  const auto frames = static_cast<std::size_t>(seconds * AudioClip::kSampleRate);
  return AudioClip::OnDemand(std::move(name), AudioClip::kSampleRate, frames, [frames, fill] {
    AudioClip c;
    c.samples.assign(frames, 0.0f);
    fill(c);
    // `c.samples` is a member of a local, which is not moved implicitly; without std::move the
    // whole buffer would be copied.
    return std::move(c.samples);
  });
}

// Adds a decaying sine note.
void Note(AudioClip& c, float start, float seconds, float frequency, float volume, float decay) {
  const auto first = static_cast<std::size_t>(start * c.sampleRate);
  const auto count = static_cast<std::size_t>(seconds * c.sampleRate);
  // Whatever runs past the end of the clip is dropped, release included, so a note should end by
  // the clip's end to avoid a click.
  for (std::size_t i = 0; i < count && first + i < c.samples.size(); ++i) {
    const float t = static_cast<float>(i) / c.sampleRate;
    // Fades in over 5 ms and out over the last 10 ms, so the note does not start or stop with a
    // jump; at 2.5 ms the attack is 0.5.
    const float attack = std::min(1.0f, t * 200.0f);
    const float release = std::min(1.0f, (seconds - t) * 100.0f);
    c.samples[first + i] += volume * attack * release * std::exp(-decay * t) *
                            (std::sin(kTau * frequency * t) + 0.25f * std::sin(kTau * 2.0f * frequency * t));
  }
}
// A small deterministic noise source (the same clip on every run).
struct Noise {
  std::uint32_t state;
  float Next() {
    // Unsigned arithmetic wraps at 2^32, which the generator relies on.
    state = state * 1664525u + 1013904223u;
    // Keeps the upper 24 bits, which a float holds exactly: 0 to 16777215 becomes 0 to just under
    // 2, then -1 to just under 1.
    return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
  }
};

// Sums the harmonics 1..count of `base` (whole periods in a one-second clip, so a loop has no
// seam), each 1/k^tilt as strong, under a firing modulation at `pulse` Hz of depth `roughness`.
void Harmonics(AudioClip& c, float base, int count, float tilt, float volume, float pulse, float roughness) {
  // Indexed by harmonic number, so entry 0 is unused. With tilt 1, harmonic 4 has strength 0.25.
  std::vector<float> strength(static_cast<std::size_t>(count) + 1);
  for (int k = 1; k <= count; ++k) strength[k] = std::pow(static_cast<float>(k), -tilt);
  for (std::size_t i = 0; i < c.samples.size(); ++i) {
    const float t = static_cast<float>(i) / c.sampleRate;
    float sum = 0.0f;
    // The phase offset grows with k squared, so the harmonics do not all rise from zero together
    // and pile up into one sharp peak per period.
    for (int k = 1; k <= count; ++k) sum += strength[k] * std::sin(kTau * base * k * t + 0.7f * k * k);
    // Swings between 1 - roughness and 1: roughness 0.4 gives 0.6 to 1. `pulse` needs whole
    // periods in the clip too, or the loop has a seam.
    const float firing = 1.0f - roughness * (0.5f + 0.5f * std::sin(kTau * pulse * t));
    c.samples[i] += volume * firing * sum;
  }
}

// Adds noise through a one-pole low-pass of coefficient `smooth` (0: white; near 1: dark). The
// filter runs over the clip twice, so a loop starts with the state it ends with.
void AddNoise(AudioClip& c, float volume, float smooth, std::uint32_t seed) {
  Noise noise{seed};
  // The noise is stored because both passes must filter the same values. The first pass only
  // settles `y`; the second writes, starting from the state left by the clip's end.
  std::vector<float> white(c.samples.size());
  for (float& w : white) w = noise.Next();
  float y = 0.0f;
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t i = 0; i < white.size(); ++i) {
      y = smooth * y + (1.0f - smooth) * white[i];
      if (pass == 1) c.samples[i] += volume * y;
    }
}

// Scales the clip so its loudest sample is `peak`.
void Normalise(AudioClip& c, float peak) {
  float most = 0.0f;
  for (float s : c.samples) most = std::max(most, std::abs(s));
  // A silent clip stays as it is; scaling it would divide by zero.
  if (most <= 0.0f) return;
  for (float& s : c.samples) s *= peak / most;
}

// A burst of filtered noise from `start` for `seconds`, decaying at `decay` per second, whose
// low-pass opens from `smoothFrom` to `smoothTo` over the burst.
void NoiseBurst(AudioClip& c, float start, float seconds, float volume, float decay, float smoothFrom, float smoothTo,
                std::uint32_t seed) {
  Noise noise{seed};
  const auto first = static_cast<std::size_t>(start * c.sampleRate);
  const auto count = static_cast<std::size_t>(seconds * c.sampleRate);
  float y = 0.0f;
  for (std::size_t i = 0; i < count && first + i < c.samples.size(); ++i) {
    const float t = static_cast<float>(i) / c.sampleRate;
    // Moves linearly from one coefficient to the other. A falling one brightens the burst (0.9 to
    // 0.3 in BoosterStart, 0.6 halfway), a rising one darkens it (0.2 to 0.7 in Impact). With
    // `seconds` 0 the loop is not entered, so nothing divides by it.
    const float smooth = smoothFrom + (smoothTo - smoothFrom) * t / seconds;
    y = smooth * y + (1.0f - smooth) * noise.Next();
    const float attack = std::min(1.0f, t * 400.0f), release = std::min(1.0f, (seconds - t) * 60.0f);
    c.samples[first + i] += volume * attack * release * std::exp(-decay * t) * y;
  }
}

// A sine sweep from `from` to `to` Hz over `seconds`, with soft ends.
void Sweep(AudioClip& c, float start, float seconds, float from, float to, float volume) {
  const auto first = static_cast<std::size_t>(start * c.sampleRate);
  const auto count = static_cast<std::size_t>(seconds * c.sampleRate);
  float phase = 0.0f;
  for (std::size_t i = 0; i < count && first + i < c.samples.size(); ++i) {
    const float t = static_cast<float>(i) / c.sampleRate;
    // Sums the phase step by step because the frequency changes. Using frequency times t instead
    // would sweep twice as far: 180 to 720 Hz would end at 1260.
    phase += kTau * (from + (to - from) * t / seconds) / c.sampleRate;
    const float envelope = std::min(1.0f, t * 20.0f) * std::min(1.0f, (seconds - t) * 8.0f);
    c.samples[first + i] += volume * envelope * (std::sin(phase) + 0.3f * std::sin(2.0f * phase));
  }
}

}  // namespace

std::shared_ptr<AudioClip> Synth::Impact() {
  return Synthesised("impact", 0.4f, [=](AudioClip& c) {
    Note(c, 0.0f, 0.4f, 70.0f, 0.8f, 12.0f);
    NoiseBurst(c, 0.0f, 0.25f, 0.9f, 18.0f, 0.2f, 0.7f, 3u);
    Normalise(c, 0.9f);
  });
}

std::shared_ptr<AudioClip> Synth::Explosion() {
  return Synthesised("explosion", 1.9f, [=](AudioClip& c) {
    Note(c, 0.0f, 1.5f, 45.0f, 1.0f, 2.5f);
    Note(c, 0.0f, 0.8f, 90.0f, 0.5f, 5.0f);
    NoiseBurst(c, 0.0f, 1.9f, 1.0f, 1.8f, 0.1f, 0.93f, 5u);
    Normalise(c, 0.95f);
  });
}

std::shared_ptr<AudioClip> Synth::BoosterStart() {
  return Synthesised("booster start", 0.7f, [=](AudioClip& c) {
    NoiseBurst(c, 0.0f, 0.7f, 0.8f, 1.0f, 0.9f, 0.3f, 13u);
    Sweep(c, 0.0f, 0.7f, 180.0f, 720.0f, 0.4f);
    Normalise(c, 0.8f);
  });
}

std::shared_ptr<AudioClip> Synth::BoosterLoop() {
  return Synthesised("booster burn", 1.0f, [=](AudioClip& c) {
    Harmonics(c, 60.0f, 12, 0.9f, 0.12f, 30.0f, 0.4f);
    AddNoise(c, 0.6f, 0.5f, 17u);
    Normalise(c, 0.6f);
  });
}

std::shared_ptr<AudioClip> Synth::Arm() {
  return Synthesised("arm", 0.35f, [=](AudioClip& c) {
    Note(c, 0.0f, 0.14f, 660.0f, 0.45f, 8.0f);
    // Starts 20 ms after the first note ends and finishes with the clip: 0.16 + 0.19 = 0.35.
    Note(c, 0.16f, 0.19f, 990.0f, 0.45f, 8.0f);
  });
}

std::shared_ptr<AudioClip> Synth::TakeOff() {
  return Synthesised("take-off", 1.4f, [=](AudioClip& c) {
    Sweep(c, 0.0f, 1.4f, 260.0f, 1200.0f, 0.45f);
    // The negative decay makes the envelope grow, to about 2.3 times by 1.4 s, before the release
    // closes it.
    NoiseBurst(c, 0.0f, 1.4f, 0.7f, -0.6f, 0.85f, 0.4f, 19u);  // swelling, brightening air
    Normalise(c, 0.85f);
  });
}

std::shared_ptr<AudioClip> Synth::JetLoop() {
  return Synthesised("jets", 1.0f, [=](AudioClip& c) {
    Harmonics(c, 400.0f, 5, 1.2f, 0.15f, 40.0f, 0.1f);
    AddNoise(c, 0.5f, 0.3f, 23u);
    Normalise(c, 0.5f);
  });
}

std::shared_ptr<AudioClip> Synth::Landing() {
  return Synthesised("landing", 0.5f, [=](AudioClip& c) {
    Note(c, 0.0f, 0.5f, 90.0f, 0.8f, 7.0f);
    Note(c, 0.0f, 0.3f, 180.0f, 0.4f, 10.0f);
    NoiseBurst(c, 0.0f, 0.35f, 0.7f, 9.0f, 0.5f, 0.4f, 29u);
    Normalise(c, 0.95f);
  });
}

std::shared_ptr<AudioClip> Synth::CrashLanding() {
  return Synthesised("crash landing", 1.0f, [=](AudioClip& c) {
    Note(c, 0.0f, 0.9f, 55.0f, 1.0f, 4.0f);
    NoiseBurst(c, 0.0f, 0.5f, 1.0f, 6.0f, 0.15f, 0.6f, 31u);
    // A second, weaker hit that begins while the first burst is still sounding.
    NoiseBurst(c, 0.18f, 0.4f, 0.6f, 8.0f, 0.1f, 0.5f, 37u);
    Normalise(c, 0.95f);
  });
}

std::shared_ptr<AudioClip> Synth::GearShift() {
  return Synthesised("gear", 0.14f, [=](AudioClip& c) {
    NoiseBurst(c, 0.0f, 0.03f, 0.6f, 60.0f, 0.3f, 0.3f, 41u);
    NoiseBurst(c, 0.06f, 0.05f, 0.5f, 50.0f, 0.5f, 0.5f, 43u);
    Note(c, 0.05f, 0.09f, 300.0f, 0.3f, 30.0f);
    Normalise(c, 0.6f);
  });
}

std::shared_ptr<AudioClip> Synth::Purchase() {
  return Synthesised("purchase", 0.8f, [=](AudioClip& c) {
    const float notes[4] = {1046.5f, 1318.5f, 1568.0f, 2093.0f};  // C6 E6 G6 C7
    // Each note rings to the clip's end. Nothing scales the sum, but it stays below 1: when the
    // fourth starts, at 0.27 s, the earlier ones have decayed and the total is under 0.8.
    for (int n = 0; n < 4; ++n) Note(c, n * 0.09f, 0.8f - n * 0.09f, notes[n], 0.3f, 6.0f);
  });
}

std::shared_ptr<AudioClip> Synth::Continue() {
  return Synthesised("continue", 0.9f, [=](AudioClip& c) {
    const float notes[4] = {784.0f, 1046.5f, 1318.5f, 1568.0f};  // G5 C6 E6 G6
    // The first three overlap the next by 20 ms; the last starts at 0.36 s and is held for 0.54 s,
    // to the clip's end.
    for (int n = 0; n < 4; ++n) Note(c, n * 0.12f, n == 3 ? 0.54f : 0.14f, notes[n], 0.32f, n == 3 ? 3.0f : 8.0f);
  });
}

std::shared_ptr<AudioClip> Synth::Focus() {
  return Synthesised("focus", 0.03f, [=](AudioClip& c) {
    for (std::size_t i = 0; i < c.samples.size(); ++i) {
      const float t = static_cast<float>(i) / c.sampleRate;
      // Needs no fades: the sine starts at zero, and by 0.03 s the decay has brought it below
      // 0.002.
      c.samples[i] = 0.2f * std::exp(-t * 160.0f) * std::sin(kTau * 2400.0f * t);
    }
  });
}

std::shared_ptr<AudioClip> Synth::Tone(float frequency, float seconds, float volume) {
  return Synthesised("tone", seconds, [=](AudioClip& c) {
    // Decay 0 holds the level between the fades. The arguments are captured by value, as the
    // recipe may run after Tone has returned.
    Note(c, 0.0f, seconds, frequency, volume, 0.0f);
  });
}

std::shared_ptr<AudioClip> Synth::Click() {
  return Synthesised("click", 0.06f, [=](AudioClip& c) {
    for (std::size_t i = 0; i < c.samples.size(); ++i) {
      const float t = static_cast<float>(i) / c.sampleRate;
      c.samples[i] = 0.6f * std::exp(-t * 90.0f) * std::sin(kTau * 1800.0f * t);
    }
  });
}

std::shared_ptr<AudioClip> Synth::Chime() {
  return Synthesised("chime", 0.7f, [=](AudioClip& c) {
    Note(c, 0.0f, 0.35f, 1046.5f, 0.35f, 6.0f);  // C6
    Note(c, 0.12f, 0.58f, 1568.0f, 0.35f, 5.0f);  // G6
  });
}

std::shared_ptr<AudioClip> Synth::EngineHum() {
  return Synthesised("engine hum", 1.0f, [=](AudioClip& c) {
    // Whole-number frequencies keep the one-second loop seamless; the harmonics reach 2000 Hz.
    Harmonics(c, 100.0f, 20, 0.75f, 0.30f, 25.0f, 0.3f);
    AddNoise(c, 0.04f, 0.35f, 7u);
    Normalise(c, 0.55f);
  });
}

std::shared_ptr<AudioClip> Synth::TrafficEngine() {
  return Synthesised("traffic engine", 1.0f, [=](AudioClip& c) {
    Harmonics(c, 80.0f, 15, 1.0f, 0.20f, 20.0f, 0.2f);
    AddNoise(c, 0.02f, 0.2f, 11u);
    Normalise(c, 0.4f);
  });
}

std::shared_ptr<AudioClip> Synth::MusicLoop() {
  // Four bars at 120 bpm: a bass line and an arpeggio over A minor, F, C, G.
  const float beat = 0.5f;
  return Synthesised("music", 16 * beat, [=](AudioClip& c) {
    const float roots[4] = {110.0f, 87.31f, 130.81f, 98.0f};
    // Frequency ratios of the chord's third over its root: minor for the first bar, major for the
    // others.
    const float thirds[4] = {1.189f, 1.26f, 1.26f, 1.26f};
    for (int bar = 0; bar < 4; ++bar) {
      const float at = bar * 4 * beat, root = roots[bar];
      for (int b = 0; b < 4; ++b) Note(c, at + b * beat, beat * 0.9f, root, 0.22f, 3.0f);
      // Octave, third, fifth and double octave above the bass; for the first bar about 220, 262,
      // 330 and 440 Hz.
      const float arp[4] = {root * 2.0f, root * 2.0f * thirds[bar], root * 3.0f, root * 4.0f};
      // Eighth notes 0.25 s apart, each 0.225 s long. The last ends at 7.975 s, inside the 8 s
      // clip, so the loop point cuts no note.
      for (int n = 0; n < 8; ++n) Note(c, at + n * beat * 0.5f, beat * 0.45f, arp[n % 4], 0.08f, 5.0f);
    }
  });
}

}  // namespace flycar
