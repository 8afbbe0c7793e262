#pragma once
#include <cstdint>
#include <memory>

#include <glm/glm.hpp>

#include "engine/Component.h"

namespace flycar {

class RigidBody;

// The kinds of collider shapes.
enum class ColliderShape { Box, Sphere, Capsule, Mesh };

// Base of the collider shapes. A collider under a RigidBody (on its node or a descendant, down
// to the next body) is part of that body's compound shape; a collider with no body above it is
// static and follows its node when code moves it. A trigger reports overlaps
// (OnTriggerEnter/Exit) instead of colliding. Disabling the component takes it out of the world;
// enabling it puts it back where its node is now.
class Collider : public Component {
 public:
  ~Collider() override;

  ColliderShape shape() const { return shape_; }
  // Trigger volume instead of a solid (default false).
  bool isTrigger() const { return isTrigger_; }
  void SetTrigger(bool on);
  // Offset of the shape's centre in the node's local frame.
  const glm::vec3& center() const { return center_; }
  void SetCenter(const glm::vec3& local);
  // Surface friction (default 0.6) and bounciness (restitution, default 0).
  float friction() const { return friction_; }
  void SetFriction(float f);
  float bounciness() const { return bounciness_; }
  void SetBounciness(float b);
  // The body whose compound holds this collider, or nullptr for a static collider.
  RigidBody* attachedRigidBody() const;
  // The node a contact names for this collider: its body's node, else its own node.
  Node& ownerNode() const;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void DumpState(nlohmann::json& out) const override;

  struct State;  // private to the physics backend
  State& state() const { return *state_; }

 protected:
  explicit Collider(ColliderShape shape);
  // Rebuilds the shape after a size change.
  void ShapeChanged();

 private:
  ColliderShape shape_;
  bool isTrigger_ = false;
  glm::vec3 center_{0.0f};
  float friction_ = 0.6f;
  float bounciness_ = 0.0f;
  std::unique_ptr<State> state_;
};

}  // namespace flycar
