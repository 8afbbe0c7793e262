#pragma once
#include <memory>

#include "engine/Component.h"
#include "engine/Ref.h"

namespace flycar {

class AudioSource;
struct AudioClip;
class DriveMe;
class VehicleController;

// The player car's sounds beside its engine, heard from where the car is: hits as loud as they
// are hard, the booster lighting and burning, flight armed, take-off, the jets and fans while it
// flies, touch-down and crash landing, and gear changes. It watches the car's state every frame
// instead of being told, so the car's own behaviours need nothing of it.
class CarSounds : public Component {
 public:
  FLYCAR_COMPONENT(CarSounds)

  // Speed into the obstacle (m/s) of the softest hit that is heard, and of a hit at full volume.
  float softestHit = 2.0f;
  float hardestHit = 14.0f;

  // Starts synthesising the cars' sounds on a worker thread, so the level's first frame finds
  // them made.
  static void PrepareClips();

  void Start() override;
  void Update() override;
  void OnDisable() override;
  void OnContact(const Contact& contact) override;

 private:
  // Plays a short sound on the next of the one-shot voices.
  void Once(const std::shared_ptr<const AudioClip>& clip, float volume);
  // Starts or stops a looping voice.
  static void Keep(const Ref<AudioSource>& loop, bool on);

  Ref<DriveMe> car_;
  Ref<VehicleController> controller_;
  Ref<AudioSource> once_[3];
  int nextOnce_ = 0;
  Ref<AudioSource> boosterLoop_, jets_;
  bool boosting_ = false, armed_ = false, flying_ = false, crashLanded_ = false;
  int gear_ = 0;
  float lastHit_ = -1.0f;  // unscaled time of the last hit heard
};

}  // namespace flycar
