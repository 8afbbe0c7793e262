/*
 * Looks up the car on the zone's parent node once at start, then halts it or lets it drive as
 * colliders tagged Player enter and leave.
 */
#include "game/traffic/AITrigger.h"

#include "engine/Node.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "game/traffic/AICarDriving.h"

namespace flycar {

void AITrigger::Start() {
  if (Node* parent = node().parent()) AC = Ref<AICarDriving>(parent->GetComponent<AICarDriving>());
}

void AITrigger::OnTriggerEnter(Collider& other) {
  if (!AC || !other.node().CompareTag("Player")) return;
  AC->IsRunnable = false;
  // Zeroing the velocity stops the body at once; the brake then holds it.
  if (AC->myCarRB) AC->myCarRB->SetVelocity(glm::vec3(0.0f));
  AC->brakeCar();
}

void AITrigger::OnTriggerExit(Collider& other) {
  if (!AC || !other.node().CompareTag("Player")) return;
  AC->IsRunnable = true;
}

}  // namespace flycar
