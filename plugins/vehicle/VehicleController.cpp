#include "plugins/vehicle/VehicleController.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Time.h"
#include "engine/physics/Contact.h"
#include "engine/physics/RigidBody.h"

namespace flycar {

namespace {
// Forward speed (km/h) above which each gear shifts up; it shifts down 12 km/h lower.
constexpr float kShiftUp[] = {35.0f, 65.0f, 100.0f, 140.0f};
constexpr float kShiftDownGap = 12.0f;
// Share of the engine torque that reaches the wheels in each forward gear.
// km/h below the top speed over which the engine torque fades out.
constexpr float kTopSpeedFade = 2.0f;
constexpr float kGearShare[] = {0.9f, 0.86f, 0.8f, 0.72f, 0.62f};

// Time over which the placement speed follows the measured movement (s).
constexpr float kPlacementSmoothing = 0.1f;
// A placement jump faster than this (m/s) is a teleport (a car put back on the street), not speed.
constexpr float kTeleportSpeed = 150.0f;

float Clamp(float v, float lo, float hi) { return std::isfinite(v) ? std::clamp(v, lo, hi) : 0.0f; }
}  // namespace

float VehicleController::speed() const {
  const RigidBody* body = body_.get();
  return glm::length((body ? body->velocity() : glm::vec3(0.0f)) + placementVelocity_) * 3.6f;
}

void VehicleController::OnEnable() {
  measured_ = false;
  placementVelocity_ = glm::vec3(0.0f);
}

void VehicleController::LateUpdate() {
  // The movement that code gave the placement in this frame's updates and routines (flight),
  // measured from where the physics steps left the car. The physics' own movement is not in it:
  // the body's velocity tells that, while the steps' share of a frame varies with the frame time
  // (none or one step in a 144 Hz frame, two to four in a 20 Hz one) and penetration recovery
  // moves a car pressed against a wall without any speed.
  const float dt = Time::delta;
  if (dt <= 0.0f || !measured_) return;  // paused: the reading stays
  const glm::vec3 moved = (node().position() - afterPhysics_) / dt;
  if (glm::length(moved) <= kTeleportSpeed)
    placementVelocity_ += (moved - placementVelocity_) * (1.0f - std::exp(-dt / kPlacementSmoothing));
}

float VehicleController::forwardSpeed() const {
  const RigidBody* body = body_.get();
  return body ? glm::dot(body->velocity(), node().Forward()) * 3.6f : 0.0f;
}

RigidBody* VehicleController::rigidBody() const { return body_.get(); }

void VehicleController::ShiftTo(int gear) {
  gear_ = gear < 0 ? -1 : std::min(gear, forwardGears() - 1);
}

float VehicleController::GearShare(int gear) {
  return kGearShare[std::clamp(gear, 0, forwardGears() - 1)];
}

void VehicleController::AutoShift(float kmh) {
  if (gear_ < forwardGears() - 1 && kmh > kShiftUp[gear_]) ++gear_;
  else if (gear_ > 0 && kmh < kShiftUp[gear_ - 1] - kShiftDownGap) --gear_;
}

float VehicleController::engineRevs() const {
  const float kmh = std::abs(forwardSpeed());
  if (gear_ < 0) return std::clamp(kmh / maxReverseSpeed, 0.0f, 1.0f);
  // Each forward gear turns the engine from where the gear below hands over to where it shifts.
  const float low = gear_ == 0 ? 0.0f : kShiftUp[gear_ - 1] - kShiftDownGap;
  const float high = gear_ < forwardGears() - 1 ? kShiftUp[gear_] : maxSpeed;
  return std::clamp((kmh - low) / std::max(1.0f, high - low), 0.0f, 1.0f);
}

void VehicleController::Awake() { body_ = Ref<RigidBody>(node().GetComponent<RigidBody>()); }

void VehicleController::Start() {
  if (!body_) body_ = Ref<RigidBody>(node().GetComponent<RigidBody>());
  if (!body_) {
    Log::Warning("VehicleController on '{}' has no RigidBody on its node; the car cannot drive",
                 node().name());
    return;
  }
  body_->SetSleepingAllowed(false);
  FindWheels();
}

void VehicleController::FindWheels() {
  WheelUnit* units[4] = {&frontLeft, &frontRight, &rearLeft, &rearRight};
  for (Wheel* w : node().GetComponentsInChildren<Wheel>(true)) {
    bool taken = false;
    for (WheelUnit* u : units) taken |= u->wheel.get() == w;
    if (taken) continue;
    const glm::vec3 local = node().InverseTransformPoint(w->node().position());
    const int index = (local.z >= 0.0f ? 0 : 2) + (local.x < 0.0f ? 0 : 1);
    if (!units[index]->wheel) units[index]->wheel = Ref<Wheel>(w);
  }
  for (WheelUnit* u : units)
    if (!u->wheel) {
      Log::Warning("VehicleController on '{}' is missing a wheel unit; that corner has no wheel",
                   node().name());
      break;
    }
}

void VehicleController::Update() {
  // Before the car's own frame ticks move it (the builders create the controller first).
  afterPhysics_ = node().position();
  measured_ = true;
  if (repairNow) {
    damage_ = 0.0f;
    repairNow = false;
  }
}

void VehicleController::FixedUpdate() {
  RigidBody* body = body_.get();
  if (!body) return;
  if (repairNow) {
    damage_ = 0.0f;
    repairNow = false;
  }
  const float kmh = speed();
  if (gear_ >= 0) AutoShift(forwardSpeed());

  const float throttle = Clamp(input.throttle, 0.0f, 1.0f);
  const float brake = Clamp(input.brake, 0.0f, 1.0f);
  const float handbrake = Clamp(input.handbrake, 0.0f, 1.0f);
  const float steer = Clamp(input.steer, -1.0f, 1.0f);

  // The engine drives only while it runs and the speed reading is within the top speed; the
  // torque fades over the last few km/h so the car settles there instead of bucking.
  float torque = 0.0f;
  if (engineRunning_ && throttle > 0.0f) {
    auto fade = [kmh](float top) { return std::clamp((top - kmh) / kTopSpeedFade, 0.0f, 1.0f); };
    if (gear_ >= 0 && kmh <= maxSpeed) torque = engineTorque * GearShare(gear_) * throttle * fade(maxSpeed);
    else if (gear_ < 0 && kmh <= maxReverseSpeed)
      torque = -engineTorque * GearShare(0) * throttle * fade(maxReverseSpeed);
  }
  WheelUnit* units[4] = {&frontLeft, &frontRight, &rearLeft, &rearRight};
  int driven = 0;
  for (WheelUnit* u : units) driven += u->drive && u->wheel ? 1 : 0;
  const float steerLimit = steerAngle + (highSpeedSteerAngle - steerAngle) *
                                            std::clamp(kmh / std::max(highSpeedSteerAtSpeed, 1.0f), 0.0f, 1.0f);
  bool grounded = false;
  for (WheelUnit* u : units) {
    Wheel* w = u->wheel.get();
    if (!w) continue;
    w->motorTorque = u->drive && driven > 0 ? torque / static_cast<float>(driven) : 0.0f;
    float b = brakeTorque * brake;
    if (u->handbrake) b = std::max(b, handbrakeTorque * handbrake);
    w->brakeTorque = b;
    if (u->steer) w->steerAngle = steer * steerLimit;
    grounded |= w->isGrounded();
  }

  // Air drag always, rolling resistance on the ground (faded in near standstill).
  const glm::vec3 v = body->velocity();
  const float s = glm::length(v);
  if (s > 1e-3f) {
    float resist = airDrag * s * s;
    if (grounded) resist += rollingResistance * body->mass() * std::min(s / 0.5f, 1.0f);
    body->AddForce(-v / s * resist);
  }
}

void VehicleController::OnContact(const Contact& contact) {
  const float impact = glm::length(contact.relativeVelocity);
  if (impact > damageThreshold)
    damage_ = std::min(maxDamage, damage_ + (impact - damageThreshold) * damagePerHit);
}

void VehicleController::DumpState(nlohmann::json& out) const {
  out["speed"] = std::round(static_cast<double>(speed()) * 100.0) / 100.0;
  out["gear"] = gear_;
  out["engineRunning"] = engineRunning_;
  out["damage"] = damage_;
  out["maxSpeed"] = maxSpeed;
  out["engineTorque"] = engineTorque;
}

}  // namespace flycar
