/*
 * Turns its node by a fixed angle per frame, whatever the frame time.
 */
#include "game/vehicle/FanRotate.h"

#include "engine/Node.h"

namespace flycar {

void FanRotate::Update() { node().Rotate(glm::vec3(0.0f, 0.0f, 1.0f), kDegreesPerFrame, Space::Self); }

}  // namespace flycar
