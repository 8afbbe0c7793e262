#pragma once
#include <array>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"

namespace flycar {

class AICarDriving;
class AudioSource;
class Node;

// The traffic's engines, heard from where the cars are: a few voices, each following one of the
// traffic cars nearest to the listener, with a softer engine of their own whose pitch follows the
// car's speed; the audio system places them and shifts them by their motion (Doppler). Only the
// nearest cars are heard, so a street full of traffic costs a few voices.
class TrafficEngines : public Component {
 public:
  FLYCAR_COMPONENT(TrafficEngines)

  static constexpr int kVoices = 4;
  float reach = 70.0f;         // farthest car given a voice (m)
  float volume = 0.35f;        // loudness of one car
  float choosePeriod = 0.5f;   // seconds between choices of the nearest cars

  // Starts synthesising the traffic's engine sound on a worker thread, so the level's first
  // frame finds it made.
  static void PrepareClip();

  void Start() override;
  void Update() override;

 private:
  struct Voice {
    Ref<AudioSource> source;
    Ref<AICarDriving> car;
  };
  // Gives the voices to the nearest cars; a car that keeps its voice is not restarted.
  void Choose(const Node& listener);
  std::array<Voice, kVoices> voices_;
  std::vector<AICarDriving*> candidates_;  // reused between choices
  float untilChoice_ = 0.0f;
};

}  // namespace flycar
