#pragma once
#include "engine/Component.h"

namespace flycar {

// The fan spinner: while switched on it turns its object 20 degrees about its own z axis every
// frame. The flight mode switches it on 3 s after arming and off at landing.
class FanRotate : public Component {
 public:
  FLYCAR_COMPONENT(FanRotate)

  // Degrees turned per frame.
  static constexpr float kDegreesPerFrame = 20.0f;

  void Update() override;
};

}  // namespace flycar
