#pragma once
#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Ref.h"

namespace flycar {

class Node;

// A smooth chase camera: it stays behind and above its target, looks a little ahead of it as
// it speeds up, and follows it from SetTarget on. It moves in LateUpdate, after the car moved.
// A change of distance, height or look height (a car taking off) is eased in, not jumped to.
class FollowCamera final : public Component {
 public:
  FLYCAR_COMPONENT(FollowCamera)

  // Distance behind and height above the target, in metres.
  float distance = 6.5f;
  float height = 2.2f;
  // Height of the look-at point above the target.
  float lookHeight = 0.8f;
  // How quickly the camera takes up a new distance, height and look height (per second).
  float framingDamping = 1.5f;
  // Look ahead: seconds of the target's speed, at most maxLookAhead metres.
  float lookAheadTime = 0.25f;
  float maxLookAhead = 8.0f;
  // How quickly the camera follows the target's height and swings round behind it as the
  // target turns (per second; higher is stiffer). It keeps its distance at any speed.
  float positionDamping = 5.0f;
  float rotationDamping = 4.0f;

  // Follows this node from now on (nullptr stops following); the camera jumps behind it.
  void SetTarget(Node* target);
  Node* target() const;

  void LateUpdate() override;
  void DumpState(nlohmann::json& out) const override;

 private:
  // The target's forward direction flattened onto the ground.
  glm::vec3 FlatForward() const;
  // Places the camera behind the target along the smoothed heading and looks ahead of it.
  void Place();

  Ref<Node> target_;
  glm::vec3 lastTargetPosition_{0.0f};  // for the speed of a target without a body
  glm::vec3 heading_{0.0f, 0.0f, 1.0f};  // smoothed flat direction from the camera to the target
  float height_ = 0.0f;                  // smoothed height of the target
  float speed_ = 0.0f;                   // the target's speed, m/s
  // The distance, height and look height in use, easing toward the wanted ones.
  glm::vec3 framing_{6.5f, 2.2f, 0.8f};
};

}  // namespace flycar
