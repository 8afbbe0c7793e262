#pragma once
#include "engine/Component.h"
#include "engine/Ref.h"

namespace flycar {

class Joystick;

// Turns the on-screen joystick's knob offset (pixels) into the flight steering input: every
// frame its node's local position becomes the knob's value (-1..1 per axis) times `range`, and
// exactly (0, 0) while the knob rests, so the car levels itself. The car reads this node as its
// joystick knob; the range sets the steering rates.
class JoystickSteering : public Component {
 public:
  FLYCAR_COMPONENT(JoystickSteering)

  // The joystick whose knob is read.
  Ref<Joystick> stick;
  // Local offset at full deflection. The car turns per frame by a third of the offset in pitch
  // and half of it in yaw and roll: 1.2 gives 0.4 and 0.6 degrees a frame, 24 and 36 degrees a
  // second at 60 frames, a rate a new player can follow and correct.
  float range = 1.2f;

  void Update() override;
  // Back to rest while the joystick is hidden.
  void OnDisable() override;
};

}  // namespace flycar
