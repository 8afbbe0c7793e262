/*
 * Rebuilds the model's rotation each frame from the wheel's rotation, its steer angle and an
 * accumulated roll, whose newest step shows a frame later.
 */
#include "game/vehicle/WheelAlignment.h"

#include "engine/Node.h"
#include "engine/Time.h"
#include "engine/physics/Wheel.h"

namespace flycar {

void WheelAlignment::Update() {
  if (!correspondingCollider) return;
  const Wheel& wheel = *correspondingCollider;
  node().SetRotation(wheel.node().rotation() * EulerToQuat({rotationValue, wheel.steerAngle, 0.0f}));
  // Revolutions per minute × 6 = degrees per second.
  rotationValue += wheel.rpm() * 6.0f * Time::delta;
}

}  // namespace flycar
