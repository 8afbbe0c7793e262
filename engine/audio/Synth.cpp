#include <cmath>

#include <glm/gtc/constants.hpp>

#include "engine/audio/AudioClip.h"

namespace flycar {

namespace {
constexpr float kTau = glm::two_pi<float>();

std::shared_ptr<AudioClip> Make(std::string name, float seconds) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  clip->samples.assign(static_cast<std::size_t>(seconds * AudioClip::kSampleRate), 0.0f);
  return clip;
}

// Adds a decaying sine note.
void Note(AudioClip& c, float start, float seconds, float frequency, float volume, float decay) {
  const auto first = static_cast<std::size_t>(start * c.sampleRate);
  const auto count = static_cast<std::size_t>(seconds * c.sampleRate);
  for (std::size_t i = 0; i < count && first + i < c.samples.size(); ++i) {
    const float t = static_cast<float>(i) / c.sampleRate;
    const float attack = std::min(1.0f, t * 200.0f);
    const float release = std::min(1.0f, (seconds - t) * 100.0f);
    c.samples[first + i] += volume * attack * release * std::exp(-decay * t) *
                            (std::sin(kTau * frequency * t) + 0.25f * std::sin(kTau * 2.0f * frequency * t));
  }
}
}  // namespace

std::shared_ptr<AudioClip> Synth::Tone(float frequency, float seconds, float volume) {
  auto c = Make("tone", seconds);
  Note(*c, 0.0f, seconds, frequency, volume, 0.0f);
  return c;
}

std::shared_ptr<AudioClip> Synth::Click() {
  auto c = Make("click", 0.06f);
  for (std::size_t i = 0; i < c->samples.size(); ++i) {
    const float t = static_cast<float>(i) / c->sampleRate;
    c->samples[i] = 0.6f * std::exp(-t * 90.0f) * std::sin(kTau * 1800.0f * t);
  }
  return c;
}

std::shared_ptr<AudioClip> Synth::Chime() {
  auto c = Make("chime", 0.7f);
  Note(*c, 0.0f, 0.35f, 1046.5f, 0.35f, 6.0f);  // C6
  Note(*c, 0.12f, 0.58f, 1568.0f, 0.35f, 5.0f);  // G6
  return c;
}

std::shared_ptr<AudioClip> Synth::EngineHum() {
  // Whole periods of every partial in one second, so the loop has no seam.
  auto c = Make("engine hum", 1.0f);
  for (std::size_t i = 0; i < c->samples.size(); ++i) {
    const float t = static_cast<float>(i) / c->sampleRate;
    const float wobble = 1.0f + 0.15f * std::sin(kTau * 6.0f * t);
    c->samples[i] = 0.22f * wobble *
                    (std::sin(kTau * 55.0f * t) + 0.5f * std::sin(kTau * 110.0f * t) + 0.2f * std::sin(kTau * 165.0f * t));
  }
  return c;
}

std::shared_ptr<AudioClip> Synth::MusicLoop() {
  // Four bars at 120 bpm: a bass line and an arpeggio over A minor, F, C, G.
  const float beat = 0.5f;
  auto c = Make("music", 16 * beat);
  const float roots[4] = {110.0f, 87.31f, 130.81f, 98.0f};
  const float thirds[4] = {1.189f, 1.26f, 1.26f, 1.26f};
  for (int bar = 0; bar < 4; ++bar) {
    const float at = bar * 4 * beat, root = roots[bar];
    for (int b = 0; b < 4; ++b) Note(*c, at + b * beat, beat * 0.9f, root, 0.22f, 3.0f);
    const float arp[4] = {root * 2.0f, root * 2.0f * thirds[bar], root * 3.0f, root * 4.0f};
    for (int n = 0; n < 8; ++n) Note(*c, at + n * beat * 0.5f, beat * 0.45f, arp[n % 4], 0.08f, 5.0f);
  }
  return c;
}

}  // namespace flycar
