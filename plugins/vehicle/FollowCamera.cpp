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
  glm::vec3 position, lookAt;
  Desired(position, lookAt);
  node().SetPosition(position);
  node().LookAt(lookAt);
}

void FollowCamera::Desired(glm::vec3& position, glm::vec3& lookAt) const {
  const Node& t = *target_;
  glm::vec3 flat = t.Forward();
  flat.y = 0.0f;
  const float len = glm::length(flat);
  flat = len > 1e-3f ? flat / len : glm::vec3(0.0f, 0.0f, 1.0f);  // pointing straight up or down
  float speed = 0.0f;
  if (const RigidBody* body = t.GetComponent<RigidBody>()) speed = glm::length(body->velocity());
  else if (Time::delta > 0.0f) speed = glm::length(t.position() - lastTargetPosition_) / Time::delta;
  const float ahead = std::min(speed * lookAheadTime, maxLookAhead);
  const glm::vec3 up(0.0f, 1.0f, 0.0f);
  position = t.position() - flat * distance + up * height;
  lookAt = t.position() + up * lookHeight + flat * ahead;
}

void FollowCamera::LateUpdate() {
  Node* t = target_.get();
  if (!t) return;
  const float dt = Time::delta;
  if (dt <= 0.0f) return;  // paused: the camera holds still
  glm::vec3 desired, lookAt;
  Desired(desired, lookAt);
  lastTargetPosition_ = t->position();
  const float a = 1.0f - std::exp(-positionDamping * dt);
  const glm::vec3 position = glm::mix(node().position(), desired, a);
  node().SetPosition(position);
  const glm::vec3 dir = lookAt - position;
  if (glm::length(dir) < 1e-4f) return;
  const glm::quat want = glm::quatLookAtLH(glm::normalize(dir), glm::vec3(0.0f, 1.0f, 0.0f));
  const float b = 1.0f - std::exp(-rotationDamping * dt);
  node().SetRotation(glm::slerp(node().rotation(), want, b));
}

void FollowCamera::DumpState(nlohmann::json& out) const {
  out["target"] = target_ ? target_->name() : std::string();
}

}  // namespace flycar
