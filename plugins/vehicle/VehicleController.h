#pragma once
#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/physics/Wheel.h"
#include "plugins/vehicle/VehicleInput.h"

namespace flycar {

class RigidBody;

// One wheel unit of a car: its wheel physics object and what the controller does with it.
struct WheelUnit {
  Ref<Wheel> wheel;        // the wheel physics object
  bool steer = false;      // turned by the steering
  bool drive = true;       // driven by the engine
  bool handbrake = false;  // locked by the handbrake
};

// The car driving package: engine with automatic forward gears and a reverse gear, brakes and
// handbrake, steering that narrows with speed, a damage value and its repair. It sits beside a
// RigidBody on the car's node, reads `input` every physics step and drives the four wheel units.
// Tuned for a 1500 kg car on 0.35 m wheels: 45 km/h in about 4 s, 100 km/h in about 9 s.
class VehicleController final : public Component {
 public:
  FLYCAR_COMPONENT(VehicleController)

  // The four wheel units; empty units are filled at Start from the Wheels under the car.
  WheelUnit frontLeft{{}, true, true, false};
  WheelUnit frontRight{{}, true, true, false};
  WheelUnit rearLeft{{}, false, true, true};
  WheelUnit rearRight{{}, false, true, true};
  // The driver's input, filled by an input device or a test.
  VehicleInput input;

  // Top speed in km/h: no engine torque while the speed reading is above it (the torque fades
  // over the last 2 km/h below it, so the car settles there).
  float maxSpeed = 200.0f;
  // Top speed backwards, km/h.
  float maxReverseSpeed = 40.0f;
  // The engine's maximum torque in N·m; the current gear passes on a share of it (90% in first
  // gear down to 62% in fifth), split evenly among the driven wheels.
  float engineTorque = 2000.0f;
  // Brake torque per wheel at full brake, and of the handbrake on its wheels (N·m).
  float brakeTorque = 2500.0f;
  float handbrakeTorque = 5000.0f;
  // Steer angle at rest, and at or above highSpeedSteerAtSpeed (degrees, km/h).
  float steerAngle = 40.0f;
  float highSpeedSteerAngle = 10.0f;
  float highSpeedSteerAtSpeed = 120.0f;
  // Air drag coefficient (N per (m/s)²) and rolling resistance (N per kg) while on the ground.
  float airDrag = 0.4f;
  float rollingResistance = 0.12f;
  // Hits harder than this relative speed (m/s) raise the damage, by damagePerHit per m/s above it.
  float damageThreshold = 5.0f;
  float damagePerHit = 2.0f;
  float maxDamage = 100.0f;
  // Set to repair the car: the damage returns to 0 and the flag clears itself.
  bool repairNow = false;

  // Speed reading in km/h: how fast the car really moves, its body's velocity together with
  // the smoothed velocity of the moves that code makes of its placement in the frame ticks
  // (flight). The same at any frame rate.
  float speed() const;
  // Speed along the car's forward axis in km/h (negative backwards).
  float forwardSpeed() const;
  // Current gear: -1 reverse, 0 first forward gear, up to forwardGears() - 1.
  int gear() const { return gear_; }
  static constexpr int forwardGears() { return 5; }
  // How hard the engine turns, 0 at idle to 1 where the current gear shifts up (or at the top
  // speed in the highest gear and in reverse): what an engine sound's pitch follows.
  float engineRevs() const;
  // Shifts to a gear: -1 reverse, 0 first forward gear (then shifting automatically).
  void ShiftTo(int gear);
  // Engine: a running engine gives torque; the toggle stops a running one, starts a stopped one.
  bool engineRunning() const { return engineRunning_; }
  void ToggleEngine() { engineRunning_ = !engineRunning_; }
  void SetEngineRunning(bool on) { engineRunning_ = on; }
  // Damage, 0 (new) .. maxDamage.
  float damage() const { return damage_; }
  // The car's body (found on the same node at Start).
  RigidBody* rigidBody() const;

  void Awake() override;
  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void LateUpdate() override;
  void OnEnable() override;
  void OnContact(const Contact& contact) override;
  void DumpState(nlohmann::json& out) const override;

 private:
  // Fills empty wheel units from the Wheels under the car, by side and end.
  void FindWheels();
  // Shifts the forward gears up and down with speed.
  void AutoShift(float kmh);
  // Torque share of a forward gear.
  static float GearShare(int gear);

  Ref<RigidBody> body_;
  int gear_ = 0;
  bool engineRunning_ = true;
  float damage_ = 0.0f;
  // Placement velocity (m/s) from code's moves, smoothed over frames, and the placement the
  // physics steps left this frame (taken in Update, before the car's own frame ticks).
  glm::vec3 placementVelocity_{0.0f};
  glm::vec3 afterPhysics_{0.0f};
  bool measured_ = false;
};

}  // namespace flycar
