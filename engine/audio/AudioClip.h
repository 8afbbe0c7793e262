#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace flycar {

// A sound in memory: mono 32-bit float samples at a sample rate. Shared by std::shared_ptr.
struct AudioClip {
  static constexpr int kSampleRate = 44100;

  std::string name;
  std::vector<float> samples;  // -1..1, mono
  int sampleRate = kSampleRate;

  // Length in seconds.
  double Length() const { return sampleRate > 0 ? static_cast<double>(samples.size()) / sampleRate : 0.0; }
};

// A small synthesiser for the game's sounds, so no sound files are needed.
class Synth {
 public:
  // A short percussive click (buttons).
  static std::shared_ptr<AudioClip> Click();
  // A bright two-note chime (checkpoints).
  static std::shared_ptr<AudioClip> Chime();
  // A loopable engine hum (one second); play it with AudioSource::pitch following the engine.
  static std::shared_ptr<AudioClip> EngineHum();
  // A loopable music phrase of a few bars.
  static std::shared_ptr<AudioClip> MusicLoop();
  // A sine tone of a frequency and length, with short fades at both ends.
  static std::shared_ptr<AudioClip> Tone(float frequency, float seconds, float volume = 0.5f);
};

}  // namespace flycar
