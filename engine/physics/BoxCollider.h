#pragma once
#include "engine/physics/Collider.h"

namespace flycar {

// A box collider: full size along the node's local axes (scaled by the node's scale).
class BoxCollider final : public Collider {
 public:
  FLYCAR_COMPONENT(BoxCollider)
  explicit BoxCollider(const glm::vec3& size = glm::vec3(1.0f)) : Collider(ColliderShape::Box), size_(size) {}

  // Full extents in metres (default 1 × 1 × 1).
  const glm::vec3& size() const { return size_; }
  void SetSize(const glm::vec3& size);

 private:
  glm::vec3 size_;
};

}  // namespace flycar
