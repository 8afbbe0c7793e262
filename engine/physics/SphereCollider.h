#pragma once
#include "engine/physics/Collider.h"

namespace flycar {

// A sphere collider (radius scaled by the node's largest scale).
class SphereCollider final : public Collider {
 public:
  FLYCAR_COMPONENT(SphereCollider)
  explicit SphereCollider(float radius = 0.5f) : Collider(ColliderShape::Sphere), radius_(radius) {}

  // Radius in metres (default 0.5).
  float radius() const { return radius_; }
  void SetRadius(float radius);

 private:
  float radius_;
};

}  // namespace flycar
