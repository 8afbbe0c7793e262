#pragma once
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/Ref.h"
#include "engine/Routine.h"
#include "engine/physics/Wheel.h"

namespace flycar {

class Collider;
class FanRotate;
class Image;
class ParticleEffect;
class RigidBody;
class VehicleController;

// The game's own behaviour on each player car, beside the vehicle controller that does the
// driving: the booster, the altitude ceiling, crash counting and the car's destruction, hiding
// checkpoint markers, and the flight mode (arming, take-off at speed, joystick flight,
// self-levelling, landing and fans breaking off).
class DriveMe : public Component {
 public:
  FLYCAR_COMPONENT(DriveMe)

  // Last ground contact of the front-left, front-right, rear-left and rear-right wheel.
  WheelHit FL, FR, RL, RR;
  // The front-right, front-left, rear-left and rear-right wheels, from the vehicle controller.
  Ref<Wheel> FRC, FLC, RLC, RRC;
  // The car's jet effects.
  std::vector<Ref<ParticleEffect>> booster;
  // Image of the fly button, tinted gold while flight is armed.
  Ref<Image> planeimg;
  // Image of the booster button, hidden while flight is armed.
  Ref<Image> BoosterImg;
  // Knob of the on-screen flight joystick; its local position steers the flight.
  Ref<Node> JoyObject;
  // The car has taken off.
  bool IsFlyCar = false;
  // Flight is armed.
  bool IsFan = false;
  // The lift phase after take-off is over.
  bool IsTriger = false;
  // Fans break off on contact (from 3 s after arming).
  bool DestroyFan = false;
  // The main fan has broken off; the car never takes off again.
  bool IsMainFan = false;
  // Counted crashes; the fifth destroys the car.
  std::int32_t collisionCount = 0;
  // The on-screen flight joystick, shown while flying.
  Ref<Node> joystick;
  // Flight speed in world units per second.
  float moveSkySpeed = 3.0f;
  // Flight speed target.
  float moveMaxSpeed = 25.0f;
  // The vehicle controller on the same node.
  Ref<VehicleController> RCCV3;
  // The car's rigid body on the same node.
  Ref<RigidBody> Rigid;
  // The fan spinner switched on and off by the flight mode (may be empty).
  Ref<FanRotate> FanR;
  // The 10 s booster lock is running.
  bool Booster = false;
  // The car's own wreck, created when it was destroyed.
  Ref<Node> Blast;

  // Lifecycle.
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void Update() override;
  void OnContact(const Contact& contact) override;
  void OnTriggerEnter(Collider& other) override;

  // Booster button: top speed 400 km/h, torque 5000, button locked for 10 s.
  void BusterStart();
  // Ends a running booster lock at once (end states).
  void BusterOff_Crash();
  // Fly button: arms or disarms flight.
  void PlaneTakeClick();
  // Switches the fan spinner on (3 s after arming).
  void EnableFan();
  // Wheel check: a wheel on a "CITY" collider lands the car.
  void GetHited();
  // The landing.
  void FlyOff();

  void DumpState(nlohmann::json& out) const override;

  // Highest world height the car may have.
  static constexpr float kCeiling = 20.0f;
  // Speeds in km/h: take-off and the least speed of a counted crash.
  static constexpr float kTakeOffSpeed = 45.0f;
  static constexpr float kCrashSpeed = 30.0f;
  // One impact counts once: after a counted crash, touching the same object again within this
  // many seconds of the last touch (still pressed against it, or bounced back onto it) is the
  // same impact, and so is another object hit within this time of the crash. A touch too slow
  // to count never hides a crash that follows it.
  static constexpr double kImpactTime = 0.3;

  // The car's speed into the other side of a contact, km/h: its velocity against the contact
  // normal, the flight's own movement included (the flight moves the placement, not the body).
  float ImpactSpeed(const Contact& contact) const;

 private:
  // Hides the joystick now and again 0.01 s later.
  Routine joystrickdelay();
  // Ends the booster lock after 10 s.
  Routine BusterOff();
  // The lift phase: 0.5 s, then a short kinematic pulse that cancels the take-off run.
  Routine StartSkyFly();
  // Lets fans break off 3 s after arming.
  Routine FanFlag();
  // Takes off when armed and fast enough, or moves the flying car.
  void FlightStep();
  void AirborneMovement();
  // Fan break-off and crash landing on a "CITY" or "Road" contact.
  void FlightContact(const Contact& contact);
  // Destroys the car at the fifth counted crash.
  void gameOver();
  // The booster button on the level controller of "Main Camera", or null.
  class Button* BoosterButton() const;
  // Tints the fly button.
  void TintFlyButton(bool armed);
  // Plays the fold-out clip forward (1) or backward (-1).
  void PlayFold(float speed);
  // Plays or stops every jet effect.
  void Jets(bool on);
  // Switches the fan spinner.
  void SpinFan(bool on);
  void ShowJoystick(bool shown);
  void ShowBoosterImage(bool shown);
  // Landing steps shared by FlyOff and the crash landing (all but the engine toggle).
  void Land();
  void ToggleEngine();
  float SpeedKmh() const;
  // Whether a "CITY" contact may be a new crash, not part of the last one.
  bool NewImpact(Collider* other);
  // The object of the last counted crash, when it was counted and when the car last touched
  // that object since (game time).
  Ref<Collider> crashedInto_;
  double lastCrashAt_ = -1e9;
  double lastTouchOfCrash_ = -1e9;
  // A wheel touched ground in this frame's wheel check.
  bool wheelsOnGround_ = false;
  // The level controller switched the component off while the car stayed active (an end
  // state): switching it on again is a continue, not a new activation of the car.
  bool switchedOffOnly_ = false;
};

// The vector spherical interpolation the self-levelling uses: turns a toward b by t of the angle
// between them and moves the length linearly; t is clamped to 0..1.
glm::vec3 SlerpVector(const glm::vec3& a, const glm::vec3& b, float t);

}  // namespace flycar
