/*
 * Trails a target by smoothing its heading, height and framing, while its horizontal position is
 * taken directly so that speed does not stretch the distance. SetTarget fills this state and
 * places the camera at once; LateUpdate then advances it and calls Place again. FlatForward and
 * Place dereference the target, so their callers check it first.
 */
#include "plugins/vehicle/FollowCamera.h"

#include <cmath>

#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "engine/Node.h"
#include "engine/Time.h"
#include "engine/physics/RigidBody.h"

namespace flycar {

Node* FollowCamera::target() const { return target_.get(); }

void FollowCamera::SetTarget(Node* target) {
  target_ = Ref<Node>(target);
  if (!target) return;
  lastTargetPosition_ = target->position();
  // FlatForward reads target_, so the assignment above must come first.
  heading_ = FlatForward();
  height_ = target->position().y;
  speed_ = 0.0f;
  framing_ = {distance, height, lookHeight};
  Place();
}

glm::vec3 FollowCamera::FlatForward() const {
  glm::vec3 flat = target_->Forward();
  flat.y = 0.0f;
  const float len = glm::length(flat);
  return len > 1e-3f ? flat / len : heading_;  // pointing straight up or down: keep the heading
}

void FollowCamera::Place() {
  const Node& t = *target_;
  const glm::vec3 up(0.0f, 1.0f, 0.0f);
  const glm::vec3 at(t.position().x, height_, t.position().z);
  const glm::vec3 position = at - heading_ * framing_.x + up * framing_.y;
  // With the defaults, 20 m/s looks 5 m ahead, and the 8 m limit takes over from 32 m/s.
  const float ahead = std::min(speed_ * lookAheadTime, maxLookAhead);
  const glm::vec3 lookAt = t.position() + up * framing_.z + FlatForward() * ahead;
  node().SetPosition(position);
  node().LookAt(lookAt);
}

void FollowCamera::LateUpdate() {
  Node* t = target_.get();
  if (!t) return;
  const float dt = Time::delta;
  // This also keeps the division by dt below from meeting zero.
  if (dt <= 0.0f) return;  // paused: the camera holds still
  if (const RigidBody* body = t->GetComponent<RigidBody>()) speed_ = glm::length(body->velocity());
  else speed_ = glm::length(t->position() - lastTargetPosition_) / dt;
  lastTargetPosition_ = t->position();
  const glm::vec3 flat = FlatForward();
  const float turn = 1.0f - std::exp(-rotationDamping * dt);
  glm::vec3 heading = heading_ + (flat - heading_) * turn;
  if (glm::length(heading) < 1e-3f) heading = flat;  // turned right round in one frame
  heading_ = glm::normalize(heading);
  // The exponential makes the share depend on elapsed time, not frame count: at damping 5, 0.1 s
  // closes about 39% of a fixed gap, in one frame or two.
  height_ += (t->position().y - height_) * (1.0f - std::exp(-positionDamping * dt));
  framing_ += (glm::vec3(distance, height, lookHeight) - framing_) * (1.0f - std::exp(-framingDamping * dt));
  Place();
}

void FollowCamera::DumpState(nlohmann::json& out) const {
  out["target"] = target_ ? target_->name() : std::string();
  // Reports the eased framing in use, which can differ from the public distance and height during
  // a change.
  out["distance"] = framing_.x;
  out["height"] = framing_.y;
}

}  // namespace flycar
