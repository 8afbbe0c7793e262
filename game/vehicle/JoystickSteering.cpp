/*
 * Writes the scaled stick value into its node's local position each frame; without a stick it
 * writes zero.
 */
#include "game/vehicle/JoystickSteering.h"

#include "engine/Node.h"
#include "plugins/joystick/Joystick.h"

namespace flycar {

void JoystickSteering::Update() {
  const glm::vec2 value = stick ? stick->Value() : glm::vec2(0.0f);
  node().SetLocalPosition(glm::vec3(value * range, 0.0f));
}

void JoystickSteering::OnDisable() { node().SetLocalPosition(glm::vec3(0.0f)); }

}  // namespace flycar
