#pragma once
#include "engine/physics/Collider.h"

namespace flycar {

// A capsule collider: a cylinder with round caps along one local axis.
class CapsuleCollider final : public Collider {
 public:
  FLYCAR_COMPONENT(CapsuleCollider)
  explicit CapsuleCollider(float radius = 0.5f, float height = 2.0f, int direction = 1)
      : Collider(ColliderShape::Capsule), radius_(radius), height_(height), direction_(direction) {}

  // Radius in metres (default 0.5).
  float radius() const { return radius_; }
  void SetRadius(float radius);
  // Total height including both caps (default 2).
  float height() const { return height_; }
  void SetHeight(float height);
  // Axis of the capsule: 0 x, 1 y (default), 2 z.
  int direction() const { return direction_; }
  void SetDirection(int axis);

 private:
  float radius_;
  float height_;
  int direction_;
};

}  // namespace flycar
