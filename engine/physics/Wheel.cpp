/*
 * Validates a wheel's dimensions and turns the simulation results in state_ into rpm, ground
 * contact and a pose for the model. OnEnable attaches the wheel to the world's physics backend,
 * and OnDisable and OnDestroy detach it through the pointer saved then. Roll lets code set the
 * rotation directly instead.
 */
#include <cmath>

#include <glm/gtc/constants.hpp>
#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/physics/PhysicsBackend.h"

namespace flycar {

Node* WheelHit::node() const { return collider ? &collider->node() : nullptr; }

Wheel::Wheel() = default;
Wheel::~Wheel() = default;

void Wheel::SetRadius(float r) {
  // The negated comparison also catches NaN.
  if (!(r > 0.01f) || !std::isfinite(r)) {
    Log::Warning("Wheel on '{}': radius {} is too small; using 0.01 m", node().name(), r);
    r = 0.01f;
  }
  radius_ = r;
}

void Wheel::SetSuspensionDistance(float d) {
  if (!(d >= 0.0f) || !std::isfinite(d)) {
    Log::Warning("Wheel on '{}': suspension distance {} is not valid; using 0", node().name(), d);
    d = 0.0f;
  }
  suspensionDistance_ = d;
}

float Wheel::rpm() const { return state_.rpm; }

void Wheel::Roll(float rpm, float seconds) {
  state_.rpm = rpm;
  // 60 rpm for 0.5 s adds pi radians. The remainder keeps the angle within one turn either way, so
  // float precision does not fade as the wheel rolls on.
  state_.rotation = std::fmod(state_.rotation + rpm / 60.0f * glm::two_pi<float>() * seconds, glm::two_pi<float>());
}

bool Wheel::isGrounded() const { return state_.grounded; }

bool Wheel::GroundHit(WheelHit& hit) const {
  hit = state_.hit;
  // In the air only the collider is cleared; the other fields are copied as they stand.
  if (!state_.grounded) hit.collider.Reset();
  return state_.grounded;
}

void Wheel::GetWorldPose(glm::vec3& position, glm::quat& rotation) const {
  const auto& s = state_;
  const RigidBody* body = s.body;
  const glm::quat frame = body ? body->node().rotation() : node().rotation();
  if (s.index >= 0) {
    // A top at height 1 with a suspension length of 0.3 straight down puts the centre at 0.7.
    position = s.hardPoint + s.down * s.hit.suspensionLength;
  } else {  // not simulated yet: hanging at full suspension below its node
    position = node().position() + frame * glm::vec3(0.0f, -suspensionDistance_, 0.0f);
  }
  // Applied right to left: roll about the axle, then steer, then the body's rotation. Swapping the
  // first two would make the steering axis spin with the wheel.
  rotation = frame * glm::angleAxis(glm::radians(steerAngle), glm::vec3(0, 1, 0)) *
             glm::angleAxis(s.rotation, glm::vec3(1, 0, 0));
}

RigidBody* Wheel::attachedRigidBody() const { return state_.body; }

void Wheel::OnEnable() {
  auto& impl = PhysicsWorld::Install(world()).impl();
  state_.physics = &impl;
  impl.AttachWheel(*this);
}

void Wheel::OnDisable() {
  if (state_.physics) state_.physics->DetachWheel(*this);
}

void Wheel::OnDestroy() {
  if (state_.physics) state_.physics->DetachWheel(*this);
}

void Wheel::DumpState(nlohmann::json& out) const {
  out["grounded"] = state_.grounded;
  out["rpm"] = std::round(static_cast<double>(state_.rpm) * 100.0) / 100.0;
  out["steerAngle"] = steerAngle;
  out["motorTorque"] = motorTorque;
  out["brakeTorque"] = brakeTorque;
}

}  // namespace flycar
