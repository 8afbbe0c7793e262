#pragma once
#include "engine/Component.h"
#include "engine/Ref.h"

namespace flycar {

class AudioSource;
class DriveMe;
class VehicleController;

// The player car's engine sound, heard from where the car is: a looping hum whose pitch follows
// the speed reading, quieter while the engine is off, and a higher jet tone while the car flies.
class EngineHum : public Component {
 public:
  FLYCAR_COMPONENT(EngineHum)

  float idlePitch = 0.7f;      // pitch at a standstill
  float pitchPerKmh = 0.012f;  // pitch added per km/h
  float maxPitch = 2.4f;       // highest pitch
  float volume = 0.45f;        // loudness with the engine running

  void Start() override;
  void Update() override;
  void OnEnable() override;

 private:
  Ref<AudioSource> source_;
  Ref<VehicleController> controller_;
  Ref<DriveMe> car_;
};

}  // namespace flycar
