#pragma once
#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Ref.h"

namespace flycar {

class Node;

// A smooth chase camera: it stays behind and above its target, looks a little ahead of it as
// it speeds up, and follows it from SetTarget on. It moves in LateUpdate, after the car moved.
class FollowCamera final : public Component {
 public:
  FLYCAR_COMPONENT(FollowCamera)

  // Distance behind and height above the target, in metres.
  float distance = 6.5f;
  float height = 2.2f;
  // Height of the look-at point above the target.
  float lookHeight = 0.8f;
  // Look ahead: seconds of the target's speed, at most maxLookAhead metres.
  float lookAheadTime = 0.25f;
  float maxLookAhead = 8.0f;
  // How quickly the camera closes on its place and turns (per second; higher is stiffer).
  float positionDamping = 5.0f;
  float rotationDamping = 8.0f;

  // Follows this node from now on (nullptr stops following); the camera jumps behind it.
  void SetTarget(Node* target);
  Node* target() const;

  void LateUpdate() override;
  void DumpState(nlohmann::json& out) const override;

 private:
  // Where the camera wants to be and what it looks at, for the target's current placement.
  void Desired(glm::vec3& position, glm::vec3& lookAt) const;

  Ref<Node> target_;
  glm::vec3 lastTargetPosition_{0.0f};
};

}  // namespace flycar
