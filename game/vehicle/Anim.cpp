/*
 * Clears a loose part's velocity on start and releases it from a timed routine, while the effect
 * it spawns is destroyed on a timer of its own.
 */
#include "game/vehicle/Anim.h"

#include "engine/Node.h"
#include "engine/Templates.h"
#include "engine/World.h"
#include "engine/physics/RigidBody.h"

namespace flycar {

void Anim::Start() {
  if (auto* body = node().GetComponent<RigidBody>()) body->SetVelocity(glm::vec3(0.0f));
  StartRoutine("GravityAplyer", GravityAplyer());
  if (Ref<Node> pop = Instantiate("TirePop", node().position())) world().Destroy(*pop, kEffectLifetime);
}

Routine Anim::GravityAplyer() {
  co_await Seconds(kHold);
  // Looked up anew after the wait, so a part without a body by then is skipped.
  if (auto* body = node().GetComponent<RigidBody>()) {
    body->SetUseGravity(true);
    body->SetKinematic(false);
  }
}

}  // namespace flycar
