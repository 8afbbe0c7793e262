#pragma once
#include "engine/Component.h"

namespace flycar {

// A turntable: keeps its object turning about its own vertical axis, for showing a car.
class CarRotation : public Component {
 public:
  FLYCAR_COMPONENT(CarRotation)

  float rotationDegreesAmount = 20.0f;  // degrees per second of game time
  bool rotate1 = true;                  // turns while set

  // Back to normal speed (a showcase never starts frozen), unless an ad holds the clock.
  void Start() override;
  void Update() override { SwingOpen(); }
  // One frame of turning about the object's own up axis through its position.
  void SwingOpen();
};

}  // namespace flycar
