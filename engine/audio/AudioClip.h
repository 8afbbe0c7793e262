#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace flycar {

// A sound: mono 32-bit float samples at a sample rate. Shared by std::shared_ptr. A clip either
// holds its samples or is made on demand: then only its length is known until a sound device
// asks for the samples, which are made then and not kept (without a device nothing is heard, so
// nothing is made).
struct AudioClip {
  static constexpr int kSampleRate = 44100;

  std::string name;
  std::vector<float> samples;  // -1..1, mono; empty for a clip made on demand
  int sampleRate = kSampleRate;
  std::size_t frames = 0;                    // a clip made on demand: its length in samples
  std::function<std::vector<float>()> make;  // ... and what makes them

  std::size_t Frames() const { return make ? frames : samples.size(); }
  // Length in seconds.
  double Length() const { return sampleRate > 0 ? static_cast<double>(Frames()) / sampleRate : 0.0; }
  // The samples: the held ones, or made now for a clip made on demand.
  std::vector<float> Samples() const { return make ? make() : samples; }

  // A clip of `frames` samples at `sampleRate` that `make` makes when they are asked for.
  static std::shared_ptr<AudioClip> OnDemand(std::string name, int sampleRate, std::size_t frames,
                                             std::function<std::vector<float>()> make) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    clip->sampleRate = sampleRate;
    clip->frames = frames;
    clip->make = std::move(make);
    return clip;
  }
};

// A small synthesiser for the game's sounds, so no sound files are needed.
class Synth {
 public:
  // A short percussive click (buttons).
  static std::shared_ptr<AudioClip> Click();
  // A bright two-note chime (checkpoints).
  static std::shared_ptr<AudioClip> Chime();
  // A loopable engine (one second): a 100 Hz firing note with its harmonics up to 2 kHz and a
  // little roughness; play it with AudioSource::pitch following the engine speed.
  static std::shared_ptr<AudioClip> EngineHum();
  // A traffic car's engine: lower and softer, harmonics up to about 1.2 kHz (loopable, 1 s).
  static std::shared_ptr<AudioClip> TrafficEngine();
  // A hit: a thump and a short crunch of noise; its loudness is set by the source's volume.
  static std::shared_ptr<AudioClip> Impact();
  // An explosion: a deep boom under a long, darkening roar.
  static std::shared_ptr<AudioClip> Explosion();
  // The booster lighting (a rising whoosh) and its burn (loopable, 1 s).
  static std::shared_ptr<AudioClip> BoosterStart();
  static std::shared_ptr<AudioClip> BoosterLoop();
  // Flight armed: two rising beeps.
  static std::shared_ptr<AudioClip> Arm();
  // Take-off: a rising sweep over a swelling rush of air.
  static std::shared_ptr<AudioClip> TakeOff();
  // The jets and fans in flight: a whine over rushing air (loopable, 1 s).
  static std::shared_ptr<AudioClip> JetLoop();
  // Touching down, and a hard crash landing.
  static std::shared_ptr<AudioClip> Landing();
  static std::shared_ptr<AudioClip> CrashLanding();
  // A gear change: a short mechanical clunk.
  static std::shared_ptr<AudioClip> GearShift();
  // A car bought: a bright rising arpeggio of coins.
  static std::shared_ptr<AudioClip> Purchase();
  // A run continued: a short fanfare.
  static std::shared_ptr<AudioClip> Continue();
  // The interface focus moving to another control: a soft tick.
  static std::shared_ptr<AudioClip> Focus();
  // A loopable music phrase of a few bars.
  static std::shared_ptr<AudioClip> MusicLoop();
  // A sine tone of a frequency and length, with short fades at both ends.
  static std::shared_ptr<AudioClip> Tone(float frequency, float seconds, float volume = 0.5f);
};

}  // namespace flycar
