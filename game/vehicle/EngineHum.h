#pragma once
#include "engine/Component.h"
#include "engine/Ref.h"

namespace flycar {

class AudioSource;
class DriveMe;
class VehicleController;

// The player car's engine sound, heard from where the car is: a looping engine note whose pitch
// follows the engine's revolutions through the gears and whose loudness follows the throttle,
// quiet while the engine is off, and higher while the car flies.
class EngineHum : public Component {
 public:
  FLYCAR_COMPONENT(EngineHum)

  float idlePitch = 0.8f;     // pitch at idle
  float redlinePitch = 2.0f;  // pitch where a gear shifts up
  float idleVolume = 0.3f;    // loudness with the engine running and no throttle
  float volume = 0.6f;        // loudness at full throttle

  // Starts synthesising the engine's sound on a worker thread, so the level's first frame finds
  // it made.
  static void PrepareClip();

  void Start() override;
  void Update() override;
  void OnEnable() override;

 private:
  Ref<AudioSource> source_;
  Ref<VehicleController> controller_;
  Ref<DriveMe> car_;
};

}  // namespace flycar
