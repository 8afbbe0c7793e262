/*
 * Pushes the node's rigid body upward once at start; without a body nothing happens.
 */
#include "game/traffic/Blast.h"

#include "engine/Node.h"
#include "engine/physics/RigidBody.h"

namespace flycar {

void Blast::Start() {
  if (auto* body = node().GetComponent<RigidBody>()) body->AddForce({0.0f, kImpulse, 0.0f}, ForceMode::Impulse);
}

}  // namespace flycar
