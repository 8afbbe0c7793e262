#pragma once
#include "engine/Component.h"
#include "engine/Ref.h"

namespace flycar {

class Wheel;

// On a wheel model: turns the model with its wheel's steer angle and rolls it with the wheel's
// rotation speed. The model's position is left as it is.
class WheelAlignment : public Component {
 public:
  FLYCAR_COMPONENT(WheelAlignment)

  // The wheel the model follows (may be empty: then nothing happens).
  Ref<Wheel> correspondingCollider;
  // Accumulated roll angle in degrees; it grows without bound.
  float rotationValue = 0.0f;

  void Update() override;
};

}  // namespace flycar
